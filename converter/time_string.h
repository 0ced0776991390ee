// Time strings: 16 ASCII digits YYYYDDDHHMMSSmmm in a 17-byte field.  A
// byte-wise comparison is a chronological one; an empty string means no time.
#pragma once

#include <cstdint>

namespace pk {

struct TIMFLD_T {
    int16_t year, doy, hour, min, sec, msec, usec;
};

// Time string of a data packet from its common header (bytes 2-15).
void Pkt_time_str(char* dst17, const uint8_t* pkt);
// The same time in microseconds since 1970-01-01 (UTC), with the three finer
// digits of a data packet's extension when it has one.
int64_t Pkt_time_usec(const uint8_t* pkt);
// Advances the string in place by the sample count held in the 2 BCD bytes at
// nsamp, at rate samples per second (rate 0 leaves it unchanged).
void add_str_tim(char* tstr, float rate, const uint8_t* nsamp);
// Seconds from first to second, single precision (negative when earlier).
float Time_update(const char* first, const char* second);
// Seconds from b to a when a is later than b, else 0.0.
double Time_dif(const char* a, const char* b);
// Seconds from b to a, negative when a is earlier than b.
double Time_dif_signed(const char* a, const char* b);
// Elapsed seconds from the start of the day before 1984-001.
double Time_cvt(const TIMFLD_T& t);
void Time_atoil(TIMFLD_T& t, const char* s);

}  // namespace pk
