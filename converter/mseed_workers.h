// Channel writers of a miniSEED archive run on worker threads, so that
// packing records (libmseed's Steim encoding costs more than decoding the
// packets) goes on beside the conversion.
//
// Each channel's samples are gathered into batches and handed to the
// workers; one worker at a time works on a channel, in the order the batches
// came, so every day file gets the same records as with a writer run in
// line.  The samples waiting for a worker are bounded: a channel that hands
// over more waits until the workers have caught up.  A failure shows at the
// channel's next add() or at finish().
#pragma once

#include "mseed_archive.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace pk {

class MseedWorkers {
public:
    // `threads` workers (0: every batch is written at once, in the caller's
    // thread); at most `max_waiting` samples wait for them.
    MseedWorkers(unsigned threads, size_t max_waiting);
    ~MseedWorkers();
    MseedWorkers(const MseedWorkers&) = delete;
    MseedWorkers& operator=(const MseedWorkers&) = delete;

    // Workers for this machine: one core is left to the conversion, at most
    // three are taken.
    static unsigned default_threads();

    class Channel;

private:
    struct Batch {
        std::vector<MseedTime> firsts;  // first sample time of each piece
        std::vector<size_t> ends;       // end of each piece in `samples`
        std::vector<int32_t> samples;
        std::vector<size_t> events;  // pieces before which another event begins
        bool finish = false;
        // Empties the batch, keeping its storage for the next one.
        void clear();
    };
    struct Strand {
        std::unique_ptr<MseedChannelWriter> writer;
        std::deque<Batch> waiting;
        bool scheduled = false;  // in ready_ or being worked on
        // Set by the worker whose batch failed; read by the channel's own
        // thread without the lock at every add().
        std::atomic<bool> failed = false;
        bool finished = false;
    };

    // Queues the batch for the strand (or runs it at once without workers)
    // and returns an empty batch to gather the next one in: one whose
    // storage an earlier batch used, when there is one, so that the samples
    // travel through the same few buffers all run long.
    Batch submit(Strand& strand, Batch batch);
    // Runs the batch on the strand's writer; false once the writer failed.
    static bool run(Strand& strand, const Batch& batch);
    void work();
    void wait_idle(Strand& strand);

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable space_free_;
    std::condition_variable batch_done_;
    std::deque<Strand*> ready_;
    std::vector<Batch> spare_;  // done batches, their storage kept
    size_t waiting_ = 0;        // samples in batches not yet done
    size_t queued_ = 0;         // batches no worker has taken yet
    unsigned idle_ = 0;         // workers asleep
    size_t max_waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// One channel of the archive, written by the workers.
class MseedWorkers::Channel {
public:
    Channel(MseedWorkers& workers, const MseedArchive& archive, const MseedCodes& codes, double rate,
            int reclen);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // As MseedChannelWriter::add; false when the writer has failed (then
    // error() and the others say why).
    bool add(MseedTime first, std::span<const int32_t> samples);
    // As MseedChannelWriter::next_event, in turn with the samples.
    void next_event() { batch_.events.push_back(batch_.firsts.size()); }
    // Hands over what is gathered, waits until the channel's records are
    // written and its day file closed.
    bool finish();

    const std::string& error() const { return strand_.writer->error(); }
    int err_no() const { return strand_.writer->err_no(); }
    const std::string& failed_path() const { return strand_.writer->failed_path(); }
    // As MseedChannelWriter::take_refusals (what the workers found so far).
    std::vector<MseedRefusal> take_refusals() { return strand_.writer->take_refusals(); }

private:
    bool failed();
    void hand_over(bool finish);

    MseedWorkers& workers_;
    Strand strand_;
    Batch batch_;
    size_t batch_size_;
};

}  // namespace pk
