// SEED band codes from the sample rate, the fallback channel code and the
// identity of a source as every output carries it: which source of codes
// wins, the made-up parts, the identity kept from the first record on and a
// name that another source holds refused.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "fatal.h"
#include "records.h"
#include "run_state_fixture.h"
#include "seed_codes.h"

using namespace pk;

TEST(SeedCodes, BandCodeFromTheRateAndTheCorner) {
    struct Case {
        double rate;
        char broadband, short_period;
    };
    const Case cases[] = {
        {5000, 'F', 'G'},
        {1000, 'F', 'G'},
        {999.9, 'C', 'D'},
        {250, 'C', 'D'},
        {200, 'H', 'E'},
        {100, 'H', 'E'},
        {80, 'H', 'E'},
        {79.9, 'B', 'S'},
        {40, 'B', 'S'},
        {10, 'B', 'S'},
        {9.99, 'M', 'M'},
        {1.01, 'M', 'M'},
        {1, 'L', 'L'},
        {0.1, 'V', 'V'},
        {0.01, 'U', 'U'},
        {0.0005, 'R', 'R'},
        {0.00005, 'P', 'P'},
        {0.000005, 'T', 'T'},
        {0.0000005, 'Q', 'Q'},
        // No usable rate.
        {0, 'H', 'H'},
        {-100, 'H', 'H'},
        {std::numeric_limits<double>::quiet_NaN(), 'H', 'H'},
        {std::numeric_limits<double>::infinity(), 'H', 'H'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Seed_band_code(c.rate, true), c.broadband) << c.rate;
        EXPECT_EQ(Seed_band_code(c.rate, false), c.short_period) << c.rate;
    }
}

class SeedIdentity : public pkrun::RunStateTest {
protected:
    SeedIdentity() {
        unit.unit_id = 0x9F12;
        std::strcpy(unit.station, "  KW1");
        evt.unit = &unit;
        evt.smp_rate = 100.0f;
    }
    // A channel of the unit as Chn_create leaves it (no codes but the
    // default axis).
    void channel(CHNLST_T& chn, uint16_t stream, uint16_t number) {
        chn.unit = &unit;
        chn.evt = &evt;
        chn.unit_id = unit.unit_id;
        chn.stream = stream;
        chn.channel = number;
        chn.band = chn.type = ' ';
        chn.axis = "ZNEZNE"[number % 6];
    }
    UNIT_T unit;
    EVTLST_T evt;
};

