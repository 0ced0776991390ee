#include "file_open.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {
// Pause between two open attempts.  A failed open is usually a file held by
// another program or a directory that is not there; trying again at once for
// five seconds would only burn the processor, so each retry waits a little.
constexpr auto Retry_pause = std::chrono::milliseconds(25);
// The window is measured on the wall clock in whole seconds: attempts go on
// until a failed one finds the clock past start + Retry_secs.
constexpr time_t Retry_secs = 5;
}  // namespace

FILE* fopen_pk(const std::string& path, const char* mode) {
    const time_t start = std::time(nullptr);
    for (;;) {
        if (FILE* fp = std::fopen(path.c_str(), mode)) return fp;
        if (std::time(nullptr) > start + Retry_secs) return nullptr;
        std::this_thread::sleep_for(Retry_pause);
    }
}

bool fexist(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

uint16_t any_key() {
    // What is already on the console must show before the prompt.
    std::fflush(stdout);
    std::fputs("\r\nPress ENTER/RETURN to continue.", stderr);
    // End of input (no console) reads as EOF, which is returned as 0xFFFF.
    return static_cast<uint16_t>(std::getchar());
}
