// Reduction of long traces to what a picture can show: the smallest and the
// largest sample of every pixel column, so that no spike is lost however many
// samples fall into one column; and running statistics with the warnings a
// quick look needs (flat or clipped channel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace look {

// Samples that fell into one pixel column.
struct ColumnRange {
    float lo = 0.0f, hi = 0.0f;  // smallest and largest sample
    float first = 0.0f;          // the column's first sample in time order
    float last = 0.0f;           // its last sample
    uint32_t count = 0;          // 0: no sample in this column
    bool joined = false;         // the first sample directly follows the last one of an earlier column
};

// The smallest and the largest of n samples, as a loop taking them one at
// a time with std::min and std::max finds them; finite is false when a
// sample is not a finite number (lo and hi are then meaningless).
struct Extremes {
    float lo = 0.0f, hi = 0.0f;
    bool finite = true;
};
Extremes extremes(const float* samples, size_t n);

// Columns of equal width in time: column c covers [t0 + c*width, t0 + (c+1)*width).
class ColumnReducer {
public:
    ColumnReducer(size_t columns, double t0, double seconds_per_column);

    // A contiguous run of samples: sample k (counted from index) lies at
    // start + k * delta.  Samples outside the columns and samples that are
    // not finite numbers are left out (a non-finite sample breaks the run).
    void add(double start, double delta, uint64_t index, const float* samples, size_t n);
    // The next add() does not continue the previous run (another file).
    void break_run() { prev_column_ = -1; }

    size_t column_of(double t) const;  // size() for times outside the columns
    const std::vector<ColumnRange>& columns() const { return cols_; }
    double t0() const { return t0_; }
    double seconds_per_column() const { return width_; }

    // Columns that the trace covers in time: every column that meets the
    // interval of a sample, with or without a sample of its own (a slow
    // trace drawn wide).  Every other column is a gap in the data.
    const std::vector<bool>& covered() const { return span_; }

private:
    void cover(double from, double to);  // columns meeting [from, to), in column units
    void add_one(float v, double at);    // one sample at column position at (edge slack added)

    std::vector<ColumnRange> cols_;
    std::vector<bool> span_;
    double t0_, width_;
    long prev_column_ = -1;
};

// Running statistics of one channel, and its warnings.
class TraceStats {
public:
    void add(const float* samples, size_t n);

    uint64_t count() const { return n_; }
    uint64_t non_finite() const { return bad_; }
    double min() const { return min_; }
    double max() const { return max_; }
    double mean() const { return n_ ? sum_ / double(n_) : 0.0; }
    double stddev() const;  // sample standard deviation (n - 1)
    double peak() const;    // largest absolute sample

    // Every sample equal: a dead channel.
    bool flat() const { return n_ > 1 && min_ == max_; }
    // The trace sits on its own extreme for several samples in a row, far from
    // its mean: the recorder hit its full scale.
    bool clipped() const;

    static constexpr uint32_t CLIP_RUN = 4;       // samples in a row at the extreme
    static constexpr double CLIP_MIN_SWING = 64;  // counts between mean and extreme

private:
    static constexpr size_t BLOCK = 512;  // samples checked against the extremes at once
    void add_each(const float* samples, size_t n);

    uint64_t n_ = 0, bad_ = 0;
    double sum_ = 0.0, sq_ = 0.0;
    double min_ = 0.0, max_ = 0.0;
    uint32_t run_min_ = 0, run_max_ = 0, best_min_ = 0, best_max_ = 0;
};

}  // namespace look
