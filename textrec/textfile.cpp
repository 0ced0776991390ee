// Text files, console records and run-time I/O errors (see textfile.h).
#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input_kind.h"
#include "toolchest_version.h"

namespace textrec {
namespace {

// Moves records between files and typed items, and turns failures into one message and an exit
// status. Input bytes become records in next_record; fixed reads decode its result, and free reads
// hand the InputFile itself to decode_free as the source. Output records gather in a buffer that
// flush writes out, and close then sets the file's end. I/O failures travel as IoError up to
// run_program, unwinding the body's files on the way, and stop() uses the same route for a normal
// end. Console output goes through stdio and is checked once, in finish_console.
std::string errno_text(int err) { return std::strerror(err); }

// Thrown by stop(); not a std::exception so that no handler takes it for an
// error.
struct StopRequest {};

// Buffered output is written once it reaches this many bytes, which spares a system call per
// record.
constexpr std::size_t kFlushSize = 1 << 16;

}  // namespace

IoError::IoError(std::string file, std::string detail)
    : std::runtime_error("run-time I/O error on file \"" + file + "\": " + detail),
      file_(std::move(file)),
      detail_(std::move(detail)) {}

// ---- InputFile -------------------------------------------------------------

InputFile::InputFile(std::string name) : name_(std::move(name)) {
    // A device, folder or socket is refused before it is opened (opening a
    // device may act on it), and again if that is what was opened.
    if (const char* kind = inputkind::path_refused_kind(name_.c_str())) refuse(kind);
    // Cleared so that the message cannot carry an errno left over from the path check.
    errno = 0;
    file_ = std::fopen(name_.c_str(), "rb");
    if (file_ == nullptr) fail("cannot open for reading: " + errno_text(errno));
    if (const char* kind = inputkind::fd_refused_kind(fileno(file_))) {
        // Closed by hand because a constructor that throws never gets its destructor run.
        close();
        refuse(kind);
    }
}

void InputFile::refuse(const char* kind) const { fail(std::string(kind) + ", not a text file"); }

InputFile::~InputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void InputFile::fail(const std::string& detail) const { throw IoError(name_, detail); }

void InputFile::close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        // The null pointer marks the file as closed: a second close and the destructor then do
        // nothing, and next_record refuses to read.
        file_ = nullptr;
    }
}

bool InputFile::next_record(std::string& record) {
    if (file_ == nullptr) throw std::logic_error("read from closed file " + name_);
    record.clear();
    // Tells an empty line, which is a record, from the end of the file, where not even a line feed
    // was read.
    bool any = false;
    for (;;) {
        const int c = std::getc(file_);
        if (c == EOF) break;
        // Counts over the whole file, line feeds included. A file of exactly 16777216 bytes
        // passes; one byte more fails.
        if (++bytes_ > kMaxInputBytes) {
            fail("holds more than " + std::to_string(kMaxInputBytes >> 20) +
                 " MiB, the most a program reads from one input file");
        }
        any = true;
        if (c == '\n') break;
        record += static_cast<char>(c);
    }
    // getc returns EOF for an error as well as for the end, so this test must come before the
    // record is accepted; a line cut short by a read error is not returned.
    if (std::ferror(file_)) {
        fail("read error after record " + std::to_string(records_) + ": " + errno_text(errno));
    }
    if (!any) return false;
    // DECISION: one CR ending a record (CR LF, or a lone CR at the end of a
    // last line without LF) is removed, so DOS files read like Unix files.
    if (!record.empty() && record.back() == '\r') record.pop_back();
    ++records_;
    return true;
}

