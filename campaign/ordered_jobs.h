// Jobs run on a pool of threads, their results taken in job order: the
// calling thread hands each result on as soon as that job and every job
// before it are done, so that what it prints and stores comes out exactly
// as in a run on one thread, whatever the number of threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace look {

// The number of threads "all cores" means: at least one.
inline size_t all_cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

// Runs work(0) .. work(count - 1) on up to threads threads (threads <= 1:
// one after the other on the calling thread) and calls take(i, result) on
// the calling thread for i = 0, 1, ... in order.  An exception thrown by a
// job is thrown again from here when its turn comes, after the workers
// have stopped.
template <class Result>
void run_in_order(size_t count, size_t threads, const std::function<Result(size_t)>& work,
                  const std::function<void(size_t, Result&)>& take) {
    if (threads <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) {
            Result r = work(i);
            take(i, r);
        }
        return;
    }
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Slot> slots(count);
    std::mutex m;
    std::condition_variable ready;
    size_t next = 0;
    bool stop = false;  // a job failed: the others are not started
    auto worker = [&] {
        for (;;) {
            size_t i;
            {
                std::lock_guard lock(m);
                if (stop || next == count) return;
                i = next++;
            }
            std::optional<Result> r;
            std::exception_ptr error;
            try {
                r.emplace(work(i));
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(m);
                slots[i].result = std::move(r);
                slots[i].error = error;
                slots[i].done = true;
                if (error) stop = true;
            }
            ready.notify_all();
        }
    };
    std::exception_ptr failed;
    {
        std::vector<std::jthread> pool;
        for (size_t t = 0; t < std::min(threads, count); ++t) pool.emplace_back(worker);
        for (size_t i = 0; i < count && !failed; ++i) {
            std::unique_lock lock(m);
            ready.wait(lock, [&] { return slots[i].done || (stop && next <= i); });
            if (!slots[i].done) break;  // never started: an earlier job failed
            if (slots[i].error) {
                failed = slots[i].error;
                break;
            }
            Result r = std::move(*slots[i].result);
            slots[i].result.reset();
            lock.unlock();
            take(i, r);
        }
        std::lock_guard lock(m);
        stop = true;
    }  // the workers are joined here
    if (failed) std::rethrow_exception(failed);
}

}  // namespace look
