#include "log_file.h"

#include <cstring>
#include <ctime>

#include "packet.h"
#include "primitives.h"
#include "run_counters.h"
#include "run_settings.h"

namespace {
const char* yes_no(unsigned flag) { return flag ? "YES" : "NO"; }

const char* name_option_text(uint16_t option) {
    switch (option) {
        case 0: return "Auto";
        case 1: return "Unit ID";
        default: return "Station";
    }
}
}  // namespace

void Log_fhdr(FILE* fp) {
    // ctime's 24 characters (weekday, month, day, time, year) without its
    // line end; a time the C library cannot show prints as nothing.
    char stamp[64] = "";
    const time_t when = Sys_time;
    if (ctime_r(&when, stamp) == nullptr) stamp[0] = '\0';

    std::fprintf(fp, "%s - Version %s", Program, Version);
    std::fprintf(fp, "\r\nSystem time: %.24s", stamp);
    std::fprintf(fp, "\r\n\r\n     Input File : %s", FileIn.c_str());
    std::fprintf(fp, "\r\n       INI File : %s", FileIni.c_str());
    std::fprintf(fp, "\r\n  Original Path : %s", DirOrg.c_str());
    std::fprintf(fp, "\r\n    Output Path : %s", DirOut.c_str());
    std::fprintf(fp, "\r\n    Path Option : %u", static_cast<unsigned>(Path_option));
    std::fprintf(fp, "\r\n    Name Option : %s", name_option_text(Name_option));
    std::fprintf(fp, "\r\n         Gather : %s", yes_no(Flag_info.gather));
    std::fprintf(fp, "\r\n      trace Hdr : %s", yes_no(Flag_info.trace_hdr));
    std::fprintf(fp, "\r\n     Log enable : %s", yes_no(Log_on));
    std::fprintf(fp, "\r\n    Log DT Blks : %s", yes_no(Log_dt));
    std::fprintf(fp, "\r\n       Log File : %s", FileLog.c_str());
    std::fprintf(fp, "\r\n     QCC enable : %s", yes_no(Qcc_on));
    std::fprintf(fp, "\r\n       QCC File : %s", FileQcc.c_str());
    std::fprintf(fp, "\r\n    Sample Rate : %.4f", static_cast<double>(Smp_rate_cmd));
    std::fprintf(fp, "\r\n    Max Samples : %lu", static_cast<unsigned long>(Smp_limit));
    std::fprintf(fp, "\r\n   Skip Samples : %lu", static_cast<unsigned long>(Smp_skip));
    std::fprintf(fp, "\r\n   Command Line : %s", Cmd_line.c_str());
    std::fprintf(fp, "\r\n\r\n");
}

