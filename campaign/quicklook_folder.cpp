#include "quicklook_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace look {

namespace fs = std::filesystem;

namespace {

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A descriptor closed at the end of its scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

std::string quoted_link(const fs::path& p) {
    return "not writing through the symbolic link '" + p.string() + "'";
}

bool is_link_at(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// path without the slashes at its end ("ql/" is the folder "ql").
fs::path without_end_slashes(const fs::path& path) {
    std::string s = path.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// All of n bytes to fd; false (errno set) when they could not be written.
bool write_all(int fd, const unsigned char* bytes, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, bytes, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        bytes += w;
        n -= size_t(w);
    }
    return true;
}

// Temporary names: unique among the threads of this run by the counter,
// among runs by the process number, and taken only when still free
// (O_EXCL), so that a file left by an interrupted run is never reused.
std::atomic<unsigned long> temporaries{0};

std::string temporary_name(const std::string& name) {
    return "." + name + ".pk_look-" + std::to_string(::getpid()) + "-" + std::to_string(++temporaries);
}

}  // namespace

std::optional<QuicklookFolder> QuicklookFolder::open(const fs::path& given, std::string& why) {
    const fs::path path = without_end_slashes(given);
    const std::string name = path.filename().string();
    const auto failed = [&](int err) {
        why = "cannot create " + path.string() + ": " + std::system_category().message(err);
        return std::nullopt;
    };
    // "/", "." and "..", and what ends in them, name a folder that already
    // exists and is no link.
    if (name.empty() || name == "." || name == "..") {
        const int fd = ::open(path.c_str(), DIR_FLAGS);
        if (fd < 0) return failed(errno);
        return QuicklookFolder(path, fd);
    }
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return failed(ec.value());
    const Fd above(::open(parent.c_str(), DIR_FLAGS));
    if (above.fd < 0) return failed(errno);
    if (::mkdirat(above.fd, name.c_str(), 0777) != 0 && errno != EEXIST) return failed(errno);
    Fd fd(::openat(above.fd, name.c_str(), DIR_FLAGS | O_NOFOLLOW));
    if (fd.fd < 0) {
        const int err = errno;
        if (is_link_at(above.fd, name)) {
            why = quoted_link(path);
            return std::nullopt;
        }
        return failed(err);
    }
    return QuicklookFolder(path, fd.release());
}

QuicklookFolder::~QuicklookFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool QuicklookFolder::write(const std::string& name, const std::function<bool(const ByteSink&)>& fill,
                            std::string& why) const {
    const fs::path shown = path_ / name;
    if (is_link_at(fd_, name)) {
        why = quoted_link(shown);
        return false;
    }
    std::string temporary;
    int fd = -1;
    do {
        temporary = temporary_name(name);
        fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EEXIST);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const ByteSink sink = [&](const unsigned char* bytes, size_t n) {
            if (err == 0 && !write_all(fd, bytes, n)) err = errno;
            return err == 0;
        };
        const bool filled = fill(sink);
        if (::close(fd) != 0 && err == 0) err = errno;
        if (err == 0 && filled && ::renameat(fd_, temporary.c_str(), fd_, name.c_str()) == 0) return true;
        if (err == 0 && filled) err = errno;
        ::unlinkat(fd_, temporary.c_str(), 0);
    }
    why = "cannot write " + shown.string();
    if (err != 0) why += ": " + std::system_category().message(err);
    return false;
}

}  // namespace look
