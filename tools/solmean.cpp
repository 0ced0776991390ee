// solmean: averaging solution records .
//
// Reads up to 10 free-format groups of 10 items (four reals, six integers)
// from "t1", echoes each on the console, prints the count, and writes to
// "res.dat" the mean and spread of each real column and the six integers of
// the first record with 8(F8.3,1X),6(I4,1X). Single precision throughout,
// one rounding per operation, in the documented order.
//
// DECISION (the record format leaves it open): the tables start at zero,
// like zero-initialised static tables, and a read that meets the
// end of file keeps the items it filled before it (free-format
// reading rule). So when "t1" has no complete record, the six integers of
// "res.dat" are 0 -- except those that an incomplete first group did fill
// before the end of file (its 5th to 10th values), which are written as read.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "textrec.h"

// Shown by -h or --help (standard output) and after a refused argument
// (standard error).
constexpr std::string_view kUsage =
    "Usage: solmean [-h | --help]\n"
    "       solmean --version\n"
    "Averages up to ten location solutions, in the current folder:\n"
    "  reads  t1       the solutions, four reals and six integers each\n"
    "  writes res.dat  the means, their spread and the first six integers\n"
    "  shows  every solution read, on the console\n"
    "Takes no other argument; see solmean(1).\n";

int main(int argc, char** argv) {
    return textrec::run_program("solmean", kUsage, argc, argv, [] {
        constexpr int kMax = 10;
        float r1[kMax] = {}, r2[kMax] = {}, r3[kMax] = {}, r4[kMax] = {};
        std::int32_t k1[kMax] = {}, k2[kMax] = {}, k3[kMax] = {}, k4[kMax] = {}, k5[kMax] = {}, k6[kMax] = {};

        textrec::InputFile t1("t1");
        textrec::OutputFile res("res.dat");

        std::int32_t n = 0;
        for (int i = 0; i < kMax; ++i) {
            if (!t1.try_read_free({r1[i], r2[i], r3[i], r4[i], k1[i], k2[i], k3[i], k4[i], k5[i], k6[i]})) {
                break;  // end of file, also inside a group: that group is not counted
            }
            textrec::console_write_free(
                {r1[i], r2[i], r3[i], r4[i], k1[i], k2[i], k3[i], k4[i], k5[i], k6[i]});
            n = i + 1;
        }
        t1.close();
        textrec::console_write_free({"Promediando ", n, " datos"});

        const float* cols[4] = {r1, r2, r3, r4};
        float mean[4], spread[4];
        const float fn = static_cast<float>(n);
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int i = 0; i < n; ++i) s = cols[j][i] + s;
            const float m = s / fn;
            float q = 0.0f;
            for (int i = 0; i < n; ++i) {
                const float dev = m - cols[j][i];
                const float sq = dev * dev;
                q = sq + q;
            }
            mean[j] = m;
            spread[j] = std::sqrt(q) / fn;
        }

        res.write_fixed("8(F8.3,1X),6(I4,1X)",
                        {mean[0], spread[0], mean[1], spread[1], mean[2], spread[2], mean[3], spread[3],
                         k1[0], k2[0], k3[0], k4[0], k5[0], k6[0]});
        res.close();
    });
}
