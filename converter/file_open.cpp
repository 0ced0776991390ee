#include "file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "console_text.h"

namespace pk {

namespace {
// Pause between two open attempts.  A failed open is usually a file held by
// another program or a directory that is not there; trying again at once for
// five seconds would only burn the processor, so each retry waits a little.
constexpr auto Retry_pause = std::chrono::milliseconds(25);
// The window is measured on the wall clock in whole seconds: attempts go on
// until a failed one finds the clock past start + Retry_secs.
constexpr time_t Retry_secs = 5;

// open(2) flags and the fdopen mode of an fopen mode ("rb", "wb", "a+b",
// "r+b", and with "x" an exclusive creation as in C11).  Every mode that
// writes refuses a symbolic link as the last component of the path: an
// output is never written through a link planted where it would go.
struct OpenMode {
    int flags = 0;
    std::string stdio;  // mode for fdopen, without "x"
    bool valid = false;
};

OpenMode open_mode(const char* mode) {
    OpenMode m;
    bool plus = false;
    bool excl = false;
    for (const char* p = mode + (mode[0] != '\0' ? 1 : 0); *p != '\0'; ++p) {
        if (*p == '+') plus = true;
        if (*p == 'x') excl = true;
    }
    switch (mode[0]) {
        case 'r': m.flags = plus ? O_RDWR : O_RDONLY; break;
        case 'w': m.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': m.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: return m;
    }
    if (m.flags != O_RDONLY) m.flags |= O_NOFOLLOW;
    if (excl && (m.flags & O_CREAT)) m.flags |= O_EXCL;
    m.flags |= O_CLOEXEC;
    m.stdio = std::string(1, mode[0]) + (plus ? "+" : "") + "b";
    m.valid = true;
    return m;
}

FILE* open_once(int dirfd, const std::string& path, const OpenMode& m) {
    const int fd = ::openat(dirfd, path.c_str(), m.flags, 0666);
    if (fd < 0) return nullptr;
    FILE* fp = ::fdopen(fd, m.stdio.c_str());
    if (fp == nullptr) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return fp;
}

// Failures that no waiting mends: the name is taken (exclusive creation) or
// a symbolic link stands where an output would be written.
bool lasting_failure(int err) { return err == EEXIST || err == ELOOP; }

FILE* open_retrying(int dirfd, const std::string& path, const char* mode, const std::string& shown) {
    const OpenMode m = open_mode(mode);
    if (!m.valid) {
        errno = EINVAL;
        return nullptr;
    }
    const time_t start = std::time(nullptr);
    for (;;) {
        if (FILE* fp = open_once(dirfd, path, m)) return fp;
        const int err = errno;
        if (lasting_failure(err)) {
            if (err == ELOOP)
                std::printf("\nNot writing through the symbolic link '%s'", Shown_name(shown).c_str());
            errno = err;
            return nullptr;
        }
        if (std::time(nullptr) > start + Retry_secs) {
            errno = err;
            return nullptr;
        }
        std::this_thread::sleep_for(Retry_pause);
    }
}

}  // namespace

FILE* fopen_pk(const std::string& path, const char* mode) {
    return open_retrying(AT_FDCWD, path, mode, path);
}

FILE* fopen_pk_at(int dirfd, const std::string& name, const char* mode, const std::string& shown) {
    return open_retrying(dirfd, name, mode, shown);
}

bool fexist(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool path_taken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

uint16_t any_key() {
    // What is already on the console must show before the prompt.
    std::fflush(stdout);
    // Without a console to answer there is nobody to wait for: a run fed
    // from a file, a pipe or /dev/null goes on at once, as if the input had
    // ended (EOF, returned as 0xFFFF).
    if (::isatty(STDIN_FILENO) == 0) return 0xFFFF;
    std::fputs("\r\nPress ENTER/RETURN to continue.", stderr);
    return static_cast<uint16_t>(std::getchar());
}

}  // namespace pk
