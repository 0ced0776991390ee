#include "trace_reduce.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace look {

namespace {
// Sample times are sums of single-precision intervals: a sample due on a
// column edge may come out a hair before it.  Positions are moved on by this
// fraction of a column before they are cut to whole columns.
constexpr double EDGE = 1e-4;
}  // namespace

Extremes extremes(const float* samples, size_t n) {
    // Each float's bits as a signed integer that sorts as the floats do
    // (-0 just below +0, NaNs and infinities beyond every finite value):
    // integer minimum and maximum vectorise where float ones may not.
    const auto key = [](uint32_t bits) { return int32_t(bits ^ (uint32_t(int32_t(bits) >> 31) >> 1)); };
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (size_t k = 0; k < n; ++k) {
        const int32_t v = key(std::bit_cast<uint32_t>(samples[k]));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    Extremes x;
    if (n == 0) return x;
    x.finite = lo > key(0xff800000u) && hi < key(0x7f800000u);
    x.lo = std::bit_cast<float>(uint32_t(key(uint32_t(lo))));
    x.hi = std::bit_cast<float>(uint32_t(key(uint32_t(hi))));
    // Taken one at a time, std::min and std::max keep the first of equal
    // values: with both zeros present the first zero is the extreme.
    if (lo == -1 || hi == 0) {
        for (size_t k = 0; k < n; ++k)
            if (samples[k] == 0.0f) {
                if (lo == -1) x.lo = samples[k];
                if (hi == 0) x.hi = samples[k];
                break;
            }
    }
    return x;
}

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

void ColumnReducer::add_one(float v, double at) {
    if (!std::isfinite(v) || !(at >= 0.0) || at >= double(cols_.size())) {
        prev_column_ = -1;
        return;
    }
    const long c = long(at);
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

void ColumnReducer::add(double start, double delta, uint64_t index, const float* samples, size_t n) {
    // The column of sample k is found from its offset to the first column
    // edge; one multiplication per sample keeps long traces cheap.
    const double offset = (start - t0_) / width_;
    const double step = delta / width_;
    const double limit = double(cols_.size());
    if (n > 0) cover(offset + double(index) * step, offset + double(index + n) * step);
    const auto at = [&](size_t k) { return offset + double(index + k) * step + EDGE; };
    size_t k = 0;
    while (k < n) {
        const double p = at(k);
        if (!(p >= 0.0) || p >= limit) {
            add_one(samples[k], p);
            ++k;
            continue;
        }
        // Positions grow with k: the samples of column c are a run, found
        // from its computed end and checked with the very expression of
        // the single sample, then reduced in one vectorised pass.
        const long c = long(p);
        const double next = double(c + 1);
        const double guess = std::ceil((next - EDGE - offset) / step) - double(index);
        size_t e = !(guess >= double(k + 1)) ? k + 1 : guess >= double(n) ? n : size_t(guess);
        const auto in_next = [&](size_t i) { return i >= n || at(i) >= next; };
        if (!in_next(e) || (e > k + 1 && in_next(e - 1))) {
            size_t lo = k + 1, hi = n;  // the first index not in column c lies in [lo, hi]
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (in_next(mid))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            e = lo;
        }
        const Extremes x = extremes(samples + k, e - k);
        if (!x.finite) {
            for (; k < e; ++k) add_one(samples[k], at(k));
            continue;
        }
        ColumnRange& col = cols_[size_t(c)];
        if (col.count == 0) {
            col.lo = x.lo;
            col.hi = x.hi;
            col.first = samples[k];
            col.joined = prev_column_ >= 0 && prev_column_ < c;
        } else {
            col.lo = std::min(col.lo, x.lo);
            col.hi = std::max(col.hi, x.hi);
        }
        col.last = samples[e - 1];
        col.count += uint32_t(e - k);
        prev_column_ = c;
        k = e;
    }
}

void ColumnReducer::cover(double from, double to) {
    const double limit = double(cols_.size());
    const double a = std::max(0.0, std::floor(from + EDGE)), b = std::min(limit, std::ceil(to - EDGE));
    for (double c = a; c < b; c += 1.0) span_[size_t(c)] = true;
}

void TraceStats::add(const float* samples, size_t n) {
    for (size_t at = 0; at < n; at += BLOCK) {
        const size_t m = std::min(BLOCK, n - at);
        const float* v = samples + at;
        const Extremes x = extremes(v, m);
        if (n_ > 0 && x.finite && x.lo > min_ && x.hi < max_) {
            // Strictly inside the range so far: no new extreme, and every
            // run at an extreme ends.  The sums stay sample by sample, so
            // that they are the very same doubles.
            run_min_ = run_max_ = 0;
            n_ += m;
            for (size_t k = 0; k < m; ++k) {
                const double d = v[k];
                sum_ += d;
                sq_ += d * d;
            }
        } else {
            add_each(v, m);
        }
    }
}

void TraceStats::add_each(const float* samples, size_t n) {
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
