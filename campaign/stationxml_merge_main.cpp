// pk_stationxml_merge: the StationXML documents of several pk_sac runs (for
// example the jobs of one pk_campaign) joined into one.
//
//   pk_stationxml_merge OUTPUT INPUT...
//
// Stations are matched by network and station code; a channel whose
// metadata are the same in two documents keeps one epoch spanning the data
// of both.  OUTPUT may be one of the inputs: every input is read before it
// is written.  An input that is not a valid document (a number that is not
// finite, a value out of the schema's range, a required element missing) is
// refused, naming the file, and nothing is written.  Exit status: 0 written;
// 1 an input could not be read or was refused, or the output not written;
// 2 bad command line.
#include <cstdio>
#include <string>
#include <vector>

#include "stationxml_doc.h"
#include "merge_command_line.h"

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: pk_stationxml_merge OUTPUT INPUT...\n"
                 "  Joins the StationXML documents INPUT... (written by pk_sac --stationxml)\n"
                 "  into one document OUTPUT.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    if (const auto status = pk::merge_command_line(argc, argv, "pk_stationxml_merge", usage, names))
        return *status;
    std::vector<pk::SxmlStation> merged;
    for (size_t i = 1; i < names.size(); ++i) {
        std::vector<pk::SxmlStation> one;
        std::string error;
        if (!pk::stationxml_read(names[i], one, error)) {
            std::fprintf(stderr, "pk_stationxml_merge: %s\n", error.c_str());
            return 1;
        }
        pk::stationxml_merge(merged, one);
    }
    std::string error;
    if (!pk::stationxml_write(names[0], merged, error)) {
        std::fprintf(stderr, "pk_stationxml_merge: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
