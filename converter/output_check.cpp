#include "output_check.h"

#include <cerrno>

#include "fatal.h"

int Out_errno(FILE* fp) {
    // Flushing again retries what is still buffered and so gives the
    // reason afresh; when nothing was left the reason is unknown: EIO.
    errno = 0;
    if (std::fflush(fp) != 0 && errno != 0) return errno;
    return EIO;
}

void Out_check(FILE* fp, const std::string& path) {
    if (fp != nullptr && std::ferror(fp)) shut_down(Exit_write_error, path, Out_errno(fp));
}

void Out_flush(FILE* fp, const std::string& path) {
    if (fp == nullptr) return;
    errno = 0;
    if (std::fflush(fp) != 0 || std::ferror(fp)) {
        const int err = errno != 0 ? errno : Out_errno(fp);
        shut_down(Exit_write_error, path, err);
    }
}

int Out_close(FILE* fp) {
    int err = std::ferror(fp) ? Out_errno(fp) : 0;
    errno = 0;
    if (std::fclose(fp) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    return err;
}
