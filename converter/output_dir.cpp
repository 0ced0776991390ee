/*
 * Turns full output paths into operations on a held folder descriptor: Out_split cuts off DirOut,
 * Out_levels walks the levels that remain, and the open, lookup or removal then acts on the bare
 * file name in the last level. Out_fd and Out_opened_as are the shared state, and out_fd()
 * refreshes them when DirOut has changed. A path outside DirOut, or a DirOut that cannot be
 * opened, is handled by its plain path instead. The state checks compare the held folder with what
 * DirOut names now.
 */
#include "output_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fatal.h"
#include "file_open.h"
#include "run_settings.h"

namespace pk {

namespace {

int Out_fd = -1;
std::string Out_opened_as;  // the DirOut the descriptor was opened for

constexpr int Dir_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The run's folder descriptor; opened from DirOut at first use when the
// start-up code did not (a conversion run inside a test).
int out_fd() {
    // A failed open leaves Out_fd at -1, so the next call tries again. A changed DirOut closes the
    // old descriptor, which ends the use of any Dir_fd borrowed from it.
    if (Out_fd >= 0 && Out_opened_as == DirOut) return Out_fd;
    Out_dir_open();
    return Out_fd;
}

bool same_dir(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where the folder open as fd is now, from the system's table of open
// files; empty when that cannot be told.
std::string now_at(int fd) {
    std::vector<char> buf(4096);
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    // readlink neither terminates the text nor reports a cut, so a result that fills the buffer
    // counts as unknown.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
    return std::string(buf.data(), static_cast<size_t>(n));
}

[[noreturn]] void folder_gone(Out_dir_state state) {
    std::string text = "The output folder '" + DirOut + "' was ";
    if (state == Out_dir_state::removed) {
        text += "removed during the run";
    } else {
        text += "moved or replaced during the run";
        const std::string at = now_at(Out_fd);
        if (!at.empty()) text += ": its files are in '" + at + "'";
    }
    shut_down(Exit_no_output_dir, text, 0, "\n%s");
}

// One level below dir_fd: made when asked, entered without following a link.
int enter_level(int dir_fd, const std::string& level, const std::string& shown, bool make) {
    if (make && ::mkdirat(dir_fd, level.c_str(), 0777) != 0 && errno != EEXIST) {
        // A failure to make it shows when the file in it cannot be opened.
    }
    const int fd = ::openat(dir_fd, level.c_str(), Dir_flags | O_NOFOLLOW);
    if (fd >= 0) return fd;
    // Kept because fstatat may overwrite errno, and the caller is to see why openat failed.
    const int err = errno;
    struct stat st {};
    if (::fstatat(dir_fd, level.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        shut_down(Exit_open_error, shown, 0, "\nNot writing through the symbolic link '%s'");
    errno = err;
    return -1;
}

}  // namespace

Dir_fd& Dir_fd::operator=(Dir_fd&& o) noexcept {
    if (this != &o) {
        // In Out_levels this closes a parent level once its child is open; the borrowed top
        // descriptor stays open.
        if (fd_ >= 0 && owned_) ::close(fd_);
        fd_ = o.fd_;
        owned_ = o.owned_;
        o.fd_ = -1;
    }
    return *this;
}

Dir_fd::~Dir_fd() {
    if (fd_ >= 0 && owned_) ::close(fd_);
}

bool Out_dir_open() {
    Out_dir_close();
    Out_opened_as = DirOut;
    Out_fd = ::open(DirOut.c_str(), Dir_flags);
    return Out_fd >= 0;
}

void Out_dir_close() {
    if (Out_fd >= 0) ::close(Out_fd);
    Out_fd = -1;
    Out_opened_as.clear();
}

Out_dir_state Out_dir_now() {
    const int fd = out_fd();
    struct stat held {
    }, named{};
    if (fd < 0 || ::fstat(fd, &held) != 0) return Out_dir_state::in_place;
    // Tested before the path: the stat of a removed folder's name fails too, and the folder would
    // be reported as moved.
    if (held.st_nlink == 0) return Out_dir_state::removed;
    if (::stat(DirOut.c_str(), &named) != 0 || !same_dir(held, named)) return Out_dir_state::moved;
    return Out_dir_state::in_place;
}

bool Out_dir_held() { return out_fd() >= 0; }

void Out_dir_removed_check() {
    struct stat held {};
    if (out_fd() >= 0 && ::fstat(Out_fd, &held) == 0 && held.st_nlink == 0)
        folder_gone(Out_dir_state::removed);
}

void Out_dir_final_check() {
    const Out_dir_state state = Out_dir_now();
    if (state != Out_dir_state::in_place) folder_gone(state);
}

Dir_fd Out_levels(const std::string& rel, bool make) {
    const int top = out_fd();
    if (top < 0) return Dir_fd{};
    // Files straight in the output folder (no date or time levels) are
    // reached through its own descriptor.
    Dir_fd dir = Dir_fd::borrowed(top);
    // For "2005_061/13/" the slashes at 8 and 11 give the levels "2005_061" and "13"; text after
    // the last slash is not entered.
    for (size_t from = 0, slash; (slash = rel.find('/', from)) != std::string::npos; from = slash + 1) {
        if (slash == from) continue;  // "//" in a path
        const std::string level = rel.substr(from, slash - from);
        const int fd = enter_level(dir.get(), level, DirOut + rel.substr(0, slash), make);
        if (fd < 0) return Dir_fd{};
        dir = Dir_fd{fd};
    }
    return dir;
}

// With DirOut "out/", the path "out/2005_061/13/a.sac" gives rel_dir "2005_061/13/" and name
// "a.sac". A path ending in "/" leaves no name and gives false.
bool Out_split(const std::string& path, std::string& rel_dir, std::string& name) {
    if (DirOut.empty() || path.compare(0, DirOut.size(), DirOut) != 0) return false;
    const std::string rel = path.substr(DirOut.size());
    const size_t slash = rel.rfind('/');
    rel_dir = slash == std::string::npos ? "" : rel.substr(0, slash + 1);
    name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    return !name.empty();
}

FILE* Out_fopen(const std::string& path, const char* mode) {
    std::string rel_dir, name;
    if (!Out_split(path, rel_dir, name) || out_fd() < 0) return fopen_pk(path, mode);
    const Dir_fd dir = Out_levels(rel_dir, false);
    // A level that cannot be entered fails the open; the plain path is not tried, as it could
    // follow a link.
    if (!dir) return nullptr;
    return fopen_pk_at(dir.get(), name, mode, path);
}

bool Out_taken(const std::string& path) {
    std::string rel_dir, name;
    if (!Out_split(path, rel_dir, name) || out_fd() < 0) return path_taken(path);
    const Dir_fd dir = Out_levels(rel_dir, false);
    struct stat st {};
    // A level that cannot be entered counts as not taken.
    return dir && ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void Out_remove(const std::string& path) {
    std::string rel_dir, name;
    if (!Out_split(path, rel_dir, name) || out_fd() < 0) {
        ::unlink(path.c_str());
        return;
    }
    // Flags of 0 remove a file but not a folder; a failure is not reported.
    if (const Dir_fd dir = Out_levels(rel_dir, false)) ::unlinkat(dir.get(), name.c_str(), 0);
}

}  // namespace pk
