// pk_look's messages: warnings, always; and on a terminal a progress line
// (files read, pictures drawn) that is rewritten in place and cleared
// before each warning, so that the two never run into each other.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace look {

class Console {
public:
    // Warnings go to warn; the progress line too when progress is true.
    Console(std::FILE* warn, bool progress) : warn_(warn), progress_(progress) {}
    ~Console() { clear(); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // One warning line (the format without its "\n").
    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The progress line, shown at most ten times a second (always when
    // force is true); nothing off a terminal.
    void progress(bool force, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Removes the progress line.
    void clear();

private:
    std::FILE* warn_;
    bool progress_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace look
