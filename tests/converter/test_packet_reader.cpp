// Reading packets from the input and naming their types.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "packet.h"
#include "packet_reader.h"
#include "run_settings.h"

using namespace pk;

namespace {

// Counts the whole packets Blk_read returns from an input of the given size.
int packets_in(size_t size) {
    FILE* f = std::tmpfile();
    std::vector<uint8_t> bytes(size, 0x44);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    FdIn = f;
    uint8_t buf[PKT_SIZE];
    int n = 0;
    while (Blk_read(buf) == 0) ++n;
    std::fclose(f);
    FdIn = nullptr;
    return n;
}

}  // namespace

TEST(BlkRead, WholePacketsOnlyThenEnd) {
    EXPECT_EQ(packets_in(0), 0);
    EXPECT_EQ(packets_in(2048), 2);
    EXPECT_EQ(packets_in(2047), 1);
    EXPECT_EQ(packets_in(1023), 0);
}

TEST(BlkRead, ReadErrorIsFatal) {
    // Reading a directory fails with an error, not an end of file.
    EXPECT_EXIT(
        {
            FileIn = "/";
            FdIn = std::fopen("/", "rb");
            uint8_t buf[PKT_SIZE];
            Blk_read(buf);
        },
        testing::ExitedWithCode(21), "");
}

TEST(CodeSet, KnownAndUnknownTypes) {
    struct Case {
        const char* letters;
        int type;
    };
    const Case cases[] = {{"EH", PT_EH},   {"ET", PT_ET},  {"DT", PT_DT}, {"SH", PT_SH},   {"SC", PT_SC},
                          {"DS", PT_DS},   {"CD", PT_CD},  {"OM", PT_OM}, {"AD", PT_AD},   {"DR", PT_DR},
                          {"NH", PT_NH},   {"NT", PT_NT},  {"FD", PT_FD}, {"dt", PT_NONE}, {"XX", PT_NONE},
                          {"HE", PT_NONE}, {"TD", PT_NONE}};  // straddles two codes of the table
    for (const auto& c : cases) {
        const uint8_t pkt[2] = {static_cast<uint8_t>(c.letters[0]), static_cast<uint8_t>(c.letters[1])};
        EXPECT_EQ(code_set(pkt), c.type) << c.letters;
    }
}
