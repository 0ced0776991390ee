#include "command_line.h"

#include <sys/stat.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "archive_output.h"
#include "conversion_loop.h"
#include "fatal.h"
#include "file_open.h"
#include "ini_reader.h"
#include "interrupt.h"
#include "log_file.h"
#include "main_files.h"
#include "long_options.h"
#include "output_check.h"
#include "output_clash.h"
#include "output_dir.h"
#include "packet_reader.h"
#include "primitives.h"
#include "qcc_file.h"
#include "run_settings.h"
#include "toolchest_version.h"

namespace pk {

namespace {

constexpr const char* Ini_missing = " - not found; using defaults";
// The INI file is read whole at start; a device, FIFO or folder could never
// be read to its end, so it is refused and shown as such in the echo.
constexpr const char* Ini_refused = " - not a regular file; using defaults";
// A station file is a few kilobytes: one above the bound is refused.
std::string ini_too_big() {
    return " - larger than " + std::to_string(INI_MAX_BYTES >> 20) + " MiB; using defaults";
}

// Value of a flag switch (-D, -L, -Q, -V) from its first value character:
// 1 for Y or +, 0 for N or -, -1 for anything else (or nothing).
int flag_value(char c) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'Y':
        case '+': return 1;
        case 'N':
        case '-': return 0;
        default: return -1;
    }
}

// The working directory, however long its path.  Should it be unreadable
// (removed under the process, or a path the system cannot return) the run
// works in "." rather than in the file system's root.
std::string working_dir() {
    std::vector<char> buf(256);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
}

// True when the input holds nothing.  A regular file tells by its size; a
// FIFO or pipe (whose size is 0 whatever comes through it) is converted in
// one pass like a file, and is empty only when its first read finds its
// end.  The size serves nothing else: the progress counts megabytes read.
bool input_empty() {
    struct stat st {};
    if (::fstat(fileno(FdIn), &st) == 0 && S_ISREG(st.st_mode)) return st.st_size == 0;
    const int c = std::fgetc(FdIn);
    if (c == EOF) {
        if (std::ferror(FdIn)) shut_down(Exit_read_error, FileIn);
        return true;
    }
    std::ungetc(c, FdIn);
    return false;
}

void settings_echo() {
    std::printf("\n");
    Settings_echo(stdout, Echo::console, "\n");
    std::printf("\n\nPress CTRL-BRK or CTRL-C to abort.\n");
}

// Reads the command line into the run settings, left to right: switches and
// long options anywhere, the input and the output path by position.  Stops
// at the first argument that refuses the command line or asks for the help
// screen or the version; the rest is not read.
Long_outcome Cmd_parse(int argc, char** argv) {
    // An empty argument ("") is taken as a positional argument that names
    // nothing: as the input it leaves the input missing (help screen), as
    // the output path it leaves the output in the working directory.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        Cmd_line += ' ';
        Cmd_line += arg;
        if (arg[0] == '-' && arg[1] == '-') {
            const int first = i;
            const Long_outcome outcome = Long_option_apply(Long_options(), argc, argv, i);
            for (int k = first + 1; k <= i; ++k) (Cmd_line += ' ') += argv[k];
            if (outcome != Long_outcome::accepted) return outcome;
        } else if (arg[0] == '-') {
            if (!Switch_apply(arg)) return Long_outcome::refused;
        } else if (arg[0] == '?') {
            return Long_outcome::refused;
        } else if (FileIn.empty()) {
            FileIn = arg;
        } else if (DirOut.empty()) {
            DirOut = arg;
        } else {
            return Long_outcome::refused;
        }
    }
    return FileIn.empty() ? Long_outcome::refused : Long_outcome::accepted;
}

// Flushes and closes the main log and QC files at the normal end of a run
// (a failure ends the run with code 22), then the input.
void Main_files_close() {
    for (auto [fd, path] : {std::pair{&FdQcc, &FileQcc}, std::pair{&FdLog, &FileLog}}) {
        if (*fd == nullptr) continue;
        FILE* fp = *fd;
        *fd = nullptr;
        if (const int err = Out_close(fp)) shut_down(Exit_write_error, *path, err);
    }
    fcloseall();
}

}  // namespace

