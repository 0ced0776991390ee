// Text files of the batch programs and their run-time I/O errors
// (opening, output files that end after the last record, failure handling).
//
// A program's main is a short body run under run_program:
//
//     int main() {
//         return textrec::run_program("pickcards", [] {
//             textrec::OutputFile out("fases.dat");   // created, not truncated
//             textrec::InputFile in("elocate.dat");   // must exist
//             const auto layout = textrec::parse_layout("(A4,8X,A2,F6.3)");
//             std::string stid(4, ' '), year(2, ' ');
//             float secs = 0.0f;
//             while (in.try_read_fixed(layout, {stid, year, secs})) { ... }
//             out.write_fixed("(A4,F6.3)", {stid, secs});
//         });
//     }
//
// Every failure (missing input, conversion error, end of file where the
// program does not handle it, failure to create or write an output) throws
// IoError naming the file. run_program catches it: by then the destructors
// of the open OutputFiles have flushed what was written (so earlier records
// stay), it prints one line on standard error and returns exit status 2.
//
// Records: on reading a record ends at a line feed, which is not part of it;
// a last line without a line feed is still a record. DECISION (the record rules
// leave it open): one carriage return at the end of a record (the
// CR of a CR LF pair, or a lone CR ending the last line) is removed, so files
// edited on Windows read the same as Unix ones. Other characters, tabs and
// NULs included, are kept. On writing every record gets exactly one LF.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fields.h"
#include "fixed.h"
#include "free_read.h"
#include "free_write.h"
#include "items.h"
#include "layout.h"

namespace textrec {

// A run-time I/O error: stops the program (see run_program).
// what() is "run-time I/O error on file \"NAME\": DETAIL".
class IoError : public std::runtime_error {
public:
    IoError(std::string file, std::string detail);
    const std::string& file() const { return file_; }
    const std::string& detail() const { return detail_; }

private:
    std::string file_;
    std::string detail_;
};

// The most a program reads from one input file (16 MiB): the programs'
// files are a few hundred kilobytes at most, and a bound keeps their memory
// bounded (a record, or spectrafix's spectrum, is held whole) and makes an
// input that never ends (an endless FIFO) end the run.
inline constexpr unsigned long long kMaxInputBytes = 16ull << 20;

// An input text file ("open input").
//
// Reading more than kMaxInputBytes from it is a run-time I/O error, and so
// is opening what is neither a regular file nor a FIFO or pipe (a character
// or block device such as /dev/zero, a folder, a socket).
class InputFile : public RecordSource {
public:
    // Opens `name` positioned at its first record; IoError if it cannot be
    // opened (for instance when it does not exist) or is refused.
    explicit InputFile(std::string name);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& name() const { return name_; }
    // Number of records read so far (the last one read is this number).
    std::size_t record_number() const { return records_; }

    // The next record, or false at end of file. A read failure is IoError.
    bool next_record(std::string& record) override;

    // Fixed-column read of the next record. try_ returns false at end of
    // file (no record left, nothing stored); the plain form treats end of
    // file as a run-time I/O error. Conversion errors are IoError.
    [[nodiscard]] bool try_read_fixed(const Layout& layout, std::initializer_list<In> items);
    [[nodiscard]] bool try_read_fixed(const Layout& layout, std::span<const In> items);
    [[nodiscard]] bool try_read_fixed(std::string_view layout, std::initializer_list<In> items);
    void read_fixed(const Layout& layout, std::initializer_list<In> items);
    void read_fixed(const Layout& layout, std::span<const In> items);
    void read_fixed(std::string_view layout, std::initializer_list<In> items);

    // One free-format read (free_read.h). try_ returns false at end of file
    // (items filled before it keep their new values); the plain form treats
    // end of file as a run-time I/O error. Conversion errors are IoError.
    [[nodiscard]] bool try_read_free(std::initializer_list<In> items);
    [[nodiscard]] bool try_read_free(std::span<const In> items);
    void read_free(std::initializer_list<In> items);
    void read_free(std::span<const In> items);

    // Skip record: a free-format read with no items (consumes one record).
    [[nodiscard]] bool try_skip_record();
    void skip_record();