bool InputFile::try_read_fixed(const Layout& layout, std::span<const In> items) {
    std::string rec;
    if (!next_record(rec)) return false;
    try {
        decode_fixed(rec, layout, items);
    } catch (const ConversionError& e) {
        // next_record has already counted this record, so records_ is the number of the one that
        // failed to decode.
        fail("conversion error in record " + std::to_string(records_) + ": " + e.what());
    }
    return true;
}
bool InputFile::try_read_fixed(const Layout& layout, std::initializer_list<In> items) {
    // The span borrows the list's array, which lives only until the caller's full expression ends.
    return try_read_fixed(layout, std::span<const In>(items.begin(), items.size()));
}
bool InputFile::try_read_fixed(std::string_view layout, std::initializer_list<In> items) {
    // The text is parsed again on each call; a loop does better to parse once and pass the Layout.
    return try_read_fixed(parse_layout(layout), items);
}
void InputFile::read_fixed(const Layout& layout, std::span<const In> items) {
    if (!try_read_fixed(layout, items)) {
        fail("end of file after record " + std::to_string(records_));
    }
}
void InputFile::read_fixed(const Layout& layout, std::initializer_list<In> items) {
    read_fixed(layout, std::span<const In>(items.begin(), items.size()));
}
void InputFile::read_fixed(std::string_view layout, std::initializer_list<In> items) {
    read_fixed(parse_layout(layout), items);
}

bool InputFile::try_read_free(std::span<const In> items) {
    ReadStatus st = ReadStatus::Ok;
    try {
        st = decode_free(*this, items);
    } catch (const ConversionError& e) {
        // The number is that of the last record taken from the file. An IoError thrown by
        // next_record is not caught here and keeps its own message.
        fail("conversion error in record " + std::to_string(records_) + ": " + e.what());
    }
    return st == ReadStatus::Ok;
}
bool InputFile::try_read_free(std::initializer_list<In> items) {
    return try_read_free(std::span<const In>(items.begin(), items.size()));
}
void InputFile::read_free(std::span<const In> items) {
    if (!try_read_free(items)) fail("end of file after record " + std::to_string(records_));
}
void InputFile::read_free(std::initializer_list<In> items) {
    read_free(std::span<const In>(items.begin(), items.size()));
}

bool InputFile::try_skip_record() { return try_read_free(std::span<const In>()); }
void InputFile::skip_record() { read_free(std::span<const In>()); }

// ---- OutputFile ------------------------------------------------------------

OutputFile::OutputFile(std::string name) : name_(std::move(name)) {
    errno = 0;
    // Created if absent, never truncated on opening (no O_TRUNC).
    fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) fail("cannot open for writing: " + errno_text(errno));
}

OutputFile::~OutputFile() {
    try {
        // close can throw, and an exception leaving a destructor would end the process, so the
        // error is printed instead. It then has no effect on run_program's exit status; a body
        // that needs that calls close itself.
        close();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
    }
}

void OutputFile::fail(const std::string& detail) const { throw IoError(name_, detail); }

void OutputFile::flush() {
    std::size_t done = 0;
    // write may accept fewer bytes than it was given, so the loop goes on from where it stopped.
    // An interrupted call is repeated with nothing advanced.
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            // Drops what did reach the file, so a later flush, such as the one in the destructor,
            // does not write it twice. If 60 of 100 bytes went out, 40 stay buffered and bytes_
            // has grown by 60. errno is saved first because later calls may change it.
            buffer_.erase(0, done);
            fail("write error: " + errno_text(err));
        }
        done += static_cast<std::size_t>(n);
        bytes_ += static_cast<unsigned long long>(n);
    }
    buffer_.clear();
}

void OutputFile::write_record(std::string_view record) {
    if (fd_ < 0) throw std::logic_error("write to closed file " + name_);
    buffer_ += record;
    buffer_ += '\n';
    // Counts records accepted into the buffer, which may not have reached the file yet.
    ++records_;
    if (buffer_.size() >= kFlushSize) flush();
}

void OutputFile::write_fixed(const Layout& layout, std::span<const Out> items) {
    // The record is encoded in full first, so if encode_fixed throws, nothing of it enters the
    // buffer.
    write_record(encode_fixed(layout, items));
}
void OutputFile::write_fixed(const Layout& layout, std::initializer_list<Out> items) {
    write_record(encode_fixed(layout, items));
}
void OutputFile::write_fixed(std::string_view layout, std::initializer_list<Out> items) {
    write_record(encode_fixed(parse_layout(layout), items));
}
void OutputFile::write_free(std::span<const Out> items) { write_record(encode_free(items)); }
void OutputFile::write_free(std::initializer_list<Out> items) { write_record(encode_free(items)); }

