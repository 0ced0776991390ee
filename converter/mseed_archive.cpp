/*
 * Sorts a channel's samples into day files, packing them as miniSEED on the way. Samples handed to
 * add() gather in pending_, pack() turns them into records in records_ with their samples
 * alongside in packed_, and write_records() compares those with the day file and appends what it
 * lacks. A time jump, midnight and finish() each flush this chain before the file is let go,
 * because packed records belong to the file open at that moment. A failure stops the writer for
 * good, while a clash only shuts it out of the current day file.
 */
#include "mseed_archive.h"

#include <libmseed.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace pk {

namespace {

// Packed records are written once this many have gathered (and at the end
// of every run of samples).
constexpr size_t RECORDS_PER_WRITE = 16;
// Samples are packed once this many of the widest records' worth have
// gathered: libmseed then makes several records per call.
constexpr size_t PACK_AT = 2;

// A folder descriptor closed when it goes out of scope.
class Folder {
public:
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Opens the folder `name` in `parent`, creating it when absent; a link in
// its place is refused.
int enter(int parent, const std::string& name) {
    // An existing entry of any kind passes here; the open below then decides whether it is a real
    // folder.
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

MseedTime day_start(MseedTime t) {
    MseedTime day = t / MSEED_DAY;
    // Division truncates towards zero, so times before 1970 need a step down: t = -1 gives 0 with
    // remainder -1, and the day becomes -1, not 0.
    if (t % MSEED_DAY < 0) --day;
    return day * MSEED_DAY;
}

void year_and_day(MseedTime t, int& year, int& day_of_year) {
    BTime bt{};
    ms_hptime2btime(t, &bt);
    year = bt.year;
    day_of_year = bt.day;
}

}  // namespace

std::string sds_folder(const MseedCodes& codes, int year) {
    return std::to_string(year) + "/" + codes.net + "/" + codes.sta + "/" + codes.chan + ".D";
}

std::string sds_file_name(const MseedCodes& codes, int year, int day_of_year) {
    char tail[16];
    // Day 7 of 2024 gives ".2024.007".
    std::snprintf(tail, sizeof tail, ".%04d.%03d", year, day_of_year);
    return codes.net + "." + codes.sta + "." + codes.loc + "." + codes.chan + ".D" + tail;
}

std::unique_ptr<MseedArchive> MseedArchive::open(const std::string& root, std::string& error) {
    if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot create the archive folder '" + root + "': " + std::strerror(errno);
        return nullptr;
    }
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the archive folder '" + root + "': " + std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<MseedArchive>(new MseedArchive(fd, root));
}

MseedArchive::~MseedArchive() { ::close(fd_); }

std::unique_ptr<MseedDayFile> MseedArchive::day_file(const MseedCodes& codes, MseedTime t, MseedTime period,
                                                     std::string& error) const {
    int year = 0;
    int day_of_year = 0;
    year_and_day(t, year, day_of_year);
    const std::string folder = sds_folder(codes, year);
    const std::string parts[] = {std::to_string(year), codes.net, codes.sta, codes.chan + ".D"};
    std::string path = root_;
    std::unique_ptr<Folder> at;
    for (const std::string& part : parts) {
        path += "/" + part;
        // Each folder is opened relative to the descriptor of the one before, so a path component
        // swapped meanwhile cannot redirect the walk.
        auto inner = std::make_unique<Folder>(enter(at ? at->fd() : fd_, part));
        if (inner->fd() < 0) {
            error = "cannot create the archive folder '" + path + "': " + std::strerror(errno);
            return nullptr;
        }
        // Closes the parent folder, which had to stay open until its child was.
        at = std::move(inner);
    }
    const std::string name = sds_file_name(codes, year, day_of_year);
    return MseedDayFile::open(at->fd(), name, path + "/" + name, codes, period, error);
}

MseedChannelWriter::MseedChannelWriter(const MseedArchive& archive, const MseedCodes& codes, double rate,
                                       int reclen)
    : archive_(archive),
      codes_(codes),
      rate_(rate),
      period_(std::llround(MSEED_SECOND / rate)),
      packer_(codes, rate, reclen) {}

MseedChannelWriter::~MseedChannelWriter() = default;

// Returns false so that callers can pass it straight on. failed_ is never reset, and the path is
// copied now because file_ may be closed later; it stays empty when no day file is open.
bool MseedChannelWriter::fail(const std::string& why, int err_no) {
    failed_ = true;
    error_ = why;
    err_no_ = err_no;
    failed_path_ = file_ ? file_->path() : std::string();
    return false;
}

// Needs an open file_. Ending the run and dropping pending_ keeps samples of the refused day from
// being packed later; the mutex guards only the list, which another thread may be emptying.
void MseedChannelWriter::refuse(MseedTime at) {
    refused_ = true;
    in_run_ = false;
    pending_.clear();
    std::lock_guard lock(refusals_mutex_);
    refusals_.push_back({file_->path(), at});
}

std::vector<MseedRefusal> MseedChannelWriter::take_refusals() {
    std::lock_guard lock(refusals_mutex_);
    return std::exchange(refusals_, {});
}

// The ceiling is an estimate that the two loops correct against mseed_sample_time(), whose times
// decide. At 100 Hz with t 25 ms after first, 2.5 rounds up to 3, the sample at 30 ms. The result
// can lie beyond the chunk's end, so the caller must limit it.
int64_t MseedChannelWriter::first_index_at(MseedTime first, MseedTime t) const {
    if (t <= first) return 0;
    auto k = static_cast<int64_t>(std::ceil(static_cast<long double>(t - first) * rate_ / MSEED_SECOND));
    while (k > 0 && mseed_sample_time(first, k - 1, rate_) >= t) --k;
    while (mseed_sample_time(first, k, rate_) < t) ++k;
    return k;
}

bool MseedChannelWriter::add(MseedTime first, std::span<const int32_t> samples) {
    if (failed_) return false;
    const MseedTime half = period_ / 2;
    const auto n = static_cast<int64_t>(samples.size());
    int64_t i = 0;
    while (i < n) {
        const MseedTime t = mseed_sample_time(first, i, rate_);
        // The expected time is counted from the run's first sample, so small drifts add up until
        // they pass the limit. At 100 Hz a chunk 4 ms off its expected time continues the run, and
        // one 6 ms off ends it.
        if (in_run_ && std::llabs(t - mseed_sample_time(run_first_, run_count_, rate_)) > half && !end_run())
            return false;
        const MseedTime day = day_start(t);
        if (day != day_ || !file_) {
            // The old day's samples must be written while file_ still refers to that day's file.
            if (in_run_ && !end_run()) return false;
            if (!write_records()) return false;
            file_.reset();
            std::string why;
            file_ = archive_.day_file(codes_, t, period_, why);
            if (!file_) return fail(why, 0);
            day_ = day;
            refused_ = false;
        }
        // Cuts the chunk at midnight: at 100 Hz, a chunk starting 5 s before it puts samples 0 to
        // 499 in the old day, and sample 500, at midnight itself, opens the new one. Taking at
        // least one sample guarantees that the loop advances.
        const int64_t stop = std::max(i + 1, std::min(n, first_index_at(first, day + MSEED_DAY)));
        if (refused_) {
            // The day file holds other samples of this name: nothing more
            // of this writer goes into it.
            i = stop;
            continue;
        }
        if (!in_run_) start_run(t);
        pending_.insert(pending_.end(), samples.begin() + i, samples.begin() + stop);
        run_count_ += stop - i;
        i = stop;
        if (pending_.size() >= PACK_AT * mseed_record_capacity(MseedEncoding::steim2, packer_.reclen()) &&
            !pack(false))
            return false;
        if (records_.size() >= RECORDS_PER_WRITE * static_cast<size_t>(packer_.reclen()) && !write_records())
            return false;
    }
    return true;
}

bool MseedChannelWriter::start_run(MseedTime first) {
    in_run_ = true;
    // Fixed for the whole run: a next_event() while it continues does not change the tag its
    // records are appended with.
    run_event_ = event_;
    run_first_ = first;
    run_count_ = 0;
    run_packed_ = 0;
    pending_.clear();
    before_.reset();
    return true;
}

// Without flush the packer may leave a remainder, which stays in pending_ for the next call.
// run_packed_ tells it how far into the run pending_ begins.
bool MseedChannelWriter::pack(bool flush) {
    size_t packed = 0;
    if (!packer_.pack(run_first_, run_packed_, pending_, before_, flush, sequence_, records_, packed))
        return fail(packer_.error(), 0);
    if (packed > 0) {
        // Must be read before the erase below. Steim encoding stores differences, so the next call
        // is given the sample preceding its first.
        before_ = pending_[packed - 1];
        // Kept in step with records_: records_to_add() finds each record's samples here by
        // counting.
        packed_.insert(packed_.end(), pending_.begin(),
                       pending_.begin() + static_cast<std::ptrdiff_t>(packed));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(packed));
        run_packed_ += static_cast<int64_t>(packed);
    }
    return true;
}