    // Closes the file (also done by the destructor). Reads after close are
    // a std::logic_error.
    void close();

private:
    [[noreturn]] void fail(const std::string& detail) const;
    [[noreturn]] void refuse(const char* kind) const;
    std::string name_;
    std::FILE* file_ = nullptr;
    std::size_t records_ = 0;
    unsigned long long bytes_ = 0;  // bytes read so far
};

// An output text file ("open output").
//
// Opening creates the file if absent and does not truncate an existing one.
// Records are written from the start of the file; at close the file is cut
// just after the last record written in the run, but only if at least one
// record was written: a run that writes nothing leaves an existing file
// unchanged (and a new one empty).
class OutputFile {
public:
    // IoError if the file cannot be opened or created.
    explicit OutputFile(std::string name);
    // Closes; errors at this point are reported on standard error (not
    // thrown) so that unwinding after another error keeps earlier records.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& name() const { return name_; }
    std::size_t records_written() const { return records_; }

    // One record: the text followed by exactly one line feed.
    void write_record(std::string_view record);

    // One fixed-column record (encode_fixed) / one free-format record
    // (encode_free).
    void write_fixed(const Layout& layout, std::initializer_list<Out> items);
    void write_fixed(const Layout& layout, std::span<const Out> items);
    void write_fixed(std::string_view layout, std::initializer_list<Out> items);
    void write_free(std::initializer_list<Out> items);
    void write_free(std::span<const Out> items);

    // Flushes, cuts the file after the last record written (if any was
    // written) and closes. IoError on failure. Writing after close is a
    // std::logic_error.
    void close();

private:
    void flush();
    [[noreturn]] void fail(const std::string& detail) const;
    std::string name_;
    int fd_ = -1;
    std::string buffer_;
    unsigned long long bytes_ = 0;  // bytes written in this run
    std::size_t records_ = 0;
};

// Console (standard output) records. Each call writes the record and a line
// feed to stdout (buffered; flushed by run_program before it returns).
void console_write_record(std::string_view record);
void console_write_free(std::initializer_list<Out> items);
void console_write_free(std::span<const Out> items);
void console_write_fixed(std::string_view layout, std::initializer_list<Out> items);

// "stop": ends the program with exit status 0 from anywhere inside the
// body of run_program (after the usual unwinding and closing of files).
[[noreturn]] void stop();

// Exit status of a run stopped by a run-time I/O error.
inline constexpr int kIoErrorStatus = 2;
// Exit status of a run stopped by any other exception (a program bug).
inline constexpr int kInternalErrorStatus = 3;

// Runs a batch program's body. Returns the process exit status:
//   0                     the body returned, or called stop(), and standard
//                         output took everything written to it;
//   kIoErrorStatus        an IoError escaped the body: standard output is
//                         flushed, then "PROGRAM: run-time I/O error on file
//                         \"NAME\": DETAIL" and a line feed go to standard
//                         error. Also when the body ended normally but the
//                         final flush of standard output failed (or an
//                         earlier console write did): NAME is then
//                         "standard output";
//   kInternalErrorStatus  any other exception: "PROGRAM: internal error:
//                         WHAT" on standard error.
// Output files opened in the body are closed by their destructors during
// unwinding, before the message is printed, so what they received stays.
int run_program(std::string_view program, const std::function<void()>& body);

// Exit status of a command line that a batch program does not accept.
inline constexpr int kUsageStatus = 2;

// The whole main of a batch program. The programs take no arguments:
//   none                 the body runs under run_program (above);
//   "-h" or "--help"     (alone) `usage` goes to standard output, status 0
//                        (kIoErrorStatus if standard output fails);
//   "--version"          (alone) "PROGRAM VERSION" and a line feed go to
//                        standard output (VERSION: the project version),
//                        status 0 (kIoErrorStatus if standard output fails);
//   anything else        "PROGRAM: unexpected argument 'ARG'", a line feed
//                        and `usage` go to standard error, kUsageStatus.
// With any argument the body does not run: no file is read, created or
// changed. `usage` ends with a line feed.
int run_program(std::string_view program, std::string_view usage, int argc, const char* const* argv,
                const std::function<void()>& body);

}  // namespace textrec
