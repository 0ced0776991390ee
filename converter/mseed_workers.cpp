#include "mseed_workers.h"

#include <algorithm>

namespace pk {

namespace {

// A channel hands its samples over in batches of this many (or at finish):
// 64 kB, below the size the C library maps and unmaps for each allocation.
constexpr size_t BATCH_SAMPLES = 1 << 14;
constexpr unsigned MOST_THREADS = 3;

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
    for (size_t k = 0; k < batch.firsts.size(); ++k) {
        const std::span<const int32_t> piece(batch.samples.data() + from, batch.ends[k] - from);
        if (!strand.writer->add(batch.firsts[k], piece)) return false;
        from = batch.ends[k];
    }
    return !batch.finish || strand.writer->finish();
}

void MseedWorkers::submit(Strand& strand, Batch batch) {
    if (threads_.empty()) {
        strand.failed = strand.failed || !run(strand, batch);
        return;
    }
    std::unique_lock lock(mutex_);
    space_free_.wait(lock, [&] { return waiting_ == 0 || waiting_ + batch.samples.size() <= max_waiting_; });
    waiting_ += batch.samples.size();
    strand.waiting.push_back(std::move(batch));
    if (!strand.scheduled) {
        strand.scheduled = true;
        ready_.push_back(&strand);
        work_ready_.notify_one();
    }
}

void MseedWorkers::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [&] { return stopping_ || !ready_.empty(); });
        if (ready_.empty()) return;
        Strand* strand = ready_.front();
        ready_.pop_front();
        Batch batch = std::move(strand->waiting.front());
        strand->waiting.pop_front();
        const bool failed = strand->failed;
        lock.unlock();
        // Only this worker works on the strand until it is scheduled again.
        const bool ok = !failed && run(*strand, batch);
        lock.lock();
        strand->failed = strand->failed || !ok;
        waiting_ -= batch.samples.size();
        if (!strand->waiting.empty()) {
            ready_.push_back(strand);
            work_ready_.notify_one();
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
    batch_done_.wait(lock, [&] { return !strand.scheduled; });
}

MseedWorkers::Channel::Channel(MseedWorkers& workers, const MseedArchive& archive, const MseedCodes& codes,
                               double rate, int reclen)
    : workers_(workers), batch_size_(BATCH_SAMPLES) {
    strand_.writer = std::make_unique<MseedChannelWriter>(archive, codes, rate, reclen);
}

MseedWorkers::Channel::~Channel() { workers_.wait_idle(strand_); }

bool MseedWorkers::Channel::failed() {
    if (workers_.threads_.empty()) return strand_.failed;
    std::lock_guard lock(workers_.mutex_);
    return strand_.failed;
}

void MseedWorkers::Channel::hand_over(bool finish) {
    batch_.finish = finish;
    workers_.submit(strand_, std::move(batch_));
    batch_ = Batch();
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