TEST_F(SeedIdentity, StationFileOverEventHeaderOverMadeUp) {
    struct Case {
        const char* what;
        void (*set)(UNIT_T&, CHNLST_T&);
        uint16_t stream, channel;
        const char* name;
    };
    const Case cases[] = {
        {"nothing given: XX, the header's station, made-up code", [](UNIT_T&, CHNLST_T&) {}, 0, 0,
         "XX.KW1..HHZ"},
        {"the station file's station over the header's",
         [](UNIT_T& u, CHNLST_T&) { u.ini_station = "sta01"; }, 0, 1, "XX.STA01..HHN"},
        // Two stations NORTH1 and NORTH2 would share the archive's NORTH
        // unseen if the name held more than the five characters SEED takes.
        {"a long station-file name in its first five characters",
         [](UNIT_T& u, CHNLST_T&) { u.ini_station = "north1"; }, 0, 1, "XX.NORTH..HHN"},
        {"a blank station everywhere: the unit ID",
         [](UNIT_T& u, CHNLST_T&) {
             std::strcpy(u.station, "     ");
             u.ini_station = "  ";
         },
         0, 2, "XX.09F12..HHE"},
        {"each letter: station file, else event header, else made up",
         [](UNIT_T& u, CHNLST_T& c) {
             u.network = "za";
             c.ini_seed.band = 'b';
             c.band = 'E';  // the event header's, overridden
             c.type = 'L';  // the event header's, taken
         },
         0, 0, "ZA.KW1..BLZ"},
        {"the channel's location over the unit's",
         [](UNIT_T& u, CHNLST_T& c) {
             u.location = "00";
             c.ini_seed.location = "10";
         },
         0, 4, "XX.KW1.10.HHN"},
        {"the unit's location for a second sensor group", [](UNIT_T& u, CHNLST_T&) { u.location = "00"; }, 0,
         4, "XX.KW1.00.HHN"},
        {"made up: a second sensor group", [](UNIT_T&, CHNLST_T&) {}, 0, 4, "XX.KW1.01.HHN"},
        {"made up: a second stream", [](UNIT_T&, CHNLST_T&) {}, 1, 0, "XX.KW1.10.HHZ"},
        {"made up: second stream, third group", [](UNIT_T&, CHNLST_T&) {}, 1, 7, "XX.KW1.12.HHN"},
        {"codes given: the group needs no location",
         [](UNIT_T&, CHNLST_T& c) {
             c.band = 'H';
             c.type = 'N';
             c.axis = 'Z';
         },
         0, 3, "XX.KW1..HNZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UNIT_T saved = unit;
        CHNLST_T chn;
        channel(chn, c.stream, c.channel);
        c.set(unit, chn);
        EXPECT_EQ(Seed_id_make(&chn, 100.0).name(), c.name);
        unit = saved;
    }
}

TEST_F(SeedIdentity, KeptFromTheFirstRecordAndANameHeldTwiceIsRefused) {
    // No rate yet: nothing is decided.
    evt.smp_rate = 0.0f;
    CHNLST_T first;
    channel(first, 0, 0);
    EXPECT_EQ(Chn_seed_id(&first).channel, "HHZ");  // band of no rate
    evt.smp_rate = 20.0f;
    EXPECT_EQ(Chn_seed_id(&first).name(), "XX.KW1..BHZ");
    // The same source in a later event at another rate keeps its name.
    evt.smp_rate = 1.0f;
    CHNLST_T later;
    channel(later, 0, 0);
    EXPECT_EQ(Chn_seed_id(&later).name(), "XX.KW1..BHZ");
    EXPECT_FALSE(Chn_seed_refused(&later));
    EXPECT_EQ(Exit_status_raised(), 0);

    // Another source given the same codes is refused, the run's ending raised.
    CHNLST_T other;
    channel(other, 0, 1);
    other.ini_seed.axis = 'Z';
    other.ini_seed.band = 'B';
    EXPECT_EQ(Chn_seed_id(&other).name(), "XX.KW1..BHZ");
    EXPECT_TRUE(Chn_seed_refused(&other));
    EXPECT_FALSE(Chn_seed_refused(&first));
    EXPECT_EQ(Exit_status_raised(), Exit_name_clash);
}

TEST(SeedCodes, ChannelCodeAndItsFallback) {
    UNIT_T unit;
    std::strcpy(unit.station, "  KW1");
    unit.network = "XX";
    unit.location = "10";
    EVTLST_T evt;
    evt.smp_rate = 100.0f;
    struct Case {
        char band, type, axis;
        uint16_t channel;
        const char* code;
        bool made_up;
    };
    const Case cases[] = {
        {'H', 'H', 'Z', 0, "HHZ", false}, {'b', 'h', 'n', 1, "BHN", false},
        {' ', ' ', 'E', 2, "HHE", true},  {'H', ' ', 'Z', 0, "HHZ", true},
        {'E', 'L', '\0', 4, "ELN", true}, {'\x01', 'H', '2', 0, "HH2", true},
    };
    for (const Case& c : cases) {
        CHNLST_T chn;
        chn.unit = &unit;
        chn.evt = &evt;
        chn.band = c.band;
        chn.type = c.type;
        chn.axis = c.axis;
        chn.channel = c.channel;
        const SEED_ID_T id = Seed_id_make(&chn, 100.0);
        EXPECT_EQ(id.channel, c.code) << c.code;
        EXPECT_EQ(id.made_up, c.made_up) << c.code;
        EXPECT_EQ(id.network, "XX");
        EXPECT_EQ(id.station, "KW1");
        EXPECT_EQ(id.location, "10");
    }
}