void syntax() {
    std::printf("\r\n\nPurpose:");
    std::printf("\r\n   Reads a file containing PASSCAL data packets and converts");
    std::printf("\r\n   the data to SAC format.");
    std::printf("\r\n\nUsage:");
    std::printf("\r\n   %s [switches] sourceFile [output_path] [switches]", Program);
    std::printf("\r\n\n Switches               Description                               Default    ");
    std::printf("\r\n ----------------------------------------------------------------------------");
    std::printf("\r\n   -Dc     include DT info in log file: Y, +, N or -              (%s)", "NO");
    std::printf("\r\n   -Lc     Log file output: Y, +, N or -                          (%s)", "YES");
    std::printf("\r\n   -Nc     file Name option:                                      (%s)", "Auto");
    std::printf("\r\n             0/A = use Station Name if present, else use Unit ID");
    std::printf("\r\n             1/I = always use Unit ID");
    std::printf("\r\n   -Pn     output Path levels                                     (%d)", 0);
    std::printf("\r\n             0 = no additional subdirectories");
    std::printf("\r\n             1 = one subdirectory level:  YYYY_DDD");
    std::printf("\r\n             2 = two subdirectory levels: YYYY_DDD%cHH", '/');
    std::printf("\r\n             3 = two subdirectory levels: YYYY_DDD%cHH_MM", '/');
    std::printf("\r\n             4 = two subdirectory levels: YYYY_DDD%cHH_MM_SS", '/');
    std::printf("\r\n   -Qc     QCC File output: Y, +, N or -                          (%s)", "NO");
    std::printf("\r\n   -Rn     sample Rate (if not found in the data)                 (%u)", 100u);
    std::printf("\r\n   -Sn     Sample count per channel per event                     (%lu)", 4294967295ul);
    // The only default column that shows a setting in force: an earlier -T
    // on the same command line shows here.
    std::printf("\r\n   -Tn     Trash n samples from each event                        (%lu)",
                static_cast<unsigned long>(Smp_skip));
    std::printf("\r\n   -Vc     Verbose message output: Y, +, N or -                   (%s)", "ENABLED");
    std::printf("\r\n\nSwitches may appear anywhere on the command line.");
    std::printf("\r\nArguments and switches are NOT case sensitive.");
    std::printf("\r\n");
}

