#include "mseed_day_file.h"

#include <libmseed.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pk {

namespace {

// Bytes read to find a record's length (blockette 1000 sits in them).
constexpr size_t PROBE_BYTES = 512;
// Largest record length SEED allows (2^16 by blockette 1000).
constexpr int LONGEST_RECORD = 1 << 16;
// Records whose samples are kept decoded at once (the ones a rerun or a
// neighbouring writer is being compared with).
constexpr size_t DECODED_RECORDS = 8;
// SEED sequence numbers: six digits at the start of a record, 1 to 999999.
constexpr int SEQUENCE_DIGITS = 6;
constexpr int64_t SEQUENCE_LIMIT = 999999;

void lock(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void unlock(int fd) { ::flock(fd, LOCK_UN); }

// Frees a record libmseed unpacked when it goes out of scope.
struct Unpacked {
    MSRecord* msr = nullptr;
    ~Unpacked() { msr_free(&msr); }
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
    const Turn turn(*file);
    if (!turn.ok()) {
        error = turn.error();
        return nullptr;
    }
    return file;
}

MseedDayFile::MseedDayFile(int fd, std::string path, MseedCodes codes, MseedTime period)
    : fd_(fd), path_(std::move(path)), codes_(std::move(codes)), period_(period) {}

MseedDayFile::~MseedDayFile() { ::close(fd_); }

MseedDayFile::Turn::Turn(MseedDayFile& file) : file_(file) {
    lock(file_.fd_);
    ok_ = file_.scan(file_.scanned_, error_);
}

MseedDayFile::Turn::~Turn() { unlock(file_.fd_); }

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
        if (!read_at(fd_, buf.data(), static_cast<size_t>(reclen), at) || !take(buf.data(), reclen, at, 0)) {
            error = "'" + path_ + "' holds a damaged miniSEED record at byte " + std::to_string(at) +
                    "; nothing is added to it";
            return false;
        }
        at += reclen;
    }
    scanned_ = at;
    return true;
}

bool MseedDayFile::take(const char* record, int reclen, off_t at, uint32_t mine) {
    Unpacked u;
    // libmseed only reads the record; its interface is not const.
    if (msr_unpack(const_cast<char*>(record), reclen, &u.msr, 0, 0) != MS_NOERROR) return false;
    const MSRecord* msr = u.msr;
    ++records_;
    if (msr->samplecnt <= 0 || codes_.net != msr->network || codes_.sta != msr->station ||
        codes_.loc != msr->location || codes_.chan != msr->channel)
        return true;
    const Held h{at, reclen, msr->starttime, msr_endtime(u.msr), msr->samprate, mine};
    add_span({h.first, h.last});
    const auto pos = std::upper_bound(held_.begin(), held_.end(), h.first,
                                      [](MseedTime t, const Held& x) { return t < x.first; });
    held_.insert(pos, h);
    longest_ = std::max(longest_, h.last - h.first);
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

bool MseedDayFile::free_between(MseedTime first, MseedTime last) const {
    const MseedTime half = period_ / 2;
    // The first span ending less than half a period before `first`.
    const auto it = std::lower_bound(spans_.begin(), spans_.end(), first,
                                     [half](const MseedSpan& s, MseedTime t) { return s.last + half <= t; });
    return it == spans_.end() || it->first - half >= last;
}

const std::vector<int32_t>* MseedDayFile::samples_of(const Held& h) {
    if (const auto it = decoded_.find(h.at); it != decoded_.end()) return &it->second;
    std::vector<char> buf(static_cast<size_t>(h.reclen));
    Unpacked u;
    if (!read_at(fd_, buf.data(), buf.size(), h.at) ||
        msr_unpack(buf.data(), h.reclen, &u.msr, 1, 0) != MS_NOERROR || u.msr->sampletype != 'i' ||
        u.msr->numsamples <= 0)
        return nullptr;
    if (decoded_.size() >= DECODED_RECORDS) decoded_.erase(decoded_.begin());
    const auto* first = static_cast<const int32_t*>(u.msr->datasamples);
    auto& kept = decoded_[h.at];
    kept.assign(first, first + u.msr->numsamples);
    return &kept;
}

bool MseedDayFile::holds_record(const char* record, int reclen, MseedTime first, uint32_t mine) const {
    auto it = std::lower_bound(held_.begin(), held_.end(), first,
                               [](const Held& h, MseedTime t) { return h.first < t; });
    std::vector<char> theirs;
    for (; it != held_.end() && it->first == first; ++it) {
        if (it->reclen != reclen || (mine != 0 && it->mine == mine)) continue;
        theirs.resize(static_cast<size_t>(reclen));
        if (read_at(fd_, theirs.data(), theirs.size(), it->at) &&
            std::memcmp(theirs.data() + SEQUENCE_DIGITS, record + SEQUENCE_DIGITS,
                        static_cast<size_t>(reclen - SEQUENCE_DIGITS)) == 0)
            return true;
    }
    return false;
}

MseedHeld MseedDayFile::held(MseedTime t, int32_t value, uint32_t mine) {
    const MseedTime half = period_ / 2;
    if (free_between(t, t)) return MseedHeld::nothing;
    // Records beginning less than half a period after t, back to the
    // longest record's time before it.
    auto it = std::upper_bound(held_.begin(), held_.end(), t,
                               [half](MseedTime v, const Held& x) { return v + half <= x.first; });
    bool covered = false;
    while (it != held_.begin()) {
        const Held& h = *--it;
        if (h.first + longest_ + half <= t) break;
        if (t >= h.last + half || (mine != 0 && h.mine == mine)) continue;
        covered = true;
        const std::vector<int32_t>* samples = samples_of(h);
        if (samples == nullptr || !(h.rate > 0.0)) continue;
        const auto k =
            std::clamp<int64_t>(std::llround(static_cast<long double>(t - h.first) * h.rate / MSEED_SECOND),
                                0, static_cast<int64_t>(samples->size()) - 1);
        if (std::llabs(mseed_sample_time(h.first, k, h.rate) - t) < half &&
            (*samples)[static_cast<size_t>(k)] == value)
            return MseedHeld::same;
    }
    return covered ? MseedHeld::other : MseedHeld::nothing;
}

bool MseedDayFile::append(std::vector<char>& records, int reclen, uint32_t mine, int& err_no) {
    const size_t whole = records.size() / static_cast<size_t>(reclen) * static_cast<size_t>(reclen);
    // Numbered on from the records the file holds (the numbers wrap after
    // 999999, as SEED's six digits do).
    int64_t number = records_;
    for (size_t at = 0; at < whole; at += static_cast<size_t>(reclen)) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%06d", static_cast<int>(number++ % SEQUENCE_LIMIT + 1));
        std::memcpy(records.data() + at, digits, SEQUENCE_DIGITS);
    }
    // All records in one write: the lock keeps other writers out, and a
    // write cut short (disk full) keeps the records it wrote whole.
    size_t done = 0;
    const off_t start = scanned_;
    const bool ok = write_whole(fd_, records.data(), whole, start, done, err_no);
    const size_t kept = done / static_cast<size_t>(reclen) * static_cast<size_t>(reclen);
    for (size_t at = 0; at < kept; at += static_cast<size_t>(reclen))
        take(records.data() + at, reclen, start + static_cast<off_t>(at), mine);
    scanned_ = start + static_cast<off_t>(kept);
    if (!ok) {
        // Only the bytes of a record cut short go: the file keeps its whole ones.
        while (::ftruncate(fd_, scanned_) != 0 && errno == EINTR) {
        }
        return false;
    }
    return true;
}

}  // namespace pk
