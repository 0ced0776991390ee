// What kind of file an input is, for the programs that read an input to its
// end (pk_sac's recording, the batch programs' text files).  A regular file
// ends, and so does a FIFO or pipe once its writer closes it; a character or
// block device (/dev/zero, a disk), a folder or a socket is no such input:
// reading /dev/zero never ends, and opening a device may act on it.
#pragma once

#include <sys/stat.h>

namespace inputkind {

// Null when a file of this mode is an input that can be read to its end (a
// regular file, a FIFO or a pipe); otherwise what it is, in the words a
// message uses: "a character device", "a block device", "a folder", "a
// socket", or "not a regular file" for anything else.
inline const char* refused_kind(mode_t mode) {
    if (S_ISREG(mode) || S_ISFIFO(mode)) return nullptr;
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// refused_kind of what `path` names (links followed), before it is opened;
// null when nothing can be said (it is missing: the open reports that).
inline const char* path_refused_kind(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 ? refused_kind(st.st_mode) : nullptr;
}

// refused_kind of an open descriptor: what was opened is what counts, should
// the path have changed since it was looked at.
inline const char* fd_refused_kind(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? refused_kind(st.st_mode) : nullptr;
}

}  // namespace inputkind
