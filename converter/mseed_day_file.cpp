#include "mseed_day_file.h"

#include <libmseed.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pk {

namespace {

// Bytes read to find a record's length (blockette 1000 sits in them).
constexpr size_t PROBE_BYTES = 512;
// Largest record length SEED allows (2^16 by blockette 1000).
constexpr int LONGEST_RECORD = 1 << 16;

// Holds the file's lock for a scope.
class Lock {
public:
    explicit Lock(int fd) : fd_(fd) {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~Lock() { ::flock(fd_, LOCK_UN); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int fd_;
};

bool read_at(int fd, char* buf, size_t n, off_t at) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, buf + done, n - done, at + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Writes n bytes at the file's end position `at`; `done` counts the bytes
// written, also when a write fails part of the way.
bool write_whole(int fd, const char* buf, size_t n, off_t at, size_t& done, int& err_no) {
    done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(fd, buf + done, n - done, at + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            err_no = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

std::unique_ptr<MseedDayFile> MseedDayFile::open(int dir_fd, const std::string& name, const std::string& path,
                                                 const MseedCodes& codes, MseedTime period,
                                                 std::string& error) {
    const int fd =
        ::openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<MseedDayFile> file(new MseedDayFile(fd, path, codes, period));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "'" + path + "' is not a regular file";
        return nullptr;
    }
    // Opened without blocking so that a FIFO put in its place cannot stall
    // the run; reads and writes of a regular file block as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Lock lock(fd);
    if (!file->scan(0, error)) return nullptr;
    return file;
}

MseedDayFile::MseedDayFile(int fd, std::string path, MseedCodes codes, MseedTime period)
    : fd_(fd), path_(std::move(path)), codes_(std::move(codes)), period_(period) {}

MseedDayFile::~MseedDayFile() { ::close(fd_); }

bool MseedDayFile::scan(off_t from, std::string& error) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error = "cannot read '" + path_ + "': " + std::strerror(errno);
        return false;
    }
    std::vector<char> buf(PROBE_BYTES);
    off_t at = from;
    while (at < st.st_size) {
        const size_t left = static_cast<size_t>(st.st_size - at);
        const size_t probe = std::min(left, PROBE_BYTES);
        buf.resize(std::max(buf.size(), probe));
        int reclen =
            read_at(fd_, buf.data(), probe, at) ? ms_detect(buf.data(), static_cast<int>(probe)) : -1;
        if (reclen == 0 && left > probe) {
            // Blockette 1000 lies further on: look at up to a whole record.
            const size_t more = std::min(left, static_cast<size_t>(LONGEST_RECORD));
            buf.resize(more);
            reclen = read_at(fd_, buf.data(), more, at) ? ms_detect(buf.data(), static_cast<int>(more)) : -1;
        }
        if (reclen <= 0 || static_cast<size_t>(reclen) > left) {
            error = "'" + path_ + "' does not end in a whole miniSEED record (at byte " + std::to_string(at) +
                    "); nothing is added to it";
            return false;
        }
        buf.resize(std::max(buf.size(), static_cast<size_t>(reclen)));
        MSRecord* msr = nullptr;
        if (!read_at(fd_, buf.data(), static_cast<size_t>(reclen), at) ||
            msr_unpack(buf.data(), reclen, &msr, 0, 0) != MS_NOERROR) {
            msr_free(&msr);
            error = "'" + path_ + "' holds a damaged miniSEED record at byte " + std::to_string(at) +
                    "; nothing is added to it";
            return false;
        }
        if (msr->samplecnt > 0 && codes_.net == msr->network && codes_.sta == msr->station &&
            codes_.loc == msr->location && codes_.chan == msr->channel)
            add_span({msr->starttime, msr_endtime(msr)});
        msr_free(&msr);
        ++records_;
        at += reclen;
    }
    scanned_ = at;
    return true;
}

void MseedDayFile::add_span(MseedSpan span) {
    const MseedTime join = period_ + period_ / 2;
    auto at = std::upper_bound(spans_.begin(), spans_.end(), span.first,
                               [](MseedTime t, const MseedSpan& s) { return t < s.first; });
    // Join with the span before, then swallow the ones it now reaches.
    if (at != spans_.begin() && span.first - std::prev(at)->last < join) {
        --at;
        at->last = std::max(at->last, span.last);
    } else {
        at = spans_.insert(at, span);
    }
    auto next = std::next(at);
    while (next != spans_.end() && next->first - at->last < join) {
        at->last = std::max(at->last, next->last);
        next = spans_.erase(next);
    }
}

bool MseedDayFile::covered(MseedTime t, MseedTime& until) const {
    const MseedTime half = period_ / 2;
    // The last span beginning less than half a period after t.
    auto it = std::upper_bound(spans_.begin(), spans_.end(), t,
                               [half](MseedTime v, const MseedSpan& s) { return v + half <= s.first; });
    if (it == spans_.begin()) return false;
    --it;
    if (t >= it->last + half) return false;
    until = it->last;
    return true;
}

std::optional<MseedTime> MseedDayFile::next_span_after(MseedTime t) const {
    const auto it = std::upper_bound(spans_.begin(), spans_.end(), t,
                                     [](MseedTime v, const MseedSpan& s) { return v < s.first; });
    if (it == spans_.end()) return std::nullopt;
    return it->first;
}

bool MseedDayFile::append(const std::vector<char>& records, int reclen, int& err_no) {
    Lock lock(fd_);
    std::string ignored;
    // Records another run added since: their spans count from now on.
    if (!scan(scanned_, ignored)) {
        err_no = EIO;
        return false;
    }
    // All records in one write: the lock keeps other writers out, and a
    // write cut short (disk full) keeps the records it wrote whole.
    const size_t whole = records.size() / static_cast<size_t>(reclen) * static_cast<size_t>(reclen);
    size_t done = 0;
    const bool ok = write_whole(fd_, records.data(), whole, scanned_, done, err_no);
    const size_t kept = done / static_cast<size_t>(reclen);
    scanned_ += static_cast<off_t>(kept * static_cast<size_t>(reclen));
    records_ += static_cast<int64_t>(kept);
    if (!ok) {
        // Only the bytes of a record cut short go: the file keeps its whole ones.
        while (::ftruncate(fd_, scanned_) != 0 && errno == EINTR) {
        }
        return false;
    }
    return true;
}

}  // namespace pk
