#include "trace_reduce.h"

#include <algorithm>
#include <cmath>

namespace look {

namespace {
// Sample times are sums of single-precision intervals: a sample due on a
// column edge may come out a hair before it.  Positions are moved on by this
// fraction of a column before they are cut to whole columns.
constexpr double EDGE = 1e-4;
}  // namespace

ColumnReducer::ColumnReducer(size_t columns, double t0, double seconds_per_column)
    : cols_(columns),
      span_(columns, false),
      t0_(t0),
      width_(seconds_per_column > 0.0 ? seconds_per_column : 1.0) {}

size_t ColumnReducer::column_of(double t) const {
    const double c = std::floor((t - t0_) / width_ + EDGE);
    if (!(c >= 0.0) || c >= double(cols_.size())) return cols_.size();
    return size_t(c);
}

void ColumnReducer::add(double start, double delta, uint64_t index, const float* samples, size_t n) {
    // The column of sample k is found from its offset to the first column
    // edge; one multiplication per sample keeps long traces cheap.
    const double offset = (start - t0_) / width_;
    const double step = delta / width_;
    const double limit = double(cols_.size());
    if (n > 0) cover(offset + double(index) * step, offset + double(index + n) * step);
    for (size_t k = 0; k < n; ++k) {
        const float v = samples[k];
        const double pos = offset + double(index + k) * step;
        if (!std::isfinite(v) || !(pos + EDGE >= 0.0) || pos + EDGE >= limit) {
            prev_column_ = -1;
            continue;
        }
        const long c = long(pos + EDGE);
        ColumnRange& col = cols_[size_t(c)];
        if (col.count == 0) {
            col.lo = col.hi = col.first = v;
            col.joined = prev_column_ >= 0 && prev_column_ < c;
        } else {
            col.lo = std::min(col.lo, v);
            col.hi = std::max(col.hi, v);
        }
        col.last = v;
        ++col.count;
        prev_column_ = c;
    }
}

void ColumnReducer::cover(double from, double to) {
    const double limit = double(cols_.size());
    const double a = std::max(0.0, std::floor(from + EDGE)), b = std::min(limit, std::ceil(to - EDGE));
    for (double c = a; c < b; c += 1.0) span_[size_t(c)] = true;
}

void TraceStats::add(const float* samples, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const double v = samples[k];
        if (!std::isfinite(v)) {
            ++bad_;
            run_min_ = run_max_ = 0;
            continue;
        }
        if (n_ == 0 || v < min_) {
            min_ = v;
            run_min_ = best_min_ = 0;
        }
        if (n_ == 0 || v > max_) {
            max_ = v;
            run_max_ = best_max_ = 0;
        }
        run_min_ = v == min_ ? run_min_ + 1 : 0;
        run_max_ = v == max_ ? run_max_ + 1 : 0;
        best_min_ = std::max(best_min_, run_min_);
        best_max_ = std::max(best_max_, run_max_);
        ++n_;
        sum_ += v;
        sq_ += v * v;
    }
}

double TraceStats::stddev() const {
    if (n_ < 2) return 0.0;
    const double v = sq_ - sum_ * sum_ / double(n_);
    return v > 0.0 ? std::sqrt(v / double(n_ - 1)) : 0.0;
}

double TraceStats::peak() const { return n_ ? std::max(std::fabs(min_), std::fabs(max_)) : 0.0; }

bool TraceStats::clipped() const {
    if (n_ < CLIP_RUN || flat()) return false;
    const double m = mean();
    return (best_max_ >= CLIP_RUN && max_ - m >= CLIP_MIN_SWING) ||
           (best_min_ >= CLIP_RUN && m - min_ >= CLIP_MIN_SWING);
}

}  // namespace look