// True does not mean the samples were stored: the write may have ended in a refusal, so add()
// looks at refused_ afterwards.
bool MseedChannelWriter::end_run() {
    in_run_ = false;
    if (!pack(true)) return false;
    pending_.clear();
    return write_records();
}

// Called only once a record is known to have no clash, so an entry other than nothing means same.
// With same, nothing, nothing, same, nothing, samples 1 to 2 and sample 4 become separate records.
bool MseedChannelWriter::add_missing(MseedTime first, std::span<const int32_t> samples,
                                     const std::vector<MseedHeld>& held, std::vector<char>& out) {
    size_t k = 0;
    while (k < samples.size()) {
        if (held[k] != MseedHeld::nothing) {
            ++k;
            continue;
        }
        size_t end = k;
        while (end < samples.size() && held[end] == MseedHeld::nothing) ++end;
        size_t packed = 0;
        // Starts at index 0 with no preceding sample and flushes, so the stretch does not depend
        // on the run's state. The result goes to out directly, leaving records_ and packed_
        // matched.
        if (!packer_.pack(mseed_sample_time(first, static_cast<int64_t>(k), rate_), 0,
                          samples.subspan(k, end - k), std::nullopt, true, sequence_, out, packed))
            return fail(packer_.error(), 0);
        k = end;
    }
    return true;
}

