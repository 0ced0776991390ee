// Samples of a channel kept back until its sample rate is settled: blocks
// (a first sample's time and the samples) in memory up to a bound, beyond it
// in an unnamed temporary file in a given folder (the output folder), so
// that a long event without a rate costs disk, not memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pk {

class SampleHold {
public:
    // Samples kept in memory before the hold goes to a file: 64 Ki (256 kB).
    static constexpr size_t MEMORY_SAMPLES = size_t{1} << 16;

    // `folder`: where the temporary file is made once more than
    // `memory_samples` samples are held.
    explicit SampleHold(std::string folder, size_t memory_samples = MEMORY_SAMPLES);
    ~SampleHold();
    SampleHold(const SampleHold&) = delete;
    SampleHold& operator=(const SampleHold&) = delete;

    // False when the temporary file cannot be made or written (error()
    // says which folder and why); what was held before stays.
    bool add(int64_t time, std::span<const int32_t> samples);
    // Every block in the order it came, handed to `take` (which stops the
    // replay by returning false); the hold is empty afterwards.  False when
    // `take` stopped it or the file could not be read back.
    bool replay(const std::function<bool(int64_t, std::span<const int32_t>)>& take);
    bool empty() const { return blocks_.empty() && !spilled_; }
    // True once the hold went to a file.
    bool spilled() const { return spilled_; }
    const std::string& error() const { return error_; }

private:
    struct Block {
        int64_t time;
        size_t count;
    };
    bool spill();
    bool put(const void* bytes, size_t n);
    void clear();

    std::string folder_;
    size_t memory_samples_;
    std::vector<Block> blocks_;  // in memory
    std::vector<int32_t> samples_;
    int fd_ = -1;  // the temporary file, once spilled
    bool spilled_ = false;
    std::string error_;
};

}  // namespace pk
