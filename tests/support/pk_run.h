// The process runner of the tests: a program (pk_sac, a batch program, a
// shell) or a function of the test program, run in a child process with its
// exit status and output captured.
//
//     pkrun::Result r = pkrun::run(PK_SAC_PATH, {"in.dat", "out"}, dir.path());
//     r = pkrun::run(prog, args, {.workdir = dir.path(), .capture_err = true});
//     r = pkrun::run_in_child([] { shut_down(20, "x"); });   // a fatal ending
//     pkrun::Child c(prog, args, opts);  c.signal(SIGINT);  r = c.finish();
//
// Standard output comes through a pipe (read by finish(), so a child that
// writes much blocks until then); standard error is inherited (sanitizer
// reports show in the test log) unless captured or sent to a file; standard
// input is /dev/null unless the test gives its bytes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace pkrun {

struct Result {
    int status = -1;  // exit status, or minus the signal number
    std::string out;  // standard output
    std::string err;  // standard error, when captured
};

struct Options {
    std::filesystem::path workdir;  // empty: the test's own
    // NAME=VALUE settings added to (or replacing) the inherited environment;
    // a NAME without "=" is unset.
    std::vector<std::string> env;
    std::string argv0;         // empty: the program's path
    std::string input;         // bytes of standard input
    std::string stdout_path;   // standard output to this file, not captured
    std::string stderr_path;   // standard error to this file (created)
    bool capture_err = false;  // standard error into Result::err
};

namespace detail {

// An anonymous temporary file (unlinked at once), open for reading and writing.
inline int anonymous_file() {
    std::string templ = (std::filesystem::temp_directory_path() / "pkrun.XXXXXX").string();
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
    ::unlink(templ.c_str());
    return fd;
}

inline std::string read_all(int fd) {
    std::string s;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

// In the child: fd onto target, or the child ends with `code`.
inline void redirect(const std::string& path, int flags, int target, int code) {
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) ::_exit(code);
    ::dup2(fd, target);
    ::close(fd);
}

}  // namespace detail

// A child process running until finish() (or, if never finished, killed and
// reaped at scope end).
class Child {
public:
    // Runs program with args.
    Child(const std::string& program, const std::vector<std::string>& args, const Options& opt = {}) {
        std::vector<std::string> argv{opt.argv0.empty() ? program : opt.argv0};
        argv.insert(argv.end(), args.begin(), args.end());
        start(opt, [&] {
            std::vector<char*> ptrs;
            for (auto& a : argv) ptrs.push_back(a.data());
            ptrs.push_back(nullptr);
            ::execv(program.c_str(), ptrs.data());
            const char msg[] = "pkrun: exec failed\n";
            [[maybe_unused]] const auto w = ::write(2, msg, sizeof msg - 1);
            ::_exit(127);
        });
    }
    // Runs fn; the child ends with status 0 when fn returns.
    Child(const std::function<void()>& fn, const Options& opt) {
        start(opt, [&] {
            fn();
            std::fflush(nullptr);
            ::_exit(0);
        });
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_, err_})
            if (fd >= 0) ::close(fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    int out_fd() const { return out_; }  // read end of the standard output pipe
    void signal(int sig) const { ::kill(pid_, sig); }

    // Reads the rest of the output, waits for the end and returns the result.
    Result finish() {
        Result r;
        if (out_ >= 0) r.out = detail::read_all(out_);
        int ws = 0;
        while (::waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? -WTERMSIG(ws) : -1;
        if (err_ >= 0) {
            ::lseek(err_, 0, SEEK_SET);
            r.err = detail::read_all(err_);
        }
        return r;
    }

private:
    template <class Body>
    void start(const Options& opt, const Body& body) {
        int pipefd[2] = {-1, -1};
        if (opt.stdout_path.empty() && ::pipe(pipefd) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        const int in_fd = opt.input.empty() ? -1 : detail::anonymous_file();
        if (in_fd >= 0) {
            [[maybe_unused]] const auto w = ::write(in_fd, opt.input.data(), opt.input.size());
            ::lseek(in_fd, 0, SEEK_SET);
        }
        if (opt.capture_err) err_ = detail::anonymous_file();
        std::fflush(nullptr);  // nothing buffered is written twice
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        if (pid_ == 0) {
            if (in_fd >= 0)
                ::dup2(in_fd, 0);
            else
                detail::redirect("/dev/null", O_RDONLY, 0, 125);
            if (pipefd[1] >= 0) {
                ::close(pipefd[0]);
                ::dup2(pipefd[1], 1);
            } else {
                detail::redirect(opt.stdout_path, O_WRONLY, 1, 125);
            }
            if (err_ >= 0)
                ::dup2(err_, 2);
            else if (!opt.stderr_path.empty())
                detail::redirect(opt.stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 2, 125);
            if (!opt.workdir.empty() && ::chdir(opt.workdir.c_str()) != 0) ::_exit(126);
            for (const auto& e : opt.env) {
                const auto eq = e.find('=');
                if (eq == std::string::npos)
                    ::unsetenv(e.c_str());
                else
                    ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
            body();
        }
        if (in_fd >= 0) ::close(in_fd);
        if (pipefd[1] >= 0) ::close(pipefd[1]);
        out_ = pipefd[0];
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool reaped_ = false;
};

inline Result run(const std::string& program, const std::vector<std::string>& args, const Options& opt) {
    return Child(program, args, opt).finish();
}

// Runs program with args in workdir, env as in Options.
inline Result run(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& workdir, const std::vector<std::string>& env = {}) {
    Options opt;
    opt.workdir = workdir;
    opt.env = env;
    return run(program, args, opt);
}

// Runs fn in a child process: for code that ends the process (a fatal
// ending), waits for a key, or must not disturb the test's own state.
inline Result run_in_child(const std::function<void()>& fn, const Options& opt = {}) {
    return Child(fn, opt).finish();
}

}  // namespace pkrun
