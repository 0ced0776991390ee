// Station INI look-ups of a large file: a 2 MB INI file with 200 unit
// sections, each unit looked up once and three channels of it, as a run over
// 200 units does.  Side by side: the file read once at start (what pk_sac
// does), and the file read again for every look-up (the cost a reader that
// reopens the file per unit and channel pays).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ini_reader.h"
#include "records.h"
#include "run_settings.h"

using namespace pk;

namespace {

constexpr int kUnits = 200;

// 200 sections of about 10 KB (2 MB in all): keys, then comment lines.
const std::string& ini_path() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / "bench_ini_lookup.ini";
        std::ofstream out(p, std::ios::binary);
        for (int u = 0; u < kUnits; ++u) {
            char header[16];
            std::snprintf(header, sizeof header, "[%04X] site\n", 0x1000 + u);
            out << header << "Station=S" << u << "\nLatitude=12.5\nLongitude=-34.25\n";
            for (int c = 1; c <= 3; ++c) out << "Ch" << c << "Azm=" << c * 90 << "\nCh" << c << "Dip=0\n";
            for (int k = 0; k < 240; ++k) out << "; comment line " << k << " of a long station history\n";
        }
        return p.string();
    }();
    return path;
}

void lookups(bool reload, benchmark::State& state) {
    FileIni = ini_path();
    Ini_load();
    for (auto _ : state) {
        for (int u = 0; u < kUnits; ++u) {
            UNIT_T unit;
            unit.unit_id = static_cast<uint16_t>(0x1000 + u);
            if (reload) Ini_load();
            Unit_ini(&unit);
            for (uint16_t c = 0; c < 3; ++c) {
                CHNLST_T chn;
                chn.unit = &unit;
                chn.unit_id = unit.unit_id;
                chn.channel = c;
                if (reload) Ini_load();
                Chn_ini(&chn);
                benchmark::DoNotOptimize(chn.azimuth);
            }
        }
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(ini_path()));
    state.counters["lookups/s"] =
        benchmark::Counter(static_cast<double>(kUnits * 4), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_IniReadOnce(benchmark::State& state) { lookups(false, state); }
void BM_IniReadPerLookup(benchmark::State& state) { lookups(true, state); }

}  // namespace

BENCHMARK(BM_IniReadOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniReadPerLookup)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
