#include "run_settings.h"

#include <cstdarg>
#include <optional>

#include "console_text.h"

namespace pk {

RUN_SETTINGS_T Settings;
time_t Sys_time = 0;

FILE* FdIn = nullptr;
FILE* FdLog = nullptr;
FILE* FdQcc = nullptr;

namespace {

constexpr unsigned On_console = 1, On_log = 2, On_both = On_console | On_log;

const char* yes_no(unsigned flag) { return flag ? "YES" : "NO"; }

std::string text_of(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string text_of(const char* fmt, ...) {
    char buf[64];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// The console knows the two values the -N switch sets; the log header also
// names a third that no switch sets.
std::string name_option_text(Echo where) {
    if (Name_option == 0) return "Auto";
    if (where == Echo::console || Name_option == 1) return "Unit ID";
    return "Station";
}

// One line of the echo: the label (right-aligned to 15 columns), where it
// shows, and its value as shown; no value leaves the line out.
struct ECHO_ROW_T {
    const char* label;
    unsigned shown;
    std::optional<std::string> (*value)(Echo where);
};

const ECHO_ROW_T Echo_rows[] = {
    {"     Input File", On_both, [](Echo) -> std::optional<std::string> { return FileIn; }},
    {"       INI File", On_both, [](Echo) -> std::optional<std::string> { return FileIni; }},
    {"  Original Path", On_both, [](Echo) -> std::optional<std::string> { return DirOrg; }},
    {"    Output Path", On_both, [](Echo) -> std::optional<std::string> { return DirOut; }},
    {"    Path Option", On_both,
     [](Echo) -> std::optional<std::string> { return text_of("%u", static_cast<unsigned>(Path_option)); }},
    {"    Name Option", On_both, [](Echo w) -> std::optional<std::string> { return name_option_text(w); }},
    {"         Gather", On_log, [](Echo) -> std::optional<std::string> { return yes_no(Flag_info.gather); }},
    {"      trace Hdr", On_log,
     [](Echo) -> std::optional<std::string> { return yes_no(Flag_info.trace_hdr); }},
    {"     Log enable", On_both, [](Echo) -> std::optional<std::string> { return yes_no(Log_on); }},
    {"    Log DT Blks", On_both, [](Echo) -> std::optional<std::string> { return yes_no(Log_dt); }},
    {"       Log File", On_both, [](Echo) -> std::optional<std::string> { return FileLog; }},
    {"     QCC enable", On_both, [](Echo) -> std::optional<std::string> { return yes_no(Qcc_on); }},
    {"       QCC File", On_both, [](Echo) -> std::optional<std::string> { return FileQcc; }},
    {"    Sample Rate", On_both,
     [](Echo) -> std::optional<std::string> { return text_of("%.4f", static_cast<double>(Smp_rate_cmd)); }},
    {"    Max Samples", On_both,
     [](Echo) -> std::optional<std::string> {
         return text_of("%lu", static_cast<unsigned long>(Smp_limit));
     }},
    {"   Skip Samples", On_both,
     [](Echo) -> std::optional<std::string> { return text_of("%lu", static_cast<unsigned long>(Smp_skip)); }},
    // New settings show only when given, so that a run without them echoes
    // what it always did.
    {"   SAC Metadata", On_both,
     [](Echo) -> std::optional<std::string> {
         if (!Sac_metadata) return std::nullopt;
         return "YES";
     }},
    {"   Command Line", On_log, [](Echo) -> std::optional<std::string> { return Cmd_line; }},
};

}  // namespace

void Settings_reset() { Settings = RUN_SETTINGS_T{}; }

void Settings_echo(FILE* fp, Echo where, const char* eol) {
    const unsigned bit = where == Echo::console ? On_console : On_log;
    for (const ECHO_ROW_T& row : Echo_rows) {
        if ((row.shown & bit) == 0) continue;
        const std::optional<std::string> value = row.value(where);
        if (!value) continue;
        // Names (paths typed by the user) are shown escaped: no control byte
        // of theirs reaches the console or a log.
        std::fprintf(fp, "%s%s : %s", eol, row.label, Shown_name(*value).c_str());
    }
}

}  // namespace pk
