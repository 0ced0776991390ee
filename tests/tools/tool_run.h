// Process tests of the batch programs: a fresh temporary directory, input
// files written into it, a program from TOOLS_DIR run in it with its standard
// output, standard error and exit status captured, files read back.
//
//     toolrun::TempDir dir;                        // removed at scope end
//     dir.write("elocate.dat", "ABCD ...\n");
//     toolrun::Result r = toolrun::run("pickcards", dir);
//     EXPECT_EQ(r.status, 0);
//     EXPECT_EQ(dir.read("fases.dat"), "...");
//
// Header-only; POSIX (fork/exec). The program gets no arguments (unless
// given), standard input from /dev/null, the directory as working directory
// and the parent's environment. TOOLS_DIR is defined by tests/CMakeLists.txt.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace toolrun {

// Path of a batch program built into TOOLS_DIR.
inline std::string tool_path(const std::string& tool) {
#ifdef TOOLS_DIR
    return std::string(TOOLS_DIR) + "/" + tool;
#else
    return tool;
#endif
}

// A fresh, empty temporary directory, removed with its content on
// destruction.
class TempDir {
public:
    TempDir() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "toolrun.XXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()) == nullptr) {
            throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        }
        path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

    // Writes (creates or replaces) a file with exactly these bytes.
    void write(const std::string& name, std::string_view content) const {
        std::ofstream f(file(name), std::ios::binary | std::ios::trunc);
        if (!f) throw std::runtime_error("cannot write " + file(name).string());
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!f) throw std::runtime_error("cannot write " + file(name).string());
    }
    // The bytes of a file; throws if it cannot be read.
    std::string read(const std::string& name) const {
        std::ifstream f(file(name), std::ios::binary);
        if (!f) throw std::runtime_error("cannot read " + file(name).string());
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(file(name));
    }
    void remove(const std::string& name) const { std::filesystem::remove(file(name)); }
    // Names of the entries of the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// What a run produced. status is the exit status when the program exited,
// or minus the signal number when a signal ended it.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

namespace detail {
inline std::string slurp_fd(int fd) {
    std::string s;
    ::lseek(fd, 0, SEEK_SET);
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}
inline int capture_fd() {
    std::string templ =
        (std::filesystem::temp_directory_path() / "toolrun.cap.XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
    ::unlink(buf.data());  // anonymous: nothing is left behind
    return fd;
}
}  // namespace detail

// Runs a program (a path, or a bare name looked up in TOOLS_DIR) with the
// given arguments (none by default) in `workdir`; waits for it. Standard
// output and error are captured through anonymous temporary files outside
// the directory, so the directory holds only what the program itself leaves
// there. With `stdout_path` (for example "/dev/full") standard output goes
// to that file instead and Result::out stays empty.
inline Result run_in(const std::string& program, const std::filesystem::path& workdir,
                     const std::vector<std::string>& args = {},
                     const std::string& stdout_path = "") {
    const std::string path = program.find('/') == std::string::npos ? tool_path(program) : program;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out_fd = detail::capture_fd();
    int err_fd = detail::capture_fd();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out_fd);
        ::close(err_fd);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) ::dup2(null_fd, 0);
        if (stdout_path.empty()) {
            ::dup2(out_fd, 1);
        } else {
            const int fd = ::open(stdout_path.c_str(), O_WRONLY);
            if (fd < 0) ::_exit(125);
            ::dup2(fd, 1);
        }
        ::dup2(err_fd, 2);
        if (::chdir(workdir.c_str()) != 0) ::_exit(126);
        ::execv(path.c_str(), argv.data());
        const char msg[] = "toolrun: exec failed\n";
        [[maybe_unused]] auto w = ::write(2, msg, sizeof msg - 1);
        ::_exit(127);
    }
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) break;
    }
    Result r;
    if (WIFEXITED(wstatus)) {
        r.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        r.status = -WTERMSIG(wstatus);
    }
    r.out = detail::slurp_fd(out_fd);
    r.err = detail::slurp_fd(err_fd);
    ::close(out_fd);
    ::close(err_fd);
    return r;
}

inline Result run(const std::string& program, const TempDir& dir,
                  const std::vector<std::string>& args = {},
                  const std::string& stdout_path = "") {
    return run_in(program, dir.path(), args, stdout_path);
}

// Reads a file given by path (for golden files).
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The text with every LF shown as "\n" and other control bytes as \xHH:
// makes byte differences visible in assertion messages.
inline std::string visible(std::string_view s) {
    std::string v;
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : s) {
        if (c == '\n') {
            v += "\\n\n";
        } else if (c < 0x20 || c >= 0x7f) {
            v += "\\x";
            v += hex[c >> 4];
            v += hex[c & 15];
        } else {
            v += static_cast<char>(c);
        }
    }
    return v;
}

}  // namespace toolrun
