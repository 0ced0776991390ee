#include "time_string.h"

#include <cstdio>
#include <cstring>

#include "packet.h"
#include "packet_layout.h"
#include "primitives.h"

namespace pk {

namespace {

// White space as the text-to-integer conversions skip it (C locale).
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Signed decimal integer of at most width characters, read as atoi reads
// it: leading white space skipped, an optional sign, digits up to the first
// other character; no digits give 0.
int field_int(const char* s, int width) {
    int i = 0;
    while (i < width && is_space(s[i])) ++i;
    bool neg = false;
    if (i < width && (s[i] == '-' || s[i] == '+')) neg = (s[i++] == '-');
    int v = 0;
    for (; i < width && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    return neg ? -v : v;
}

// Reads the fields of a time string, stopping at its terminating NUL so that
// an empty or short string gives zero fields.
int str_field(const char* s, size_t offset, int width) {
    const size_t len = strnlen(s, 16);
    if (offset >= len) return 0;
    const int avail = static_cast<int>(len - offset);
    return field_int(s + offset, width < avail ? width : avail);
}

// The fields of a time string, YYYYDDDHHMMSSmmm: where each begins and how
// many characters it has.
enum Time_field { YEAR, DOY, HOUR, MINUTE, SECOND, MSEC, TIME_FIELDS };
constexpr int FIELD_AT[TIME_FIELDS] = {0, 4, 7, 9, 11, 13};
constexpr int FIELD_WIDTH[TIME_FIELDS] = {4, 3, 2, 2, 2, 3};

bool sixteen_digits(const char* s) {
    for (int i = 0; i < 16; ++i)  // stops at a NUL: no read past a shorter string
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// All fields of a time string.  The usual string, sixteen digits, is read
// straight; any other field by field as str_field reads it (the same
// values for sixteen digits).
void time_fields(const char* s, int (&out)[TIME_FIELDS]) {
    const bool digits = sixteen_digits(s);
    for (int k = 0; k < TIME_FIELDS; ++k) {
        if (!digits) {
            out[k] = str_field(s, static_cast<size_t>(FIELD_AT[k]), FIELD_WIDTH[k]);
            continue;
        }
        int v = 0;
        for (int i = 0; i < FIELD_WIDTH[k]; ++i) v = v * 10 + (s[FIELD_AT[k] + i] - '0');
        out[k] = v;
    }
}

}  // namespace

void Pkt_time_str(char* dst17, const uint8_t* pkt) {
    // The year within the century and DDDHHMMSSmmm, as digit characters.
    char year[2], time[12];
    unbcd(year, pkt + PKT_YEAR, 1);
    unbcd(time, pkt + PKT_TIME, 6);
    const int yy = (pkt[PKT_YEAR] >> 4) * 10 + (pkt[PKT_YEAR] & 0x0F);
    const char* century = yy <= 84 ? "20" : "19";
    std::memcpy(dst17, century, 2);
    std::memcpy(dst17 + 2, year, 2);
    std::memcpy(dst17 + 4, time, 12);
    dst17[16] = '\0';
}

namespace {

// Days from 1970-01-01 to the first of January of year (Gregorian).
int64_t days_to_year(int64_t year) {
    const int64_t y = year - 1;
    return 365 * (year - 1970) + (y / 4 - y / 100 + y / 400) - (1969 / 4 - 1969 / 100 + 1969 / 400);
}

}  // namespace

int64_t Pkt_time_usec(const uint8_t* pkt) {
    char t[17];
    Pkt_time_str(t, pkt);
    TIMFLD_T f{};
    Time_atoil(f, t);
    int usec = 0;
    if (pkt[PKT_FLAGS] & FLAG_EXT) {
        char fine[8];
        unbcd(fine, pkt + dt::EXT_TIME_DIGITS, 4);
        usec = field_int(fine + 1, 3);
    }
    const int64_t days = days_to_year(f.year) + f.doy - 1;
    const int64_t secs = ((days * 24 + f.hour) * 60 + f.min) * 60 + f.sec;
    return secs * 1000000 + int64_t{f.msec} * 1000 + usec;
}

namespace {

// Writes v as exactly `width` decimal digits (v has at most that many).
void put_digits(char* dst, unsigned long long v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        dst[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

}  // namespace

void add_str_tim(char* tstr, float rate, const uint8_t* nsamp) {
    const unsigned n = bcd2i(nsamp, 2);
    // 64-bit fields: a damaged rate (a tiny positive value) can push the time
    // years ahead; the carries are done by division, which gives the same
    // result as carrying one unit at a time, without looping for ever.
    int f[TIME_FIELDS];
    time_fields(tstr, f);
    unsigned long long year = static_cast<unsigned long long>(f[YEAR]);
    long long day = f[DOY];
    unsigned long long hour = static_cast<unsigned long long>(f[HOUR]);
    unsigned long long minute = static_cast<unsigned long long>(f[MINUTE]);
    unsigned long long second = static_cast<unsigned long long>(f[SECOND]);
    unsigned long long msec = static_cast<unsigned long long>(f[MSEC]);
    if (rate != 0.0f) {
        const long double sum = static_cast<long double>(msec) + 1000.0L * n / rate;
        // The sum is cut towards zero; it is kept within what the fields can
        // carry (a few hundred million years), so no conversion overflows.
        constexpr long double kMaxMsec = 1e19L / 1000.0L;
        msec = sum <= 0.0L ? 0 : static_cast<unsigned long long>(sum < kMaxMsec ? sum : kMaxMsec);
    }
    second += msec / 1000;
    msec %= 1000;
    minute += second / 60;
    second %= 60;
    hour += minute / 60;
    minute %= 60;
    day += static_cast<long long>(hour / 24);
    hour %= 24;
    const long long year_days = year % 4 == 0 ? 366 : 365;
    if (day > year_days) {
        const long long years = (day - 1) / year_days;
        year += static_cast<unsigned long long>(years);
        day -= years * year_days;
    }
    if (year <= 9999 && day >= 0 && day <= 999) {
        // The usual case, without the cost of a formatted print per packet.
        const unsigned long long fields[TIME_FIELDS] = {
            year, static_cast<unsigned long long>(day), hour, minute, second, msec};
        for (int k = 0; k < TIME_FIELDS; ++k) put_digits(tstr + FIELD_AT[k], fields[k], FIELD_WIDTH[k]);
    } else {
        // Fields out of their widths (damaged input): the text as printed,
        // cut to the 16 characters of the field.
        char out[96];
        std::snprintf(out, sizeof out, "%04llu%03lld%02llu%02llu%02llu%03llu", year, day, hour, minute,
                      second, msec);
        std::memcpy(tstr, out, 16);
    }
    tstr[16] = '\0';
}

void Time_atoil(TIMFLD_T& t, const char* s) {
    int f[TIME_FIELDS];
    time_fields(s, f);
    t.year = static_cast<int16_t>(f[YEAR]);
    t.doy = static_cast<int16_t>(f[DOY]);
    t.hour = static_cast<int16_t>(f[HOUR]);
    t.min = static_cast<int16_t>(f[MINUTE]);
    t.sec = static_cast<int16_t>(f[SECOND]);
    t.msec = static_cast<int16_t>(f[MSEC]);
    t.usec = 0;
}

double Time_cvt(const TIMFLD_T& t) {
    if (t.year < 1984) return 0.0;
    const long years = t.year - 1984;
    const long days = 365 * years + (years + 3) / 4 + t.doy;
    return static_cast<double>(((days * 24 + t.hour) * 60 + t.min) * 60 + t.sec) + t.msec / 1000.0 +
           t.usec / 1000000.0;
}

float Time_update(const char* first, const char* second) {
    TIMFLD_T a{}, b{};
    Time_atoil(a, first);
    Time_atoil(b, second);
    return static_cast<float>(Time_cvt(b) - Time_cvt(a));
}

double Time_dif(const char* a, const char* b) {
    const double d = Time_dif_signed(a, b);
    return d > 0.0 ? d : 0.0;
}

double Time_dif_signed(const char* a, const char* b) {
    TIMFLD_T ta{}, tb{};
    Time_atoil(ta, a);
    Time_atoil(tb, b);
    return Time_cvt(ta) - Time_cvt(tb);
}

}  // namespace pk
