// Long options: the look-up of an argument in an option table, with and
// without values, and the list that --help prints.  The table here has an
// option with a value, as the options that name output folders will have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "long_options.h"

using namespace pk;

namespace {

std::string seen_value;

const LONG_OPTION_T Table[] = {
    {"--flag", nullptr, "a flag",
     [](const char* v) {
         seen_value = v == nullptr ? "(none)" : v;
         return Long_outcome::accepted;
     }},
    {"--dir", "DIR", "a folder",
     [](const char* v) {
         seen_value = v;
         return v[0] != '\0' ? Long_outcome::accepted : Long_outcome::refused;
     }},
    {"--version", nullptr, "asks for the version", [](const char*) { return Long_outcome::version; }},
};

struct ApplyCase {
    std::vector<std::string> args;  // argv[0] is the program; the option is argv[1]
    Long_outcome outcome;
    int next;           // index of the last argument taken
    std::string value;  // what the option was given ("" when it was not applied)
};

}  // namespace

TEST(LongOptions, ArgumentsAreLookedUpWholeWithTheirValues) {
    const std::vector<ApplyCase> cases = {
        {{"p", "--flag"}, Long_outcome::accepted, 1, "(none)"},
        {{"p", "--flag", "x"}, Long_outcome::accepted, 1, "(none)"},  // x is not its value
        {{"p", "--flag=x"}, Long_outcome::refused, 1, ""},            // no value taken
        {{"p", "--dir", "out"}, Long_outcome::accepted, 2, "out"},
        {{"p", "--dir=out", "in"}, Long_outcome::accepted, 1, "out"},
        {{"p", "--dir=a=b"}, Long_outcome::accepted, 1, "a=b"},           // only the first "=" splits
        {{"p", "--dir", "--flag"}, Long_outcome::accepted, 2, "--flag"},  // the next argument, whatever it is
        {{"p", "--dir="}, Long_outcome::refused, 1, ""},                  // the row refuses an empty value
        {{"p", "--dir"}, Long_outcome::refused, 1, ""},                   // the value is missing
        {{"p", "--version"}, Long_outcome::version, 1, ""},
        {{"p", "--fla"}, Long_outcome::refused, 1, ""},  // no abbreviations
        {{"p", "--flags"}, Long_outcome::refused, 1, ""},
        {{"p", "--FLAG"}, Long_outcome::refused, 1, ""},
        {{"p", "--"}, Long_outcome::refused, 1, ""},
        {{"p", "--="}, Long_outcome::refused, 1, ""},
    };
    for (const ApplyCase& c : cases) {
        std::vector<char*> argv;
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        seen_value.clear();
        int i = 1;
        EXPECT_EQ(Long_option_apply(Table, static_cast<int>(argv.size()), argv.data(), i), c.outcome)
            << c.args[1];
        EXPECT_EQ(i, c.next) << c.args[1];
        EXPECT_EQ(seen_value, c.value) << c.args[1];
    }
}

TEST(LongOptions, HelpListNamesEachOptionWithItsValue) {
    testing::internal::CaptureStdout();
    Long_options_help(Table);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\r\nLong options (exact spelling, anywhere on the command line):"
              "\r\n   --flag               a flag"
              "\r\n   --dir DIR            a folder"
              "\r\n   --version            asks for the version"
              "\r\n");
}
