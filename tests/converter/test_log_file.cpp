// Log file writer: file header, head lines, hex dump and text dump, each
// compared byte for byte with golden texts under golden/log_file, from
// packets made with the packet builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "golden_text.h"
#include "log_file.h"
#include "packet_builder.h"
#include "packet_layout.h"
#include "packet_reader.h"
#include "run_counters.h"
#include "run_state_fixture.h"
#include "run_settings.h"

using namespace pk;

namespace {

class LogFile : public pkrun::RunStateTest {};

pb::Packet sh_packet(std::string_view text) { return pb::make_sh(pb::Header{}, text); }

}  // namespace

TEST_F(LogFile, FileHeaderShowsTheRunSettings) {
    setenv("TZ", "UTC", 1);
    tzset();
    Sys_time = 1000000000;  // Sun Sep  9 01:46:40 2001 UTC
    FileIn = "data/run.2012.001.dat";
    FileIni = "/etc/pk/pku.ini - not found; using defaults";
    DirOrg = "/home/obs";
    DirOut = "/home/obs/out/";
    Path_option = 3;
    Name_option = 1;
    Log_dt = 1;
    FileLog = "/home/obs/out/run.2012.001.pkl";
    Qcc_on = 1;
    FileQcc = "/home/obs/out/run.2012.001.qcc";
    Smp_rate_cmd = 0.125f;
    Smp_limit = 5000;
    Smp_skip = 10;
    Cmd_line = "./pk_sac data/run.2012.001.dat out -P3 -ni -d+ -q+ -R1/8 -S5000 -T10";
    const std::string expected = golden::text("log_file/file_header.txt");
    EXPECT_EQ(golden::written(Log_fhdr), expected);

    // A name option the command line never sets reads "Station"; the two
    // fixed flags follow Flag_info.
    Name_option = 2;
    Flag_info.gather = 1;
    Flag_info.trace_hdr = 0;
    std::string other = expected;
    golden::replace_all(other, "Name Option : Unit ID", "Name Option : Station");
    golden::replace_all(other, "Gather : NO", "Gather : YES");
    golden::replace_all(other, "trace Hdr : YES", "trace Hdr : NO");
    EXPECT_EQ(golden::written(Log_fhdr), other);
}

TEST_F(LogFile, HeadLinesOfEveryKind) {
    // EH: event fields without C and S, three blanks for the finer time.
    pb::Header eh;
    eh.experiment = 7;
    eh.year = 12;
    eh.unit = 0x9F12;
    eh.time = {123, 14, 5, 9, 876};
    eh.bytes = 416;
    eh.seq = 17;
    eh.event = 427;
    eh.stream = 8;
    const pb::Packet p_eh = pb::make_packet("EH", eh);

    // DT with the extension: finer time digits, channel 10 shown as A, and
    // the "+" of a packet that started later than expected.
    pb::Header dt;
    dt.channel = 9;
    dt.nsamp = 123;
    dt.flags = pb::FLAG_EXT;
    dt.format = 0xC0;
    dt.bytes = 1024;
    const pb::Packet p_dt_ext =
        pb::make_packet("DT", dt).bytes_at(dt::EXT_TIME_DIGITS, {0x12, 0x34, 0x56, 0x78});

    // DT without the extension: "000"; channel and stream 0 show as 1.
    pb::Header dt0;
    dt0.experiment = 99;
    dt0.year = 99;
    dt0.unit = 0x0000;
    dt0.time = {366, 23, 59, 59, 999};
    dt0.bytes = 1024;
    dt0.seq = 9999;
    dt0.event = 9999;
    dt0.nsamp = 500;
    dt0.format = 0x16;
    const pb::Packet p_dt =
        pb::make_packet("DT", dt0).bytes_at(dt::EXT_TIME_DIGITS, {0x12, 0x34, 0x56, 0x78});

    // SC: 32 blanks in place of the event part.
    pb::Header sc;
    sc.experiment = 1;
    sc.year = 13;
    sc.unit = 0xFFFF;
    sc.time = {2, 3, 4, 5, 6};
    sc.seq = 2;
    const pb::Packet p_sc = pb::make_packet("SC", sc);

    // NT: event part with 11 blanks; stream byte 0x15 shows 16.
    pb::Header nt;
    nt.experiment = 3;
    nt.year = 20;
    nt.unit = 0xABCD;
    nt.time = {10, 10, 10, 10, 100};
    nt.bytes = 58;
    nt.seq = 3;
    nt.event = 12;
    nt.flags = 0x04;
    nt.format = 0xFF;
    const pb::Packet p_nt = pb::make_packet("NT", nt).u8(PKT_STREAM, 0x15);

    // DT with BCD nibbles above 9 everywhere: printed as ':' to '?'.
    pb::Header bad;
    bad.unit = 0x0102;
    bad.flags = pb::FLAG_EXT;
    bad.format = 0xC2;
    pb::Packet p_bad = pb::make_packet("DT", bad);
    p_bad.u8(PKT_EXPT, 0x0A).u8(PKT_YEAR, 0xF0).bytes_at(PKT_TIME, {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F});
    p_bad.bytes_at(PKT_BYTES, {0x0B, 0xC0, 0x00, 0x0F, 0xFF, 0xFF, 0x99, 0x15, 0x1A, 0x00});  // bytes 12-21
    p_bad.bytes_at(dt::EXT_TIME_DIGITS, {0xAB, 0xCD, 0xEF, 0x01});

    const std::string text = golden::written([&](FILE* fp) {
        Blk_cnt = 0;
        log_head(fp, p_eh.data(), 1, 0);
        Blk_cnt = 41;
        sign = 3;
        log_head(fp, p_dt_ext.data(), 3, 0);
        Blk_cnt = 4294967295u;
        sign = -1;
        log_head(fp, p_dt.data(), 3, 0);
        Blk_cnt = 7;
        log_head(fp, p_sc.data(), 5, 0);
        Blk_cnt = 8;
        log_head(fp, p_nt.data(), 12, 0);
        Blk_cnt = 123456789;
        log_head(fp, p_bad.data(), 3, 0);
    });
    EXPECT_EQ(text, golden::text("log_file/head_lines.txt"));
}

