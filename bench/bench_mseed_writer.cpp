// Samples per second through MseedChannelWriter into a scratch archive:
// quiet data (Steim-2 records) and full-range noise (32-bit records), fed in
// packet-sized pieces as pk_sac feeds them.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "mseed_archive.h"
#include "temp_dir.h"

namespace {

// The series is built once, before the timed loop. Each iteration then opens an archive in a new
// folder and writes all 1,048,576 samples, so opening and finish() count in the time.
void write_archive(benchmark::State& state, bool noisy) {
    std::vector<int32_t> samples(1 << 20);
    std::mt19937 random(5);
    int32_t v = 0;
    // Quiet values are a running sum of steps from -20 to 20, at most 20 * 2^20 = 20,971,520 in
    // size, so v cannot overflow. Noise takes 32 random bits per sample and leaves v alone.
    for (auto& s : samples)
        s = noisy ? static_cast<int32_t>(random()) : (v += static_cast<int32_t>(random() % 41) - 20);
    constexpr size_t PIECE = 500;
    const pk::MseedTime start = 1797552000LL * pk::MSEED_SECOND;
    for (auto _ : state) {
        pkrun::TempDir dir;
        std::string error;
        auto archive = pk::MseedArchive::open((dir.path() / "a").string(), error);
        pk::MseedChannelWriter writer(*archive, {"XX", "BENCH", "", "HHZ"}, 100.0, pk::MSEED_RECORD_LONG);
        for (size_t at = 0; at < samples.size(); at += PIECE)
            writer.add(pk::mseed_sample_time(start, static_cast<int64_t>(at), 100.0),
                       std::span<const int32_t>(samples).subspan(at, PIECE));
        if (!writer.finish()) state.SkipWithError(writer.error().c_str());
    }
    // One item is one sample, so the reported item rate is samples per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples.size()));
}

void BM_MseedQuiet(benchmark::State& state) { write_archive(state, false); }
void BM_MseedNoise(benchmark::State& state) { write_archive(state, true); }
BENCHMARK(BM_MseedQuiet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MseedNoise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
