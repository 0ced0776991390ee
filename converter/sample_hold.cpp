/*
 * Keeps blocks of samples in arrival order until they are replayed, in two vectors at first and in
 * one temporary file after the memory bound would be passed. The move happens at most once per
 * filling: spill writes out what the vectors hold, and later blocks are appended straight to the
 * file. Replay reads from whichever place is in use and then clears the hold, so it can be filled
 * again. Writing and replaying share one file offset, so the callback given to replay must not add
 * to the same hold.
 */
#include "sample_hold.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pk {

namespace {

// Opens an unnamed file in `folder`: O_TMPFILE where the file system has it,
// else a named one removed at once.
int temporary_file(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only the errors that can mean the file system or kernel lacks O_TMPFILE lead to the named
    // file; others, such as a missing permission, go back as -1 with errno still set for the
    // message in spill.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + ".pk_hold.XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    // The open descriptor keeps the data reachable without a name, and the space is given back
    // once clear closes it.
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

// A read may deliver fewer bytes than asked, hence the loop. End of file also gives false, which
// is how replay notices that no block follows.
bool read_whole(int fd, void* buf, size_t n) {
    auto* at = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t got = ::read(fd, at, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

SampleHold::SampleHold(std::string folder, size_t memory_samples)
    : folder_(std::move(folder)), memory_samples_(memory_samples) {}

SampleHold::~SampleHold() { clear(); }

void SampleHold::clear() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    spilled_ = false;
    blocks_.clear();
    samples_.clear();
    samples_.shrink_to_fit();
}

bool SampleHold::put(const void* bytes, size_t n) {
    const auto* at = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t done = ::write(fd_, at, n);
        if (done < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so the message then uses ENOSPC.
        if (done <= 0) {
            error_ = "cannot write a temporary file in '" + folder_ +
                     "': " + std::strerror(done < 0 ? errno : ENOSPC);
            return false;
        }
        at += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// The file holds each block as its time, its count and its samples, in the
// machine's byte order (it lives only as long as the run).
bool SampleHold::spill() {
    fd_ = temporary_file(folder_);
    if (fd_ < 0) {
        error_ = "cannot make a temporary file in '" + folder_ + "': " + std::strerror(errno);
        return false;
    }
    spilled_ = true;
    size_t from = 0;
    for (const Block& b : blocks_) {
        if (!put(&b.time, sizeof b.time) || !put(&b.count, sizeof b.count) ||
            !put(samples_.data() + from, b.count * sizeof(int32_t)))
            return false;
        from += b.count;
    }
    blocks_.clear();
    samples_.clear();
    samples_.shrink_to_fit();
    return true;
}

bool SampleHold::add(int64_t time, std::span<const int32_t> samples) {
    // The new block counts towards the bound: with 65536 allowed and 65000 held, 600 more make
    // 65600 and cause the spill, while 536 more still fit.
    if (!spilled_ && samples_.size() + samples.size() > memory_samples_ && !spill()) return false;
    if (spilled_) {
        const size_t count = samples.size();
        return put(&time, sizeof time) && put(&count, sizeof count) &&
               put(samples.data(), count * sizeof(int32_t));
    }
    blocks_.push_back({time, samples.size()});
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    return true;
}

bool SampleHold::replay(const std::function<bool(int64_t, std::span<const int32_t>)>& take) {
    bool ok = true;
    if (spilled_) {
        std::vector<int32_t> buf;
        bool read = ::lseek(fd_, 0, SEEK_SET) == 0;
        Block b{};
        // The file ends where the next block's time would begin.
        while (read && read_whole(fd_, &b.time, sizeof b.time)) {
            read = read_whole(fd_, &b.count, sizeof b.count);
            if (read) buf.resize(b.count);
            read = read && read_whole(fd_, buf.data(), b.count * sizeof(int32_t));
            if (read && !take(b.time, buf)) {
                ok = false;
                break;
            }
        }
        if (!read) {
            ok = false;
            error_ = "cannot read back a temporary file in '" + folder_ + "'";
        }
    } else {
        size_t from = 0;
        for (const Block& b : blocks_) {
            if (!(ok = take(b.time, std::span<const int32_t>(samples_.data() + from, b.count)))) break;
            from += b.count;
        }
    }
    // Runs after a stopped or failed replay too, so the remaining blocks are dropped; error_ is
    // left for the caller to read.
    clear();
    return ok;
}

}  // namespace pk
