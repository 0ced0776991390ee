// Throughput of the four sample decoders on full packets: samples decoded
// per second and time per packet, with a stream of packets built from a
// random series so that every kind of data word occurs.  The Steim decoders
// run beside their word-by-word references, and a second Steim-2 stream
// changes its difference width every few samples, so that the word layouts
// follow each other without a pattern.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "int_decoder.h"
#include "packet_builder.h"
#include "records.h"
#include "sample_buffer.h"
#include "steim_decoder.h"

using namespace pk;

namespace {

using Decoder = void (*)(CHNLST_T*, const uint8_t*, int32_t*);

// A seismogram-like series: mostly small differences, bursts of large ones;
// or (jumpy) a width drawn anew every three samples.
std::vector<int32_t> series(size_t n, int max_width, bool jumpy) {
    std::mt19937 rng(42);
    std::vector<int32_t> s;
    s.reserve(n);
    uint32_t v = 1000;
    int width = 4;
    for (size_t i = 0; i < n; ++i) {
        if (!jumpy)
            width = (i / 200) % 5 == 4 ? max_width : 4 + int((i / 50) % 6) * 2;
        else if (i % 3 == 0)
            width = std::uniform_int_distribution<int>(2, max_width)(rng);
        const int64_t lim = int64_t(1) << (width - 1);
        v += uint32_t(std::uniform_int_distribution<int64_t>(-lim, lim - 1)(rng));
        s.push_back(int32_t(v));
    }
    return s;
}

void run(benchmark::State& state, pb::Encoding enc, Decoder dec, bool jumpy = false) {
    const int max_width = enc == pb::Encoding::Int16 ? 15 : enc == pb::Encoding::Steim2 ? 29 : 31;
    std::vector<int32_t> s = series(200000, max_width, jumpy);
    if (enc == pb::Encoding::Int16)
        for (int32_t& v : s) v = int16_t(v);
    const std::vector<pb::Packet> pkts = pb::make_dt_series(enc, pb::Header{}, s, 0.0, s[0]);
    CHNLST_T chn;
    uint64_t samples = 0, packets = 0;
    for (auto _ : state) {
        chn.last = 0;
        for (const pb::Packet& p : pkts) {
            dec(&chn, p.data(), Data_buf);
            samples += uint64_t(Data_buf[0]);
            ++packets;
        }
        benchmark::DoNotOptimize(Data_buf[1]);
        benchmark::ClobberMemory();
    }
    state.counters["samples/s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
    state.counters["s/pkt"] =
        benchmark::Counter(double(packets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["samples/pkt"] = double(s.size()) / double(pkts.size());
}

void BM_Buf_16(benchmark::State& st) { run(st, pb::Encoding::Int16, Buf_16); }
void BM_Buf_32(benchmark::State& st) { run(st, pb::Encoding::Int32, Buf_32); }
void BM_Buf_c0(benchmark::State& st) { run(st, pb::Encoding::Steim1, Buf_c0); }
void BM_Buf_c2(benchmark::State& st) { run(st, pb::Encoding::Steim2, Buf_c2); }
void BM_Buf_c0_by_word(benchmark::State& st) { run(st, pb::Encoding::Steim1, Buf_c0_by_word); }
void BM_Buf_c2_by_word(benchmark::State& st) { run(st, pb::Encoding::Steim2, Buf_c2_by_word); }
void BM_Buf_c0_jumpy(benchmark::State& st) { run(st, pb::Encoding::Steim1, Buf_c0, true); }
void BM_Buf_c2_jumpy(benchmark::State& st) { run(st, pb::Encoding::Steim2, Buf_c2, true); }
void BM_Buf_c0_by_word_jumpy(benchmark::State& st) { run(st, pb::Encoding::Steim1, Buf_c0_by_word, true); }
void BM_Buf_c2_by_word_jumpy(benchmark::State& st) { run(st, pb::Encoding::Steim2, Buf_c2_by_word, true); }

BENCHMARK(BM_Buf_16);
BENCHMARK(BM_Buf_32);
BENCHMARK(BM_Buf_c0_by_word);
BENCHMARK(BM_Buf_c0);
BENCHMARK(BM_Buf_c2_by_word);
BENCHMARK(BM_Buf_c2);
BENCHMARK(BM_Buf_c0_by_word_jumpy);
BENCHMARK(BM_Buf_c0_jumpy);
BENCHMARK(BM_Buf_c2_by_word_jumpy);
BENCHMARK(BM_Buf_c2_jumpy);

}  // namespace

BENCHMARK_MAIN();
