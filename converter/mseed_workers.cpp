#include "mseed_workers.h"

#include <algorithm>

namespace pk {

namespace {

// A channel hands its samples over in batches of this many (or at finish):
// 64 kB, below the size the C library maps and unmaps for each allocation.
constexpr size_t BATCH_SAMPLES = 1 << 14;
constexpr unsigned MOST_THREADS = 3;
// A sleeping worker is woken once this many batches wait (or a channel
// finishes, or the conversion has to wait for them): waking a thread costs
// the conversion a system call, and a woken worker takes every batch there
// is before it sleeps again.
constexpr size_t WAKE_AT = 4;

}  // namespace

MseedWorkers::MseedWorkers(unsigned threads, size_t max_waiting) : max_waiting_(max_waiting) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

MseedWorkers::~MseedWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

unsigned MseedWorkers::default_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(MOST_THREADS, cores - 1);
}

bool MseedWorkers::run(Strand& strand, const Batch& batch) {
    size_t from = 0;
    auto event = batch.events.begin();
    for (size_t k = 0; k <= batch.firsts.size(); ++k) {
        for (; event != batch.events.end() && *event == k; ++event) strand.writer->next_event();
        if (k == batch.firsts.size()) break;
        const std::span<const int32_t> piece(batch.samples.data() + from, batch.ends[k] - from);
        if (!strand.writer->add(batch.firsts[k], piece)) return false;
        from = batch.ends[k];
    }
    return !batch.finish || strand.writer->finish();
}

void MseedWorkers::Batch::clear() {
    firsts.clear();
    ends.clear();
    samples.clear();
    events.clear();
    finish = false;
}

MseedWorkers::Batch MseedWorkers::submit(Strand& strand, Batch batch) {
    if (threads_.empty()) {
        if (!strand.failed && !run(strand, batch)) strand.failed = true;
        batch.clear();
        return batch;
    }
    std::unique_lock lock(mutex_);
    const auto room = [&] { return waiting_ == 0 || waiting_ + batch.samples.size() <= max_waiting_; };
    if (!room()) {
        work_ready_.notify_all();
        space_free_.wait(lock, room);
    }
    waiting_ += batch.samples.size();
    const bool finish = batch.finish;
    strand.waiting.push_back(std::move(batch));
    ++queued_;
    if (!strand.scheduled) {
        strand.scheduled = true;
        ready_.push_back(&strand);
    }
    if (idle_ > 0 && (finish || queued_ >= WAKE_AT)) work_ready_.notify_one();
    if (spare_.empty()) return Batch();
    Batch spare = std::move(spare_.back());
    spare_.pop_back();
    return spare;
}

void MseedWorkers::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!stopping_ && ready_.empty()) {
            ++idle_;
            work_ready_.wait(lock);
            --idle_;
        }
        if (ready_.empty()) return;
        Strand* strand = ready_.front();
        ready_.pop_front();
        Batch batch = std::move(strand->waiting.front());
        strand->waiting.pop_front();
        --queued_;
        lock.unlock();
        // Only this worker works on the strand until it is scheduled again.
        if (!strand->failed && !run(*strand, batch)) strand->failed = true;
        const size_t done = batch.samples.size();
        batch.clear();
        lock.lock();
        spare_.push_back(std::move(batch));
        waiting_ -= done;
        if (!strand->waiting.empty()) {
            ready_.push_back(strand);
        } else {
            strand->scheduled = false;
        }
        space_free_.notify_all();
        batch_done_.notify_all();
    }
}

void MseedWorkers::wait_idle(Strand& strand) {
    if (threads_.empty()) return;
    std::unique_lock lock(mutex_);
    if (!strand.scheduled) return;
    work_ready_.notify_all();
    batch_done_.wait(lock, [&] { return !strand.scheduled; });
}

MseedWorkers::Channel::Channel(MseedWorkers& workers, const MseedArchive& archive, const MseedCodes& codes,
                               double rate, int reclen)
    : workers_(workers), batch_size_(BATCH_SAMPLES) {
    strand_.writer = std::make_unique<MseedChannelWriter>(archive, codes, rate, reclen);
}

MseedWorkers::Channel::~Channel() { workers_.wait_idle(strand_); }

bool MseedWorkers::Channel::failed() { return strand_.failed; }

void MseedWorkers::Channel::hand_over(bool finish) {
    batch_.finish = finish;
    batch_ = workers_.submit(strand_, std::move(batch_));
    batch_.samples.reserve(batch_size_);
}

bool MseedWorkers::Channel::add(MseedTime first, std::span<const int32_t> samples) {
    if (failed()) {
        // What the writer saw last is final once the worker is done.
        workers_.wait_idle(strand_);
        return false;
    }
    if (samples.empty()) return true;
    batch_.firsts.push_back(first);
    batch_.samples.insert(batch_.samples.end(), samples.begin(), samples.end());
    batch_.ends.push_back(batch_.samples.size());
    if (batch_.samples.size() >= batch_size_) hand_over(false);
    return true;
}

bool MseedWorkers::Channel::finish() {
    if (strand_.finished) return !failed();
    strand_.finished = true;
    hand_over(true);
    workers_.wait_idle(strand_);
    return !failed();
}

}  // namespace pk