bool MseedChannelWriter::records_to_add(std::vector<char>& out, MseedTime& clash) {
    const size_t reclen = static_cast<size_t>(packer_.reclen());
    size_t from = 0;  // the record's first sample in packed_
    std::vector<MseedHeld> held;
    for (size_t at = 0; at + reclen <= records_.size(); at += reclen) {
        MSRecord* msr = nullptr;
        // Only the header is decoded; the sample values come from packed_.
        if (msr_unpack(records_.data() + at, static_cast<int>(reclen), &msr, 0, 0) != MS_NOERROR) {
            msr_free(&msr);
            return fail("libmseed cannot read a record it packed", 0);
        }
        const MseedTime first = msr->starttime;
        const auto count = static_cast<size_t>(msr->samplecnt);
        msr_free(&msr);
        const std::span<const int32_t> samples(packed_.data() + from, count);
        from += count;
        const MseedTime last = mseed_sample_time(first, static_cast<int64_t>(count) - 1, rate_);
        // The cheapest test comes first: a record in free time needs no look at the file's
        // samples.
        if (file_->free_between(first, last)) {
            out.insert(out.end(), records_.begin() + static_cast<std::ptrdiff_t>(at),
                       records_.begin() + static_cast<std::ptrdiff_t>(at + reclen));
            continue;
        }
        // A rerun's record is found whole, without comparing sample by sample.
        if (file_->holds_record(records_.data() + at, static_cast<int>(reclen), first, event_)) continue;
        held.assign(count, MseedHeld::nothing);
        bool all_there = true;
        for (size_t k = 0; k < count; ++k) {
            const MseedTime t = mseed_sample_time(first, static_cast<int64_t>(k), rate_);
            held[k] = file_->held(t, samples[k], event_);
            if (held[k] == MseedHeld::other) {
                clash = t;
                // Earlier records stay in out, but this one adds nothing, not even its samples
                // before the clash.
                return false;
            }
            all_there = all_there && held[k] == MseedHeld::same;
        }
        if (!all_there && !add_missing(first, samples, held, out)) return false;
    }
    return true;
}

bool MseedChannelWriter::write_records() {
    if (records_.empty() || !file_) return true;
    // Held until the function returns, so no other writer that takes the lock can add records
    // between the comparison and the append.
    const MseedDayFile::Turn turn(*file_);
    if (!turn.ok()) return fail(turn.error(), 0);
    std::vector<char> out;
    MseedTime clash = 0;
    const bool clean = records_to_add(out, clash);
    // A false from records_to_add() means either a clash or a failure; failed_ tells them apart.
    if (failed_) return false;
    records_.clear();
    packed_.clear();
    // What comes before a clash goes in; nothing after it.
    int err_no = 0;
    if (!out.empty() && !file_->append(out, packer_.reclen(), run_event_, err_no))
        return fail("cannot write '" + file_->path() + "': " + std::strerror(err_no), err_no);
    // A clash is not a failure: true is returned and the writer can go on with another day.
    if (!clean) refuse(clash);
    return true;
}

// The writer can be used again afterwards: the next add() opens its day file anew and clears
// refused_, so a day refused before is tried once more.
bool MseedChannelWriter::finish() {
    if (failed_) return false;
    if (in_run_ && !end_run()) return false;
    if (!write_records()) return false;
    file_.reset();
    day_ = -1;
    return true;
}

}  // namespace pk