void log_head(FILE* fp, const uint8_t* pkt, int type, int /*unused*/) {
    // Type letters: printed with "%.2s" like every text field of the line.
    std::fprintf(fp, "%.2s", reinterpret_cast<const char*>(pkt + PKT_TYPE));

    // Continuity marker of the latest channel comparison, shown once.
    std::fputc(sign == 0 ? ' ' : (sign < 0 ? '-' : '+'), fp);
    sign = 0;

    char year[2], time[12];
    unbcd(year, pkt + PKT_YEAR, 1);
    unbcd(time, pkt + PKT_TIME, 6);
    std::fprintf(fp, "%.2s:%.3s:%.2s:%.2s:%.2s.%.3s", year, time, time + 3, time + 5, time + 7,
                 time + 9);

    if (type == PT_DT) {
        if (pkt[PKT_FLAGS] & FLAG_EXT) {
            char fine[8];
            unbcd(fine, pkt + PKT_DATA, 4);
            std::fprintf(fp, "%.3s", fine + 1);
        } else {
            std::fputs("000", fp);
        }
    } else {
        std::fputs("   ", fp);
    }

    char expt[2];
    unbcd(expt, pkt + PKT_EXPT, 1);
    std::fprintf(fp, " X:%.2s", expt);
    std::fprintf(fp, " U:%04hX", static_cast<unsigned short>(be16(pkt + PKT_UNIT)));

    if (type == PT_EH || type == PT_ET || type == PT_DT || type == PT_NH || type == PT_NT) {
        char event[4];
        unbcd(event, pkt + PKT_EVENT, 2);
        std::fprintf(fp, " E:%4.4s", event);
        std::fprintf(fp, " D:%1.1u", bcdtoi(pkt + PKT_STREAM, 1) + 1u);
        if (type == PT_DT) {
            // Channel counted from 1: digits up to 9, then A, B, ... (a BCD
            // byte with nibbles above 9 runs on past Z, as its arithmetic gives).
            const unsigned c = bcdtoi(pkt + PKT_CHANNEL, 1) + 1u;
            const int shown = c <= 9 ? static_cast<int>('0' + c) : static_cast<int>('A' + (c - 10));
            std::fputs(" C:", fp);
            std::fputc(static_cast<unsigned char>(shown), fp);
            std::fprintf(fp, " S:%4.4d", static_cast<int>(bcdtoi(pkt + PKT_NSAMP, 2)));
        } else {
            std::fputs("           ", fp);   // 11 blanks in place of C and S
        }
        std::fprintf(fp, " F:%2.2X", static_cast<unsigned>(pkt[PKT_FORMAT]));
        std::fprintf(fp, " G:%2.2X", static_cast<unsigned>(pkt[PKT_FLAGS]));
    } else {
        std::fputs("                                ", fp);   // 32 blanks
    }

    char count[4], seq[4];
    unbcd(count, pkt + PKT_BYTES, 2);
    unbcd(seq, pkt + PKT_SEQ, 2);
    std::fprintf(fp, " L:%4.4s", count);
    std::fprintf(fp, " N:%.4s", seq);
    // The counter is unsigned 32-bit; it prints as its unsigned value even
    // past 2^31 packets (a 32-bit long would have shown it negative).
    std::fprintf(fp, " B:%010ld", static_cast<long>(Blk_cnt));
    std::fputs("\r\n", fp);
}

void hex_str(char* text, const uint8_t* bytes16) {
    static const char digits[] = "0123456789ABCDEF";
    char* p = text;
    for (int i = 0; i < 16; ++i) {
        if (i == 8) {
            *p++ = '-';
            *p++ = ' ';
        }
        *p++ = digits[bytes16[i] >> 4];
        *p++ = digits[bytes16[i] & 0x0F];
        *p++ = ' ';
    }
    *p++ = ' ';
    *p++ = ' ';
    for (int i = 0; i < 16; ++i)
        *p++ = (bytes16[i] >= 32 && bytes16[i] <= 126) ? static_cast<char>(bytes16[i]) : '.';
    *p = '\0';
}

void log_block(FILE* fp, const uint8_t* pkt, int mode) {
    if (mode == 0) {
        char text[HEX_STR_SIZE];
        for (unsigned offset = 0; offset < PKT_SIZE; offset += 16) {
            hex_str(text, pkt + offset);
            std::fprintf(fp, "     %03X   %s\r\n", offset, text);
        }
        std::fputs("\r\n", fp);
        return;
    }
    if (mode != 4) return;   // no other mode is ever asked for

    size_t n = bcdtoi(pkt + PKT_BYTES, 2);
    if (n > PKT_SIZE) n = PKT_SIZE;
    std::fputs("     ", fp);
    for (size_t i = PKT_DATA; i < n; ++i) {
        std::fputc(pkt[i], fp);
        if (pkt[i] == '\n') std::fputs("     ", fp);
    }
    // A byte count of 24 or less leaves no text at all: the line end test
    // has no text byte to look at, and the empty text line is closed with
    // CR LF as a text without a line end would be.
    if (n <= PKT_DATA) {
        std::fputs("\r\n", fp);
    } else if (pkt[n - 1] != '\n') {
        if (pkt[n - 2] != '\r') std::fputc('\r', fp);
        std::fputc('\n', fp);
    }
    std::fputs("\r\n", fp);
}

void log_fd(FILE* /*fp*/, const uint8_t* /*pkt*/) {}
