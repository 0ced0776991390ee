// Moment and moment magnitude from the spectral plateau level.
#include "moment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

using textrec::plateau_moment;

TEST(MomentConstants, AreTheStatedSinglePrecisionValues) {
    // 4 * 3.14159 * 2.7 evaluated in float is the stated 33.929173.
    EXPECT_EQ(textrec::kMomentK, 33.929173f);
    // The radiation coefficient is the square root of 0.4.
    volatile float point_four = 0.4f;
    EXPECT_EQ(textrec::kRadiation, sqrtf(point_four));
    EXPECT_EQ(textrec::kRadiation, 0.6324555f);
    EXPECT_EQ(textrec::kWaveSpeed, 320000.0f);
}

// Mw is compared bit for bit with the nine significant digits the console
// shows for it: nine digits name a single float uniquely.
struct MagnitudeCase {
    float log_plateau;
    float level;
    float magnitude;
};

// Names the case in test listings.
void PrintTo(const MagnitudeCase& c, std::ostream* os) { *os << c.log_plateau; }

class MomentMagnitude : public ::testing::TestWithParam<MagnitudeCase> {};

TEST_P(MomentMagnitude, MatchesTheConsoleValue) {
    const MagnitudeCase& c = GetParam();
    const textrec::MomentResult r = plateau_moment(c.log_plateau);
    EXPECT_EQ(r.level, c.level);
    EXPECT_EQ(r.magnitude, c.magnitude);
}

INSTANTIATE_TEST_SUITE_P(Plateaus, MomentMagnitude,
                         ::testing::Values(MagnitudeCase{0.0f, 1.0f, 1.23264313f},
                                           MagnitudeCase{2.0f, 100.0f, 2.56597614f}));

TEST(Moment, FlatLevelOfOneGivesTheBareConstantRatio) {
    const textrec::MomentResult r = plateau_moment(0.0f);
    // (K * 320000^3) / (2 * sqrt(0.4)) = 8.789481E+17 dyne-cm.
    EXPECT_NEAR(r.moment, 8.789481e17f, 1e11f);
}

TEST(Moment, NegativePlateauGivesSmallNegativeMagnitude) {
    const textrec::MomentResult r = plateau_moment(-2.0f);
    EXPECT_NEAR(r.magnitude, -0.101f, 0.0005f);
    EXPECT_LT(r.magnitude, 0.0f);
}

TEST(Moment, MomentScalesWithTheLevel) {
    // Each unit of P multiplies Mo by ten and adds 2/3 to Mw.
    const textrec::MomentResult r0 = plateau_moment(0.0f);
    const textrec::MomentResult r3 = plateau_moment(3.0f);
    EXPECT_NEAR(r3.moment / r0.moment, 1000.0f, 0.01f);
    EXPECT_NEAR(r3.magnitude - r0.magnitude, 2.0f, 1e-5f);
}

TEST(Moment, LargePlateauOverflowsToInfinity) {
    const textrec::MomentResult finite = plateau_moment(20.4f);
    EXPECT_TRUE(std::isfinite(finite.moment));
    const textrec::MomentResult r = plateau_moment(21.0f);
    EXPECT_TRUE(std::isfinite(r.level));
    EXPECT_EQ(r.moment, std::numeric_limits<float>::infinity());
    EXPECT_EQ(r.magnitude, std::numeric_limits<float>::infinity());
}

TEST(Moment, VeryNegativePlateauUnderflowsToZeroAndMinusInfinity) {
    const textrec::MomentResult r = plateau_moment(-46.0f);
    EXPECT_EQ(r.level, 0.0f);
    EXPECT_EQ(r.moment, 0.0f);
    EXPECT_EQ(r.magnitude, -std::numeric_limits<float>::infinity());
}

TEST(Moment, NotANumberPropagates) {
    const textrec::MomentResult r = plateau_moment(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(r.level));
    EXPECT_TRUE(std::isnan(r.moment));
    EXPECT_TRUE(std::isnan(r.magnitude));
}

}  // namespace
