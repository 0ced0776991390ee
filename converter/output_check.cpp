#include "output_check.h"

#include <cerrno>

#include "fatal.h"

namespace pk {

namespace {

// Reasons a write, flush or close can fail with.  errno is looked at when a
// stream's error indicator is found set, which is soon after the failing
// call, but a failed call of another kind (a file-existence test) may have
// come in between; its reason is no reason for the write.
bool write_reason(int err) {
    switch (err) {
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
        case EIO:
        case EROFS:
        case EPIPE:
        case EBADF:
        case EINVAL:
        case ENXIO:
        case EFAULT:
        case EPERM:
        case EAGAIN:
        case EINTR:
        case ESTALE: return true;
        default: return false;
    }
}

}  // namespace

int Out_errno(FILE* fp) {
    const int seen = errno;
    if (write_reason(seen)) return seen;
    // Flushing again retries what may still be buffered and so gives the
    // reason afresh; otherwise the reason is unknown: EIO.
    errno = 0;
    if (std::fflush(fp) != 0 && errno != 0) return errno;
    return EIO;
}

void Out_check(FILE* fp, const std::string& path) {
    if (fp != nullptr && std::ferror(fp)) shut_down(Exit_write_error, path, Out_errno(fp));
}

void Out_flush(FILE* fp, const std::string& path) {
    if (fp == nullptr) return;
    if (std::ferror(fp)) shut_down(Exit_write_error, path, Out_errno(fp));
    errno = 0;
    if (std::fflush(fp) != 0) shut_down(Exit_write_error, path, write_reason(errno) ? errno : EIO);
}

int Out_close(FILE* fp) {
    int err = std::ferror(fp) ? Out_errno(fp) : 0;
    errno = 0;
    if (std::fclose(fp) != 0 && err == 0) err = write_reason(errno) ? errno : EIO;
    return err;
}

}  // namespace pk
