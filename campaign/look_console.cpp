#include "look_console.h"

#include <cstdarg>

namespace look {

void Console::say(const char* format, ...) {
    clear();
    va_list args;
    va_start(args, format);
    std::vfprintf(warn_, format, args);
    va_end(args);
    std::fputc('\n', warn_);
    std::fflush(warn_);
}

void Console::progress(bool force, const char* format, ...) {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Back to the start of the line, the text, then the rest of the line erased.
    std::fprintf(warn_, "\r%s\033[K", line);
    std::fflush(warn_);
    shown_ = true;
}

void Console::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", warn_);
    std::fflush(warn_);
    shown_ = false;
}

}  // namespace look
