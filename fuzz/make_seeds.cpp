// Writes the seed corpora of the fuzz targets:
//   fuzz_seeds PACKET_DIR INI_DIR [LOOK_DIR [DAYFILE_DIR]]
// Packet seeds are made with the packet builder of the tests (every packet
// type, data packets in the four encodings, events with and without their
// trailer, two units) and cut from the demo recording; INI seeds are the
// demo's INI file and a few written here; quick-look seeds are SAC files
// made by the tests' SAC synthesiser, a few per seed; day-file seeds are
// written by the archive's channel writer (short and long records, Steim-2,
// Steim-1 and 32-bit records, a gap, another channel in the same file).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "mseed_archive.h"
#include "packet_builder.h"
#include "packet_layout.h"
#include "sac_synth.h"

using namespace pk;

namespace fs = std::filesystem;

namespace {

// At most this many packets per seed, the limit the fuzzing runs with.
constexpr size_t kMaxPackets = 25;

void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The packets as a seed, with a trailing byte that picks the switches.
void seed(const fs::path& dir, const std::string& name, const std::vector<pb::Packet>& pkts,
          int switches = -1) {
    std::vector<uint8_t> bytes = pb::concat(pkts);
    if (switches >= 0) bytes.push_back(static_cast<uint8_t>(switches));
    write(dir / name, bytes);
}

std::vector<int32_t> ramp(size_t n, int32_t step) {
    std::vector<int32_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int32_t>(i % 200) * step - 100 * step;
    return s;
}

pb::Packet eh(const pb::Header& h) {
    return pb::make_packet("EH", h)
        .text(eh::STATION, "KW1 ")
        .text(eh::RATE, "100 CON ")
        .text(eh::TRIGGER_TIME, "2005061130405000")
        .text(eh::FIRST_TIME, "2005061130405000")
        .text(eh::CH_BIT_WEIGHT, "1.00  uV1.00  uV")
        .text(eh::CH_GAIN, "00")
        .text(eh::CH_RESOLUTION, "33")
        .text(eh::CH_FULL_SCALE, "33")
        .text(eh::CH_SEED, "HHZ HHN ");
}

void packet_seeds(const fs::path& dir) {
    pb::Header h;
    h.unit = 0x1234;
    h.time = {61, 13, 4, 5, 0};
    const pb::Encoding encodings[] = {pb::Encoding::Int16, pb::Encoding::Int32, pb::Encoding::Steim1,
                                      pb::Encoding::Steim2};
    const char* names[] = {"int16", "int32", "steim1", "steim2"};
    for (int e = 0; e < 4; ++e) {
        std::vector<pb::Packet> pkts{eh(h)};
        pb::Header c = h;
        for (int ch = 0; ch < 2; ++ch) {
            c.channel = ch;
            for (auto& p : pb::make_dt_series(encodings[e], c, ramp(2000, 3 + ch), 100.0)) pkts.push_back(p);
        }
        pkts.push_back(pb::make_packet("ET", h).text(eh::RATE, "100 CON "));
        if (pkts.size() > kMaxPackets) pkts.resize(kMaxPackets);
        seed(dir, std::string("event_") + names[e], pkts);
        seed(dir, std::string("event_") + names[e] + "_qc_dt", pkts, 0x03);
    }
    // Every other packet type once, of two units, an event left open.
    std::vector<pb::Packet> all;
    for (const char* type : {"SH", "SC", "DS", "CD", "OM", "AD", "DR", "FD", "NH", "NT"}) {
        pb::Header t = h;
        t.unit = all.size() % 2 ? 0x9F12 : 0x1234;
        all.push_back(pb::make_packet(type, t));
    }
    all.push_back(pb::make_sh(h, "STATE OF HEALTH\n 13:04:05 GPS LOCK\n"));
    all.push_back(eh(h));
    all.push_back(pb::make_dt_steim1(h, ramp(500, 7)));
    seed(dir, "every_type", all);
    seed(dir, "every_type_quiet_p4", all, 0x85);
}

void demo_seeds(const fs::path& dir, const fs::path& demo) {
    std::ifstream in(demo, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t packets = bytes.size() / PKT_SIZE;
    for (size_t first = 0; first < packets; first += kMaxPackets / 2) {
        const size_t n = std::min(kMaxPackets, packets - first);
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(first * PKT_SIZE);
        write(dir / ("demo_" + std::to_string(first)),
              std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(n * PKT_SIZE)));
    }
}

void ini_seeds(const fs::path& dir, const fs::path& demo_ini) {
    fs::copy_file(demo_ini, dir / "demo.ini", fs::copy_options::overwrite_existing);
    std::ofstream(dir / "keys.ini", std::ios::binary)
        << "\xEF\xBB\xBF; every key\r\n[1234] site\r\nDASType=72A\r\nAltitude=450\r\nLatitude=12.5\r\n"
           "Longitude=-34.25\r\nNetwork=XX\r\nNetSEED=XX\r\nStation = AB ; hut\r\nOrientation=1\r\n"
           "StatDASCnt=2\r\nStatChnCnt=3\r\nCosGeology=granite\r\nCosNet=1\r\nCosStn=4\r\n"
           "Ch1FSA=2.5\r\nCh1Res=24\r\nCh1Band=H\r\nCh1Type=h\r\nCh1Axis=Z\r\nCh1SnsMake=Kinemetrics\r\n"
           "Ch1SnsModel=Episensor\r\nCh1SnsSN=123\r\nCh1SnsFSA=2.5\r\nCh1SnsVPU=1.25\r\n"
           "Ch1SnsFreq=1.0\r\nCh1SnsDamp=0.7\r\nCh1Lat=1\r\nCh1Lon=2\r\nCh1Alt=3\r\nCh1Azm=90\r\n"
           "Ch1Depth=2.5\r\nCh1Dip=-90\r\nCh1NZNP=1\r\nCh1Zero=1\r\nCh1Pole=1\r\nCh1Norm=1\r\n"
           "Ch1SeisComp=HHZ\r\nCh1StnChn=1\r\nCh10Azm=45\r\nChAAzm=45\r\nCh36Dip=5\r\nchzazm=1\r\n"
           "[FFFF]\nStation=../x/\n[9F12]\nStation=STA01\n";
}

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SAC files joined as the quick-look target cuts them apart again.
void look_seed(const fs::path& dir, const std::string& name,
               const std::vector<std::pair<sacsynth::Spec, std::vector<float>>>& files) {
    std::string bytes;
    const fs::path tmp = dir / (name + ".part");
    for (const auto& [spec, samples] : files) {
        sacsynth::write(tmp, spec, samples);
        if (!bytes.empty()) bytes += "\n@SAC\n";
        bytes += file_bytes(tmp);
    }
    fs::remove(tmp);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

void look_seeds(const fs::path& dir) {
    sacsynth::Spec z;
    z.component = "9F12-HHZ";
    auto n = z, e = z, s = z;
    n.component = "9F12-HHN";
    e.component = "9F12-HHE";
    s.component = "9F12-1-4";
    std::vector<float> wave(600), flat(600, 17.0f), clipped(600);
    for (size_t k = 0; k < wave.size(); ++k) {
        wave[k] = float(int(k * 37 % 201) - 100);
        clipped[k] = std::min(2000.0f, std::max(-2000.0f, float(int(k * 97 % 6001) - 3000)));
    }
    wave[250] = 5000.0f;
    look_seed(dir, "event_three", {{z, wave}, {n, flat}, {e, clipped}});
    look_seed(dir, "event_stream_channel", {{s, wave}});
    // Ten seconds a sample for a little over four hours: day plots.
    auto slow = z;
    slow.delta = 10.0f;
    std::vector<float> long_wave(1500);
    for (size_t k = 0; k < long_wave.size(); ++k) long_wave[k] = float(int(k * 13 % 101) - 50);
    look_seed(dir, "day_plot", {{slow, long_wave}});
    // Before midnight, over midnight: a date on the time axis.
    auto late = slow;
    late.hour = 23;
    late.station = "NIGHT";
    look_seed(dir, "over_midnight", {{late, long_wave}, {z, wave}});
}

// One day file of XX.STA01..HHZ for 2026-04-10 (the fuzz target's), written
// by the channel writer into a scratch archive below `dir` and moved to
// `dir`/`name`; `mix` adds a second channel's records to the same file.
void day_file_seed(const fs::path& dir, const std::string& name, int reclen, int32_t step, bool gap,
                   bool mix) {
    const fs::path scratch = dir / ".archive";
    std::string error;
    auto archive = MseedArchive::open(scratch.string(), error);
    if (!archive) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
        std::exit(1);
    }
    const MseedCodes codes{"XX", "STA01", "", "HHZ"};
    const MseedTime start = 1775779200LL * MSEED_SECOND + 60 * MSEED_SECOND;
    std::vector<int32_t> samples(4000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>(static_cast<int64_t>(i % 97) * step - 48 * int64_t{step});
    {
        MseedChannelWriter writer(*archive, codes, 100.0, reclen);
        writer.add(start, samples);
        if (gap) writer.add(mseed_sample_time(start, 6000, 100.0), samples);
        writer.finish();
    }
    if (mix) {
        // The same file holding records of another channel (a mislaid one).
        MseedCodes other = codes;
        other.chan = "HHN";
        const fs::path folder = scratch / sds_folder(codes, 2026);
        const fs::path file = folder / sds_file_name(codes, 2026, 100);
        MseedChannelWriter writer(*archive, other, 40.0, reclen);
        writer.add(start + 30 * MSEED_SECOND, samples);
        writer.finish();
        const fs::path theirs = scratch / sds_folder(other, 2026) / sds_file_name(other, 2026, 100);
        std::ofstream(file, std::ios::binary | std::ios::app)
            << std::ifstream(theirs, std::ios::binary).rdbuf();
    }
    fs::rename(scratch / sds_folder(codes, 2026) / sds_file_name(codes, 2026, 100), dir / name);
    fs::remove_all(scratch);
}

void day_file_seeds(const fs::path& dir) {
    day_file_seed(dir, "steim2_short", MSEED_RECORD_SHORT, 3, false, false);
    day_file_seed(dir, "steim2_long_gap", MSEED_RECORD_LONG, 5, true, false);
    day_file_seed(dir, "steim1_short", MSEED_RECORD_SHORT, 1 << 22, false, false);
    day_file_seed(dir, "int32_short_mixed", MSEED_RECORD_SHORT, 1 << 28, true, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: fuzz_seeds PACKET_DIR INI_DIR [LOOK_DIR [DAYFILE_DIR]]\n");
        return 2;
    }
    const fs::path packets = argv[1], inis = argv[2];
    fs::create_directories(packets);
    fs::create_directories(inis);
    packet_seeds(packets);
    demo_seeds(packets, fs::path(DEMO_DIR) / "sample.pas");
    ini_seeds(inis, fs::path(DEMO_DIR) / "pku.ini");
    if (argc >= 4) {
        fs::create_directories(argv[3]);
        look_seeds(argv[3]);
    }
    if (argc == 5) {
        fs::create_directories(argv[4]);
        day_file_seeds(argv[4]);
    }
    return 0;
}
