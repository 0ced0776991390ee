// SEED band codes from the sample rate, the fallback channel code and the
// identity of a channel as --sac-metadata gives it to SAC and SEED readers.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "records.h"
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

TEST(SeedCodes, ChannelIdentityAndItsFallback) {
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
        const SEED_ID_T id = Chn_seed_id(&chn);
        EXPECT_EQ(id.channel, c.code) << c.code;
        EXPECT_EQ(id.made_up, c.made_up) << c.code;
        EXPECT_EQ(id.network, "XX");
        EXPECT_EQ(id.station, "KW1");
        EXPECT_EQ(id.location, "10");
    }
}
