#include "fatal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console_text.h"
#include "file_open.h"
#include "run_settings.h"

namespace pk {

namespace {
bool Throw_on_fatal = false;
bool Shutting_down = false;
void (*Finish_work)() = nullptr;
uint8_t Raised_status = 0;
}  // namespace

const char* fatal_message(uint8_t code) {
    switch (code) {
        case Exit_aborted: return "\nProgram aborted by user";
        case Exit_no_output_dir: return "\nUnable to change to directory '%s'";
        case Exit_open_error: return "\nFile open error for '%s'";
        case Exit_read_error: return "\nFile read error for '%s'";
        case Exit_write_error: return "\nFile write error for '%s'";
        case Exit_no_unique_name: return "\nERROR: unable to generate a unique filename '%s'";
        case 29: return "\nUnexpected end of file error on input";
        case Exit_no_memory: return "\nMemory allocation error for '%s'";
        case 41: return "\nMemory linkage error";
        case 130: return "\nSCSI RESET error";
        case 131: return "\nSCSI READY error";
        case 132: return "\nSCSI MODE error";
        case 133: return "\nSCSI LOW-LEVEL FORMAT error";
        case 134: return "\nSCSI Paktron FORMAT error";
        case 135: return "\nSCSI READ error";
        case 136: return "\nSCSI WRITE error";
        default: return "\nUnknown error: processing terminated. (%s)";
    }
}

void shut_down(uint8_t code, const std::string& text_given, int err, const char* format) {
    // The message's own copy: the finishing work below may destroy whatever
    // the caller's text lives in (a writer holding the path of its file).
    const std::string text = text_given;
    // A failure met while finishing is not reported again: the run ends with
    // the first one.
    if (!Shutting_down) {
        Shutting_down = true;
        // A SAC file whose write failed is finished too, cut back to the
        // samples it holds.
        if (Finish_work != nullptr) Finish_work();
    }
    fcloseall();
    // The text is always passed as an argument, never as the format, so a
    // path holding "%" prints as it is; formats without "%s" ignore it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    // Names are shown escaped: a path with control bytes cannot drive the
    // terminal.
    std::printf(format != nullptr ? format : fatal_message(code), Shown_name(text).c_str());
#pragma GCC diagnostic pop
    if (err != 0) std::printf("\n%s", std::strerror(err));
    if (Throw_on_fatal) {
        std::fflush(stdout);
        Shutting_down = false;
        throw FatalEnd{code};
    }
    // Every output file is closed by now; exit() flushes the console.
    std::exit(code);
}

void Fatal_set_throw(bool on) { Throw_on_fatal = on; }

void Fatal_set_finish(void (*finish)()) { Finish_work = finish; }

bool Fatal_in_progress() { return Shutting_down; }

void Exit_status_raise(uint8_t code) {
    if (code > Raised_status) Raised_status = code;
}

uint8_t Exit_status_raised() { return Raised_status; }

void Exit_status_reset() { Raised_status = 0; }

int fcloseall() {
    int closed = 0;
    for (FILE** fd : {&FdIn, &FdQcc, &FdLog}) {
        if (*fd == nullptr) continue;
        std::fclose(*fd);  // a failing close is ignored
        *fd = nullptr;
        ++closed;
    }
    return closed;
}

FILE* open_file(const std::string& path) {
    FILE* fp = fopen_pk(path, "a+b");
    if (fp == nullptr) shut_down(Exit_open_error, path);
    return fp;
}

}  // namespace pk