// Behaves as the C library's strtoul with a 32-bit unsigned long: optional
// white space and sign, base from the prefix, a minus negates modulo 2^32,
// and a magnitude beyond 32 bits gives 4294967295.
uint32_t Cmd_unsigned(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    errno = 0;
    const unsigned long long v = std::strtoull(p, nullptr, 0);
    if (errno == ERANGE || v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const auto value = static_cast<uint32_t>(v);
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

bool Switch_apply(const char* arg) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
    const char* value = letter != '\0' ? arg + 2 : arg + 1;
    switch (letter) {
        case 'D':
        case 'L':
        case 'Q':
        case 'V': {
            const int v = flag_value(value[0]);
            if (v < 0) return false;
            if (letter == 'D') Log_dt = static_cast<uint8_t>(v);
            if (letter == 'L') Log_on = static_cast<uint16_t>(v);
            if (letter == 'Q') Qcc_on = static_cast<uint16_t>(v);
            if (letter == 'V') Verbose = static_cast<uint8_t>(v);
            return true;
        }
        case 'F':
        case 'G':
        case 'H': return true;
        case 'N':
            switch (std::toupper(static_cast<unsigned char>(value[0]))) {
                case '0':
                case 'A':
                case 'N':
                case '-': Name_option = 0; return true;
                case '1':
                case 'I': Name_option = 1; return true;
                default: return false;
            }
        case 'P':
            // atoi's reading (strtol, base 10), kept as unsigned 16-bit: a
            // negative number wraps to a large value and is refused.
            Path_option = static_cast<uint16_t>(std::strtol(value, nullptr, 10));
            return Path_option <= 4;
        case 'R':
            Smp_rate_cmd = stof(value, 0);
            Smp_rate_given = true;
            return true;
        case 'S': Smp_limit = Cmd_unsigned(value); return true;
        case 'T': Smp_skip = Cmd_unsigned(value); return true;
        default: return false;
    }
}

std::string Base_name(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);  // npos + 1 == 0
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

std::string Ini_path(const char* pku, const std::string& dir_org, const std::string& program,
                     const std::string& system_ini) {
    if (pku != nullptr) return pku;
    if (fexist(Fname_ini)) return dir_org + Dir_sep + Fname_ini;
    const size_t slash = program.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : program.substr(0, slash + 1);
    const std::string beside = dir + Fname_ini;
    // An installed pk_sac lives in /usr/bin, where no station file belongs:
    // the system-wide one is taken when the program's folder holds none.
    if (!fexist(beside) && fexist(system_ini)) return system_ini;
    return beside;
}

int pk_main(int argc, char** argv) {
    File_size_signal_ignore();
    Sys_time = std::time(nullptr);
    Settings_reset();

    // argv[0] may be missing altogether (argc 0); the program path is then
    // empty and the INI file is looked for as "pku.ini".
    const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    Cmd_line = program;
    const Long_outcome outcome = Cmd_parse(argc, argv);

    // --version answers with one line and nothing else, for scripts.
    if (outcome == Long_outcome::version) {
        std::printf("pk_sac %s\n", TOOLCHEST_VERSION);
        return Exit_done;
    }
    std::printf("\n%s - Version %s", Program, Version);
    if (outcome == Long_outcome::help) {
        syntax();
        Long_options_help(Long_options());
        return Exit_done;
    }
    if (outcome == Long_outcome::refused) {
        syntax();
        return Exit_bad_command;
    }

    DirOrg = working_dir();

    if (DirOut.empty())
        DirOut = DirOrg;
    else if (!fexist(DirOut))
        shut_down(Exit_no_output_dir, DirOut);
    if (DirOut.back() != '/') DirOut += Dir_sep;
    // Held for the whole run: every output is written relative to it.
    if (!Out_dir_open()) shut_down(Exit_no_output_dir, DirOut);

    FileIni = Ini_path(std::getenv("PKU"), DirOrg, program);
    if (!fexist(FileIni))
        FileIni += Ini_missing;
    else if (!Ini_load())
        FileIni += Ini_too_large() ? ini_too_big() : Ini_refused;

    const std::string base = Base_name(FileIn);
    FileLog = DirOut + base + Fn_ext_log;
    FileQcc = DirOut + base + Fn_ext_qcc;

    // The input is opened (read-only) before any output exists, so that
    // no output can be created over it: a main log or QC file that is the
    // input ends the run before anything is written.  An input that cannot
    // be opened is reported after the echo, as the files are created first.
    const std::string refused = Input_open();
    if (Log_on) Input_clash_check(FileLog);
    if (Qcc_on) Input_clash_check(FileQcc);

    // The archive outputs' codes and folders are checked before anything is
    // written.
    Archive_check();

    // An earlier run's main files are never emptied: names taken are passed
    // over, and the echo shows the names the run writes.
    Main_files_create();

    settings_echo();

    if (!refused.empty()) shut_down(Exit_open_error, refused, 0, "\nFile open error: %s");
    if (FdIn == nullptr) shut_down(Exit_open_error, FileIn);
    // Read the input 64 packets at a time rather than four.
    static char input_buffer[64 * 1024];
    std::setvbuf(FdIn, input_buffer, _IOFBF, sizeof input_buffer);
    // Read by the conversion's thread alone: no lock around each packet's
    // read once archive workers run beside it.
    __fsetlocking(FdIn, FSETLOCKING_BYCALLER);

    // An empty input converts nothing; the files made so far keep their
    // headers.
    if (input_empty()) {
        Main_files_close();
        return Exit_empty_input;
    }

    Archive_start();
    // From here an interrupt finishes the open work before the run ends.
    Interrupt_install();
    const int result = pk_cvt();
    Archive_end();
    Main_files_close();
    // Everything is written: a run whose output folder is no longer where it
    // was named does not end as complete.
    Out_dir_final_check();
    std::printf("\r");
    std::printf("\n");
    return result == Exit_done ? Exit_status_raised() : result;
}

}  // namespace pk
