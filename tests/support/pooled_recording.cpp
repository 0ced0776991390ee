/*
 * Builds a random but repeatable series of packets by letting several units take turns. Each unit
 * keeps its open events, and an event holds its own sequence number plus a clock and last sample
 * for each channel. The main loop picks a unit, and one step opens an event or writes a trailer, a
 * side packet or a data packet to a common output list. All choices draw from one random engine,
 * so adding, removing or reordering a draw changes what follows for the same seed.
 */
#include "pooled_recording.h"

#include <random>
#include <string>

#include "packet_layout.h"

using namespace pk;

namespace pb {

namespace {

struct Channel {
    long long ms = 0;  // time of the next packet, from the event's start
    int32_t last = 0;  // last sample (Steim chains from it)
};

struct Event {
    int number = 0;
    int seq = 1;
    long long start_ms = 0;
    std::vector<Channel> channels;
    Encoding enc = Encoding::Int16;
};

struct Unit {
    uint16_t id = 0;
    int next_event = 1;
    std::vector<Event> open;
};

class Generator {
public:
    explicit Generator(const PoolPlan& plan) : plan_(plan), rng_(plan.seed) {
        for (int u = 0; u < plan.units; ++u) {
            Unit unit;
            // Distinct IDs, 0x0000 (read as FFFF) among them now and then.
            unit.id = static_cast<uint16_t>(u == 2 && plan.seed % 3 == 0 ? 0 : 0x1000 + 0x0101 * u);
            // First numbers lie 10 apart, so unit 0 counts from 1 and unit 3 from 31. The eleventh
            // event of unit 0 is 11, like the first of unit 1, so an event is identified only by
            // unit and number together.
            unit.next_event = 1 + u * 10;
            units_.push_back(unit);
        }
    }

    std::vector<Packet> run() {
        size_t u = 0;
        // A step adds at most one packet, and none when an event opens without a header, so the
        // loop tests the size and ends at exactly plan_.packets.
        while (static_cast<int>(out_.size()) < plan_.packets) {
            // Runs of a few packets of one unit, then another unit.
            if (chance(0.4)) u = pick(units_.size());
            step(units_[u]);
        }
        return out_;
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    Header header(const Unit& u, const Event* e, long long ms) {
        Header h;
        h.unit = u.id;
        h.year = 5;
        h.time = {1, 0, 0, 0, 0};
        int year = 5;
        advance(h.time, year, ms);
        h.year = year;
        if (e != nullptr) {
            h.event = e->number;
            h.seq = e->seq;
        }
        return h;
    }

    Packet eh_et(const char* type, const Unit& u, Event& e, uint8_t flags) {
        Packet p = make_packet(type, header(u, &e, e.start_ms)).flags(flags);
        ++e.seq;
        p.text(eh::RATE, "100 CON ")
            .text(eh::FIRST_TIME, "2005001000000000")
            .text(eh::TRIGGER_TIME, "2005001000001000");
        // Only even IDs get a station name: 0x1000 is 4096 and gives ST6, while 0x1101 is odd and
        // keeps the blanks from make_packet.
        if (u.id % 2 == 0)
            p.text(eh::STATION_EXT, " ").text(eh::STATION, "ST" + std::to_string(u.id % 10) + " ");
        for (size_t c = 0; c < e.channels.size() && c < 16; ++c) p.text(eh::CH_SEED + 4 * c, "HHZ ");
        return p;
    }

    void open_event(Unit& u) {
        Event e;
        e.number = u.next_event++ % 10000;
        e.start_ms = static_cast<long long>(between(0, 5000)) * 10;
        e.channels.resize(static_cast<size_t>(between(1, plan_.max_channels)));
        for (Channel& c : e.channels) c.ms = e.start_ms + between(0, 3) * 10;
        const int enc = between(0, 2);
        e.enc = enc == 0 ? Encoding::Int16 : enc == 1 ? Encoding::Int32 : Encoding::Steim1;
        // Must come before the push_back below, which copies e: the stored copy then already holds
        // sequence number 2.
        if (chance(0.8)) out_.push_back(eh_et("EH", u, e, 0));
        u.open.push_back(e);
    }

    void data(Unit& u, Event& e) {
        const size_t ch = pick(e.channels.size());
        Channel& c = e.channels[ch];
        const int32_t prev = c.last;
        std::vector<int32_t> s(static_cast<size_t>(between(1, 150)));
        int32_t x = prev;
        for (int32_t& v : s) v = x = x + between(-300, 300);
        Header h = header(u, &e, c.ms);
        h.channel = static_cast<int>(ch);
        size_t used = s.size();
        // Steim packets take their first difference from the channel's
        // previous sample.
        out_.push_back(make_dt(e.enc, h, s, &used, prev));
        // The channel goes on from the last sample really encoded, not the last one offered. At 10
        // ms a sample, 150 samples move its clock by 1500 ms.
        c.last = s[used - 1];
        c.ms += static_cast<long long>(used) * 10;
        if (chance(0.03)) c.ms += 500;                 // a gap
        if (chance(0.02)) c.ms -= 50;                  // an overlap
        e.seq = chance(0.01) ? e.seq + 2 : e.seq + 1;  // now and then a break
        e.seq %= 10000;
    }

    void step(Unit& u) {
        const int open = static_cast<int>(u.open.size());
        // An event must be open before the pick below, whose range ends at size - 1.
        if (open == 0 || (open < plan_.max_events && chance(0.05))) return open_event(u);
        const size_t k = pick(u.open.size());
        Event& e = u.open[k];
        if (chance(0.03)) {
            // A trailer: bank 1 (leaves the event open) or the end of it.
            const bool ends = !chance(0.2);
            out_.push_back(eh_et("ET", u, e, ends ? 0 : FLAG_BANK1));
            // e refers into u.open and is invalid after the erase, hence the return right after
            // it.
            if (ends) u.open.erase(u.open.begin() + static_cast<long>(k));
            return;
        }
        if (chance(0.03)) {
            static const char* kinds[] = {"SC", "DS", "OM", "AD", "NH", "NT"};
            const char* kind = kinds[pick(6)];
            // Uses the event's current sequence number without advancing it, so the event's next
            // packet carries the same number.
            Header h = header(u, &e, e.start_ms);
            out_.push_back(make_packet(kind, h));
            return;
        }
        if (chance(0.01)) {
            out_.push_back(make_sh(header(u, nullptr, e.start_ms), "BATTERY 12.6V\r\n"));
            return;
        }
        data(u, e);
    }

    PoolPlan plan_;
    std::mt19937 rng_;
    std::vector<Unit> units_;
    std::vector<Packet> out_;
};

}  // namespace

std::vector<Packet> pooled_recording(const PoolPlan& plan) { return Generator(plan).run(); }

}  // namespace pb