TEST_F(LogFile, MarkerIsPrintedOnceThenCleared) {
    const pb::Packet p = pb::make_packet("SH");
    sign = -7;
    const std::string first = golden::written([&](FILE* fp) { log_head(fp, p.data(), 4, 0); });
    EXPECT_EQ(sign, 0);
    const std::string second = golden::written([&](FILE* fp) { log_head(fp, p.data(), 4, 0); });
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first.substr(0, 3), "SH-");
    EXPECT_EQ(second.substr(0, 3), "SH ");
    EXPECT_EQ(first.substr(3), second.substr(3));
}

TEST_F(LogFile, OtherTypesLineUpWithThirtyTwoBlanks) {
    for (const char* type : {"SH", "SC", "DS", "CD", "OM", "AD", "DR", "FD"}) {
        pb::Header h;
        h.unit = 0x0A0B;
        h.time = {45, 6, 7, 8, 9};
        h.year = 1;
        h.seq = 4321;
        const pb::Packet p = pb::make_packet(type, h);
        const int code = code_set(p.data());
        const std::string line = golden::written([&](FILE* fp) { log_head(fp, p.data(), code, 0); });
        EXPECT_EQ(line, std::string(type) + " 01:045:06:07:08.009    X:00 U:0A0B" + std::string(32, ' ') +
                            " L:1024 N:4321 B:0000000000\r\n")
            << type;
    }
}

TEST_F(LogFile, HexStrFormatsSixteenBytes) {
    const uint8_t bytes[16] = {0x00, 0x41, 0x7E, 0x7F, 0x20, 0x1F, 0x80, 0xFF,
                               0x30, 0x39, 0x0D, 0x0A, 0x61, 0x7A, 0x2D, 0x25};
    char text[HEX_STR_SIZE + 4];
    std::memset(text, '#', sizeof text);
    hex_str(text, bytes);
    EXPECT_EQ(std::string(text), "00 41 7E 7F 20 1F 80 FF - 30 39 0D 0A 61 7A 2D 25   .A~. ...09..az-%");
    EXPECT_EQ(std::strlen(text), 68u);
    EXPECT_EQ(text[69], '#');
}

TEST_F(LogFile, HexDumpOfAllBytes) {
    pb::Packet p;
    for (size_t i = 0; i < PKT_SIZE; ++i) p.u8(i, uint8_t(i));
    EXPECT_EQ(golden::written([&](FILE* fp) { log_block(fp, p.data(), 0); }),
              golden::text("log_file/hex_dump.txt"));
}

TEST_F(LogFile, TextDumpOfStateOfHealthPackets) {
    std::string long_text;
    for (int i = 0; i < 1000; ++i) long_text += char('a' + i % 26);
    struct Case {
        const char* golden;
        pb::Packet packet;
    };
    const Case cases[] = {
        {"sh_crlf.txt", sh_packet("Clock locked\r\nBattery 12.5V\r\n")},
        {"sh_no_line_end.txt", sh_packet("GPS ok")},
        {"sh_lf.txt", sh_packet("abc\n")},
        {"sh_cr.txt", sh_packet("abc\r")},
        {"sh_cr_before_last.txt", sh_packet("ab\rc")},
        {"sh_multi_lf.txt", sh_packet("line 1\n\nline 3\r\nend")},
        // A byte count above 1024 (9999) is taken as 1024.
        {"sh_long.txt", sh_packet(long_text).byte_count(9999)},
        // Only the bytes within the byte count are text.
        {"sh_one_char.txt", sh_packet("Q and more").byte_count(25)},
        // Byte counts of 24 or less leave no text: an empty indented line.
        {"sh_no_text.txt", sh_packet("ignored\n").byte_count(24)},
        {"sh_no_text.txt", sh_packet("ignored\n").byte_count(1)},
        {"sh_no_text.txt", sh_packet("ignored\n").byte_count(0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(golden::written([&](FILE* fp) { log_block(fp, c.packet.data(), 4); }),
                  golden::text(std::string("log_file/") + c.golden))
            << c.golden;
}

TEST_F(LogFile, FilterPacketListingWritesNothing) {
    const pb::Packet p = pb::make_packet("FD");
    EXPECT_EQ(golden::written([&](FILE* fp) { log_fd(fp, p.data()); }), "");
}