void OutputFile::close() {
    // Makes a repeated close harmless, including the destructor's after an explicit one.
    if (fd_ < 0) return;
    const int fd = fd_;
    try {
        // Must come before the cut, which uses bytes_ as the new length. Writing began at offset
        // 0, so the two agree: three records of ten characters over an old file of 500 bytes leave
        // 33.
        flush();
        // The file ends after the last record written in this run; a run
        // that wrote nothing leaves the file as it was.
        if (records_ > 0 && ::ftruncate(fd, static_cast<off_t>(bytes_)) != 0) {
            fail("cannot set the end of file: " + errno_text(errno));
        }
    } catch (...) {
        // Marked closed before the error goes on, so the destructor does not repeat the attempt
        // during unwinding.
        fd_ = -1;
        ::close(fd);
        throw;
    }
    // Reset before the result is tested: when close fails and throws, the destructor must not
    // close the same number again, as it may by then belong to another file.
    fd_ = -1;
    if (::close(fd) != 0) fail("close error: " + errno_text(errno));
}

// ---- console -----------------------------------------------------------------

void console_write_record(std::string_view record) {
    // Results are not tested here; a failed write sets the error flag of stdout, which
    // finish_console reads at the end.
    std::fwrite(record.data(), 1, record.size(), stdout);
    std::fputc('\n', stdout);
}
void console_write_free(std::initializer_list<Out> items) { console_write_record(encode_free(items)); }
void console_write_free(std::span<const Out> items) { console_write_record(encode_free(items)); }
void console_write_fixed(std::string_view layout, std::initializer_list<Out> items) {
    console_write_record(encode_fixed(parse_layout(layout), items));
}

// ---- program run -----------------------------------------------------------

void stop() { throw StopRequest{}; }

namespace {

int report_io_error(const std::string& program, const IoError& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    std::fflush(stderr);
    return kIoErrorStatus;
}

// Flushes standard output and checks that everything written to it reached
// it: a full disk, a closed descriptor or /dev/full is a run-time I/O error,
// as for any output file.
int finish_console(const std::string& program) {
    // Lets errno describe this flush alone. If an earlier write failed and the flush succeeds,
    // only the stream's error flag tells of it, and with errno still 0 the detail reads "output
    // failed".
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return 0;
    const int err = errno;
    return report_io_error(
        program,
        IoError("standard output", "write error: " + (err != 0 ? errno_text(err) : "output failed")));
}

}  // namespace

int run_program(std::string_view program, const std::function<void()>& body) {
    // A string_view need not end in NUL, which the %s formats require, hence the copy.
    const std::string prog(program);
    try {
        body();
    } catch (const StopRequest&) {
        // normal end
    } catch (const IoError& e) {
        // Puts the console records ahead of the message when both streams go to one place. This
        // handler must stand before the one for std::exception, from which IoError derives.
        std::fflush(stdout);
        return report_io_error(prog, e);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: internal error: %s\n", prog.c_str(), e.what());
        std::fflush(stderr);
        return kInternalErrorStatus;
    }
    // Reached after a normal return and after stop(), so either can still end with kIoErrorStatus
    // if standard output failed.
    return finish_console(prog);
}

int run_program(std::string_view program, std::string_view usage, int argc, const char* const* argv,
                const std::function<void()>& body) {
    if (argc <= 1) return run_program(program, body);
    const std::string prog(program);
    const std::string_view first = argv[1];
    const bool help = first == "-h" || first == "--help";
    const bool version = first == "--version";
    // An option counts only when it stands alone; with more arguments control falls through to the
    // refusal below.
    if (argc == 2 && help) {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return finish_console(prog);
    }
    if (argc == 2 && version) {
        std::printf("%s %s\n", prog.c_str(), TOOLCHEST_VERSION);
        return finish_console(prog);
    }
    // "--help" or "--version" followed by more is refused for what follows.
    const char* unexpected = help || version ? argv[2] : argv[1];
    // argv[2] exists whenever it is chosen, because a lone option has already returned. Both
    // "--help x" and "x --help" name x.
    std::fprintf(stderr, "%s: unexpected argument '%s'\n", prog.c_str(), unexpected);
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    std::fflush(stderr);
    return kUsageStatus;
}

}  // namespace textrec
