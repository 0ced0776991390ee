// Writes synthetic PASSCAL recordings with the test packet builder.
//
//   make_recording demo DIR       small two-unit sample (DIR/sample.pas, DIR/pku.ini)
//   make_recording bench FILE MB  a recording of at least MB megabytes: three
//                                 units, three channels each, events cycling
//                                 through Steim-1, Steim-2 and 32-bit data
//   make_recording pooled FILE MB UNITS [SEED]
//                                 the same kind of events from UNITS units
//                                 whose packets interleave every few packets,
//                                 as a field computer pooling several
//                                 recorders writes them (UNITS 1: one unit);
//                                 SEED (default 12345) draws the interleaving,
//                                 so that recordings of one size differ
//
// Events are written one at a time, so memory stays flat whatever the size.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "packet_builder.h"
#include "packet_layout.h"

using namespace pk;

namespace {

using pb::Encoding;
using pb::Packet;

// A smooth trace with a little noise: a few counts to a few thousand.
std::vector<int32_t> trace(size_t n, double period, double amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<int32_t> s(n);
    for (size_t k = 0; k < n; ++k)
        s[k] = static_cast<int32_t>(
            std::lround(amplitude * std::sin(2.0 * M_PI * double(k) / period) + noise(rng)));
    return s;
}

struct EventPlan {
    uint16_t unit;
    int event;
    pb::Time start;
    double rate;
    std::string rate_text;           // four characters at byte 88
    std::string station;             // four characters at byte 60, blank: none
    std::vector<Encoding> channels;  // encoding of each channel
    size_t samples;                  // per channel
    bool trailer;
};

Packet header_packet(const char* type, const EventPlan& e, int seq) {
    pb::Header h;
    h.unit = e.unit;
    h.time = e.start;
    h.year = 26;
    h.seq = seq;
    h.event = e.event;
    h.format = 0;
    Packet p = pb::make_packet(type, h);
    char when[17];
    std::snprintf(when, sizeof when, "2026%03d%02d%02d%02d%03d", e.start.day, e.start.hour, e.start.minute,
                  e.start.second, e.start.msec);
    p.text(eh::STATION_EXT, " ")
        .text(eh::STATION, e.station, 4)
        .text(eh::RATE, e.rate_text, 4)
        .text(eh::TRIGGER_TYPE, "CON ");
    p.text(eh::TRIGGER_TIME, when).text(eh::FIRST_TIME, when);
    for (size_t c = 0; c < e.channels.size(); ++c) {
        const char axis = "ZNE"[c % 3];
        p.text(eh::CH_SEED + 4 * c, std::string("HH") + axis + " ");
        p.text(eh::CH_BIT_WEIGHT + 8 * c, "1.19  u ");
        p.text(eh::CH_GAIN + c, "1").text(eh::CH_RESOLUTION + c, "3").text(eh::CH_FULL_SCALE + c, "2");
    }
    return p;
}

// Start of the n-th event of a unit: events of one unit follow each other in
// ten-minute slots (an event of 60000 samples at 100 per second lasts ten
// minutes), so that no two of them share a time, as a recorder's events do
// not (the archive refuses other samples for a time it holds).
pb::Time slot_start(int n) { return {1 + (n / 144) % 360, (n / 6) % 24, (n % 6) * 10, 0, 0}; }

// Data packets of every channel of the event, interleaved as a recorder
// writes them, with one sequence running over the whole event.
std::vector<Packet> event_packets(const EventPlan& e, int& seq) {
    std::vector<std::vector<Packet>> per_channel;
    for (size_t c = 0; c < e.channels.size(); ++c) {
        pb::Header h;
        h.unit = e.unit;
        h.year = 26;
        h.time = e.start;
        h.event = e.event;
        h.channel = static_cast<int>(c);
        const auto s = trace(e.samples, 40.0 + 13.0 * double(c), 2000.0, unsigned(e.event * 7 + c));
        per_channel.push_back(pb::make_dt_series(e.channels[c], h, s, e.rate));
    }
    std::vector<Packet> out;
    out.push_back(header_packet("EH", e, seq++));
    for (size_t k = 0;; ++k) {
        bool any = false;
        for (auto& ch : per_channel)
            if (k < ch.size()) {
                out.push_back(ch[k].seq(seq++ % 10000));
                any = true;
            }
        if (!any) break;
    }
    if (e.trailer) out.push_back(header_packet("ET", e, seq++ % 10000));
    return out;
}

void write_demo(const std::string& dir) {
    const std::string pas = dir + "/sample.pas";
    pb::Header soh;
    soh.unit = 0x9F12;
    soh.year = 26;
    soh.time = {351, 11, 59, 0, 0};
    std::vector<Packet> all;
    all.push_back(pb::make_sh(soh, "GPS LOCKED  BATTERY 12.6V  TEMP 21C"));
    all.push_back(pb::make_packet("SC", soh));
    all.push_back(pb::make_packet("DS", soh));
    using E = Encoding;
    const EventPlan plans[] = {
        {0x9F12, 1, {351, 12, 0, 0, 0}, 100.0, "100 ", "    ", {E::Steim1, E::Steim1, E::Steim1}, 1500, true},
        {0x3A07, 7, {351, 12, 0, 30, 0}, 50.0, "50  ", "KW2 ", {E::Int16, E::Int32}, 700, false},
        {0x9F12,
         2,
         {351, 12, 10, 0, 0},
         100.0,
         "100 ",
         "    ",
         {E::Steim2, E::Steim2, E::Steim2},
         1200,
         true},
    };
    int seq_a = 1, seq_b = 1;
    for (const auto& e : plans) {
        auto pkts = event_packets(e, e.unit == 0x9F12 ? seq_a : seq_b);
        all.insert(all.end(), pkts.begin(), pkts.end());
    }
    pb::write_packets(pas, all);
    std::ofstream ini(dir + "/pku.ini", std::ios::binary);
    ini << "; Station details of the demo recording\n"
           "[9F12] north vault\n"
           "Station=STA01\n"
           "Latitude=12.5\n"
           "Longitude=-34.25\n"
           "Altitude=450\n"
           "Ch1Azm=0\n"
           "Ch1Dip=-90\n"
           "Ch2Azm=0\n"
           "Ch3Azm=90\n"
           "Ch1SnsMake=Kinemetrics\n"
           "Ch1SnsModel=Episensor\n"
           "\n"
           "[3A07] river hut\n"
           "Latitude=12.75\n"
           "Longitude=-34.5\n";
    std::printf("wrote %s (%zu packets) and %s/pku.ini\n", pas.c_str(), all.size(), dir.c_str());
}

void write_bench(const std::string& path, double megabytes) {
    using E = Encoding;
    const std::vector<E> kinds[] = {
        {E::Steim1, E::Steim1, E::Steim1}, {E::Steim2, E::Steim2, E::Steim2}, {E::Int32, E::Int32, E::Int32}};
    const uint16_t units[] = {0x1001, 0x2002, 0x3003};
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const size_t target = static_cast<size_t>(megabytes * 1024 * 1024);
    size_t written = 0;
    int seq[3] = {1, 1, 1};
    for (int ev = 1; written < target; ++ev) {
        const int u = ev % 3;
        const pb::Time start = slot_start(ev / 3);
        const EventPlan e{units[u],      ev % 10000, start, 100.0, "100 ", "BN" + std::to_string(u) + " ",
                          kinds[ev % 3], 60000,      true};
        for (const Packet& p : event_packets(e, seq[u])) {
            std::fwrite(p.data(), 1, PKT_SIZE, f);
            written += PKT_SIZE;
        }
        seq[u] %= 10000;
    }
    std::fclose(f);
    std::printf("wrote %s (%.1f MB)\n", path.c_str(), double(written) / 1048576.0);
}

// Events of one unit, one after the other, handed out packet by packet.
class UnitStream {
public:
    UnitStream(uint16_t unit, int index) : unit_(unit), index_(index) {}
    const Packet& next() {
        if (at_ == pkts_.size()) refill();
        return pkts_[at_++];
    }

private:
    void refill() {
        using E = Encoding;
        static const std::vector<E> kinds[] = {{E::Steim1, E::Steim1, E::Steim1},
                                               {E::Steim2, E::Steim2, E::Steim2},
                                               {E::Int32, E::Int32, E::Int32}};
        ++event_;
        const int ev = event_;
        const pb::Time start = slot_start(ev);
        const EventPlan e{unit_,
                          ev % 10000,
                          start,
                          100.0,
                          "100 ",
                          "PL" + std::to_string(index_ % 10) + " ",
                          kinds[(ev + index_) % 3],
                          60000,
                          true};
        pkts_ = event_packets(e, seq_);
        seq_ %= 10000;
        at_ = 0;
    }
    uint16_t unit_;
    int index_;
    int event_ = 0;
    int seq_ = 1;
    std::vector<Packet> pkts_;
    size_t at_ = 0;
};

// Packets of several units interleaved in runs of 1 to 4 packets of one unit.
void write_pooled(const std::string& path, double megabytes, int units, unsigned seed) {
    std::vector<UnitStream> streams;
    for (int u = 0; u < units; ++u) streams.emplace_back(static_cast<uint16_t>(0x1001 + 0x1111 * u), u);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, units - 1), run(1, 4);
    const size_t target = static_cast<size_t>(megabytes * 1024 * 1024);
    size_t written = 0;
    while (written < target) {
        UnitStream& s = streams[static_cast<size_t>(pick(rng))];
        for (int k = run(rng); k > 0 && written < target; --k) {
            std::fwrite(s.next().data(), 1, PKT_SIZE, f);
            written += PKT_SIZE;
        }
    }
    std::fclose(f);
    std::printf("wrote %s (%.1f MB, %d units)\n", path.c_str(), double(written) / 1048576.0, units);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "demo" && argc == 3) {
        write_demo(argv[2]);
        return 0;
    }
    if (mode == "bench" && argc == 4) {
        write_bench(argv[2], std::atof(argv[3]));
        return 0;
    }
    if (mode == "pooled" && (argc == 5 || argc == 6) && std::atoi(argv[4]) > 0) {
        const unsigned seed = argc == 6 ? static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)) : 12345u;
        write_pooled(argv[2], std::atof(argv[3]), std::atoi(argv[4]), seed);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: make_recording demo DIR | make_recording bench FILE MB |"
                 " make_recording pooled FILE MB UNITS [SEED]\n");
    return 2;
}
