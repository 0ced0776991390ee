#include "log_file.h"

#include <cstring>
#include <ctime>

#include "console_text.h"
#include "packet_layout.h"
#include "primitives.h"
#include "run_counters.h"
#include "run_settings.h"

namespace pk {

void Log_fhdr(FILE* fp) {
    // ctime's 24 characters (weekday, month, day, time, year) without its
    // line end; a time the C library cannot show prints as nothing.
    char stamp[64] = "";
    const time_t when = Sys_time;
    if (ctime_r(&when, stamp) == nullptr) stamp[0] = '\0';

    std::fprintf(fp, "%s - Version %s", Program, Version);
    std::fprintf(fp, "\r\nSystem time: %.24s", stamp);
    std::fprintf(fp, "\r\n");
    Settings_echo(fp, Echo::log, "\r\n");
    std::fprintf(fp, "\r\n\r\n");
}

namespace {

// The head line is built in a buffer and written in one piece: it is written
// for every packet (twice with the unit log), and printf's parsing of a dozen
// formats was a large part of the cost of logging.  Each piece gives exactly
// what the printf format named beside it gives.
class Line {
public:
    void text(const char* s) {
        while (*s != '\0') buf_[n_++] = *s++;
    }
    void chars(const char* s, size_t count) {  // "%.Ns" of a text without NUL
        for (size_t i = 0; i < count; ++i) buf_[n_++] = s[i];
    }
    void put(char c) { buf_[n_++] = c; }
    // Unsigned decimal, at least `digits` digits with leading zeros ("%0Nlu",
    // "%N.Nd" of a non-negative value, "%1.1u").
    void number(unsigned long v, int digits) {
        char tmp[24];
        int k = 0;
        do {
            tmp[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (k < digits) tmp[k++] = '0';
        while (k > 0) buf_[n_++] = tmp[--k];
    }
    void hex(unsigned v, int digits) {  // "%0NX" of a value that fits
        static const char x[] = "0123456789ABCDEF";
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) buf_[n_++] = x[(v >> shift) & 0xF];
    }
    void write(FILE* fp) const { std::fwrite(buf_, 1, n_, fp); }

private:
    char buf_[160];
    size_t n_ = 0;
};

}  // namespace

void log_head(FILE* fp, const uint8_t* pkt, int type, int /*unused*/) {
    Line line;
    // Type letters: "%.2s", which stops at a NUL.
    for (size_t i = 0; i < 2 && pkt[PKT_TYPE + i] != 0; ++i) line.put(static_cast<char>(pkt[PKT_TYPE + i]));

    // Continuity marker of the latest channel comparison, shown once.
    line.put(sign == 0 ? ' ' : (sign < 0 ? '-' : '+'));
    sign = 0;

    // BCD digits: unbcd gives one character per nibble, never a NUL.
    char year[2], time[12];
    unbcd(year, pkt + PKT_YEAR, 1);
    unbcd(time, pkt + PKT_TIME, 6);
    line.chars(year, 2);  // "%.2s:%.3s:%.2s:%.2s:%.2s.%.3s"
    line.put(':');
    line.chars(time, 3);
    line.put(':');
    line.chars(time + 3, 2);
    line.put(':');
    line.chars(time + 5, 2);
    line.put(':');
    line.chars(time + 7, 2);
    line.put('.');
    line.chars(time + 9, 3);

    if (type == PT_DT) {
        if (pkt[PKT_FLAGS] & FLAG_EXT) {
            char fine[8];
            unbcd(fine, pkt + dt::EXT_TIME_DIGITS, 4);
            line.chars(fine + 1, 3);  // "%.3s"
        } else {
            line.text("000");
        }
    } else {
        line.text("   ");
    }

    char expt[2];
    unbcd(expt, pkt + PKT_EXPT, 1);
    line.text(" X:");  // " X:%.2s"
    line.chars(expt, 2);
    line.text(" U:");  // " U:%04hX"
    line.hex(be16(pkt + PKT_UNIT), 4);

    if (type == PT_EH || type == PT_ET || type == PT_DT || type == PT_NH || type == PT_NT) {
        char event[4];
        unbcd(event, pkt + PKT_EVENT, 2);
        line.text(" E:");  // " E:%4.4s"
        line.chars(event, 4);
        line.text(" D:");  // " D:%1.1u"
        line.number(bcdtoi(pkt + PKT_STREAM, 1) + 1u, 1);
        if (type == PT_DT) {
            // Channel counted from 1: digits up to 9, then A, B, ... (a BCD
            // byte with nibbles above 9 runs on past Z, as its arithmetic gives).
            const unsigned c = bcdtoi(pkt + PKT_CHANNEL, 1) + 1u;
            const int shown = c <= 9 ? static_cast<int>('0' + c) : static_cast<int>('A' + (c - 10));
            line.text(" C:");
            line.put(static_cast<char>(static_cast<unsigned char>(shown)));
            line.text(" S:");  // " S:%4.4d"
            line.number(bcdtoi(pkt + PKT_NSAMP, 2), 4);
        } else {
            line.text("           ");  // 11 blanks in place of C and S
        }
        line.text(" F:");  // " F:%2.2X"
        line.hex(pkt[PKT_FORMAT], 2);
        line.text(" G:");  // " G:%2.2X"
        line.hex(pkt[PKT_FLAGS], 2);
    } else {
        line.text("                                ");  // 32 blanks
    }

    char count[4], seq[4];
    unbcd(count, pkt + PKT_BYTES, 2);
    unbcd(seq, pkt + PKT_SEQ, 2);
    line.text(" L:");  // " L:%4.4s"
    line.chars(count, 4);
    line.text(" N:");  // " N:%.4s"
    line.chars(seq, 4);
    // " B:%010ld": the counter is unsigned 32-bit; it prints as its unsigned
    // value even past 2^31 packets.
    line.text(" B:");
    line.number(Blk_cnt, 10);
    line.text("\r\n");
    line.write(fp);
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
    if (mode != 4) return;  // no other mode is ever asked for

    size_t n = bcdtoi(pkt + PKT_BYTES, 2);
    if (n > PKT_SIZE) n = PKT_SIZE;
    std::fputs("     ", fp);
    // The text's own line ends stay; any other byte outside printable ASCII
    // is written as "?", as on the console.
    for (size_t i = sh::TEXT; i < n; ++i) {
        const char c = static_cast<char>(pkt[i]);
        std::fputc(c == '\r' || c == '\n' ? c : Printable_char(c), fp);
        if (pkt[i] == '\n') std::fputs("     ", fp);
    }
    // A byte count of 24 or less leaves no text at all: the line end test
    // has no text byte to look at, and the empty text line is closed with
    // CR LF as a text without a line end would be.
    if (n <= sh::TEXT) {
        std::fputs("\r\n", fp);
    } else if (pkt[n - 1] != '\n') {
        if (pkt[n - 2] != '\r') std::fputc('\r', fp);
        std::fputc('\n', fp);
    }
    std::fputs("\r\n", fp);
}

void log_fd(FILE* /*fp*/, const uint8_t* /*pkt*/) {}

}  // namespace pk
