#include "fatal.h"

#include <cstdlib>

#include "file_open.h"
#include "run_settings.h"

namespace {
bool throw_on = false;
}  // namespace

const char* fatal_message(uint8_t code) {
    switch (code) {
        case 1: return "\nProgram aborted by user";
        case 10: return "\nUnable to change to directory '%s'";
        case 20: return "\nFile open error for '%s'";
        case 21: return "\nFile read error for '%s'";
        case 22: return "\nFile write error for '%s'";
        case 23: return "\nERROR: unable to generate a unique filename '%s'";
        case 29: return "\nUnexpected end of file error on input";
        case 40: return "\nMemory allocation error for '%s'";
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

void shut_down(uint8_t code, const std::string& text) {
    fcloseall();
    // The text is always passed as an argument, never as the format, so a
    // path holding "%" prints as it is; formats without "%s" ignore it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    std::printf(fatal_message(code), text.c_str());
#pragma GCC diagnostic pop
    if (throw_on) throw FatalEnd{code};
    // exit() flushes and closes every stream still open (unit files, SAC
    // files) as they stand.
    std::exit(code);
}

void Fatal_set_throw(bool on) { throw_on = on; }

int fcloseall() {
    int closed = 0;
    for (FILE** fd : {&FdIn, &FdQcc, &FdLog}) {
        if (*fd == nullptr) continue;
        std::fclose(*fd);   // a failing close is ignored
        *fd = nullptr;
        ++closed;
    }
    return closed;
}

FILE* open_file(const std::string& path) {
    FILE* fp = fopen_pk(path, "a+b");
    if (fp == nullptr) shut_down(20, path);
    return fp;
}
