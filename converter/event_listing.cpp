// Listings of EH/ET and NH/NT packets.  All fields are ASCII text at fixed
// positions and are printed as they stand, cut to the width of their format.
#include "event_listing.h"

#include "listing_text.h"
#include "packet.h"
#include "primitives.h"
#include "sensor_catalogue.h"

namespace pk {

namespace {

// Event header fields.
constexpr size_t EH_SHORT_TEXT = 24;    // 31 characters, the whole listing of a short header
constexpr unsigned EH_SHORT_BELOW = 58;  // byte counts below this make a short header
constexpr size_t EH_TIME_SOURCE = 57;
constexpr size_t EH_PLL_DAYS = 58;
constexpr size_t EH_STATION_EXT = 59;
constexpr size_t EH_STATION = 60;
constexpr size_t EH_STREAM = 64;
constexpr size_t EH_RATE = 88;
constexpr size_t EH_TRIGGER_TYPE = 92;
constexpr size_t EH_TRIGGER_TIME = 96;
constexpr size_t EH_FIRST_TIME = 112;
constexpr size_t EH_DETRIGGER_TIME = 128;
constexpr size_t EH_LAST_TIME = 144;
constexpr size_t EH_TRIGGER_FINE = 848;  // three further digits of each time
constexpr size_t EH_FIRST_FINE = 851;
constexpr size_t EH_DETRIGGER_FINE = 854;
constexpr size_t EH_LAST_FINE = 857;
constexpr size_t EH_INSTALLED = 860;
constexpr size_t EH_COMMENT = 862;
constexpr size_t EH_FILTERS = 902;
constexpr size_t EH_POSITION = 918;
constexpr size_t LINK_MARK = 1016;  // 6 bytes: not all blank in the link variant
constexpr size_t LINK_MARK_LEN = 6;

// Per-channel fields of channel c: base + step * c.
constexpr size_t CH_BIT_WEIGHT = 160, CH_TRUE_WEIGHT = 288;  // 8 characters each
constexpr size_t CH_GAIN = 416, CH_RESOLUTION = 432, CH_FULL_SCALE = 448;
constexpr size_t CH_SEED = 464;         // 4 characters
constexpr size_t CH_SENSOR_FS = 528;
constexpr size_t CH_SENSOR_VPU = 544;   // 6 characters
constexpr size_t CH_UNITS = 640;
constexpr size_t CH_STATION_CHN = 656;  // 3 characters
constexpr unsigned CHANNELS_PER_PACKET = 16;

// Link parameters of the recorder (EH/ET) and of the receiver (NH/NT).
constexpr TextField DAU_LINK[] = {
    text_field(960, "   ZAV-DAU Version        : ", "%.8s\r\n"),
    text_field(968, "   ZAV-DAU Xmitter Freq   : ", "%.8s\r\n"),
    text_field(976, "   ZAV-DAU Xmitter Id     : ", "%.8s\r\n"),
    text_field(984, "   ZAV-DAU Xmitter Site   : ", "%.8s\r\n"),
    text_field(992, "   ZAV-DAU Sensor         : ", "%.8s\r\n"),
    text_field(1000, "   ZAV-DAU Receiver Site  : ", "%.8s\r\n"),
    text_field(1012, "   ZAV-DAU Propagatn Delay: ", "%.4s\r\n"),
    text_field(1016, "   ZAV-DAU Data Chn       : ", "%.2s\r\n"),
    text_field(1018, "   ZAV-DAU Data Chn Positn: ", "%.4s\r\n"),
    text_field(954, "   ZAV-DAU Overscale Count: ", "%.6s\r\n"),
};
constexpr TextField CRU_LINK[] = {
    text_field(960, "   ZAV-CRU Version        : ", "%.8s\r\n"),
    text_field(968, "   ZAV-CRU Xmitter Freq   : ", "%.8s\r\n"),
    text_field(976, "   ZAV-CRU Xmitter Id     : ", "%.8s\r\n"),
    text_field(984, "   ZAV-CRU Xmitter Site   : ", "%.8s\r\n"),
    text_field(992, "   ZAV-CRU (Xmitter Freq) : ", "%.8s\r\n"),
    text_field(1000, "   ZAV-CRU Site           : ", "%.8s\r\n"),
    text_field(1012, "   ZAV-CRU Propagatn Delay: ", "%.4s\r\n"),
    text_field(1016, "   ZAV-CRU Data Chn       : ", "%.2s\r\n"),
    text_field(1018, "   ZAV-CRU Data Chn Positn: ", "%.4s\r\n"),
};
static_assert(all_sized(DAU_LINK) && all_sized(CRU_LINK));

const char* text_at(const uint8_t* pkt, size_t pos) { return pkt_text(pkt + pos); }

// The link variant carries a data channel and its position in bytes
// 1016-1021; each packet is judged on its own bytes.
bool link_variant(const uint8_t* pkt) {
    for (size_t i = 0; i < LINK_MARK_LEN; ++i)
        if (pkt[LINK_MARK + i] != ' ') return true;
    return false;
}

// Sample rate, and in the normal variant the trigger type; the link variant
// uses the trigger-type bytes for a longer rate.
void put_rate(FILE* fp, const uint8_t* pkt) {
    std::fputs("   Sample rate            : ", fp);
    if (link_variant(pkt)) {
        std::fprintf(fp, "%.8s\r\n", text_at(pkt, EH_RATE));
        return;
    }
    std::fprintf(fp, "%.4s\r\n", text_at(pkt, EH_RATE));
    std::fputs("   Trigger type           : ", fp);
    std::fprintf(fp, "%.4s\r\n", text_at(pkt, EH_TRIGGER_TYPE));
}

// A YYYYDDDHHMMSSmmm time text and its three further digits, split into
// fields; no line end.
void put_time(FILE* fp, const uint8_t* pkt, size_t time, size_t fine) {
    const char* t = text_at(pkt, time);
    std::fprintf(fp, "%4.4s:%3.3s:%2.2s:%2.2s:%2.2s.%3.3s%3.3s", t, t + 4, t + 7, t + 9, t + 11,
                 t + 13, text_at(pkt, fine));
}

// A time that is absent when its first character is a blank: the label
// alone then.
void put_optional_time(FILE* fp, const uint8_t* pkt, const char* label, size_t time, size_t fine) {
    std::fputs(label, fp);
    if (pkt[time] != ' ') put_time(fp, pkt, time, fine);
    std::fputs("\r\n", fp);
}

const char* time_source(uint8_t code) {
    if (code == '1') return "Internal";
    if (code == '2') return "GPS     ";
    return "Unknown ";
}

// Row of the gain table named by a hexadecimal digit, -1 for any other
// character.
int gain_row(uint8_t code) {
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'A' && code <= 'F') return code - 'A' + 10;
    if (code >= 'a' && code <= 'f') return code - 'a' + 10;
    return -1;
}

// Gain column of a channel row.  A gain code that is not a hexadecimal digit
// names no row of the gain table: rather than invent a gain, the column
// shows "?" in its six places, so the table keeps its shape.
void put_gain(FILE* fp, uint8_t code) {
    const int row = gain_row(code);
    if (row < 0)
        std::fprintf(fp, "%6s", "?");
    else
        std::fprintf(fp, "%6.0f", static_cast<double>(Gain_info[row]));
}

void put_channel_row(FILE* fp, const uint8_t* pkt, size_t c, unsigned number) {
    std::fprintf(fp, "    Chn %2u(%.3s) : %.8s  %.8s  ", number, text_at(pkt, CH_STATION_CHN + 3 * c),
                 text_at(pkt, CH_BIT_WEIGHT + 8 * c), text_at(pkt, CH_TRUE_WEIGHT + 8 * c));
    put_gain(fp, pkt[CH_GAIN + c]);
    std::fprintf(fp, "  %c    %c  %.4s     %c  %.6s  %c\r\n", pkt[CH_RESOLUTION + c],
                 pkt[CH_FULL_SCALE + c], text_at(pkt, CH_SEED + 4 * c), pkt[CH_SENSOR_FS + c],
                 text_at(pkt, CH_SENSOR_VPU + 6 * c), pkt[CH_UNITS + c]);
}

// Channels whose nominal bit weight begins with a blank are not installed
// and get no row.  A non-zero flags byte marks the second bank (17-32).
void put_channel_table(FILE* fp, const uint8_t* pkt) {
    std::fputs("   Channel Info :  BitWght   TruWght    Gain  R  FSV  SEED  SFSV   SVPU   U\r\n", fp);
    const unsigned first = pkt[PKT_FLAGS] != 0 ? 17u : 1u;
    for (unsigned c = 0; c < CHANNELS_PER_PACKET; ++c)
        if (pkt[CH_BIT_WEIGHT + 8 * c] != ' ') put_channel_row(fp, pkt, c, first + c);
}

void put_eh_station(FILE* fp, const uint8_t* pkt) {
    std::fprintf(fp, "   Station Name           : %.4s%c\r\n", text_at(pkt, EH_STATION),
                 pkt[EH_STATION_EXT]);
    std::fprintf(fp, "   Station Comment        : %.40s\r\n", text_at(pkt, EH_COMMENT));
    std::fprintf(fp, "   Position               : %.26s\r\n", text_at(pkt, EH_POSITION));
    std::fprintf(fp, "   Stream Name            : %.24s\r\n", text_at(pkt, EH_STREAM));
}

void put_eh_times(FILE* fp, const uint8_t* pkt) {
    std::fprintf(fp, "   Time Source            : %s  Days since PLL %c\r\n",
                 time_source(pkt[EH_TIME_SOURCE]), pkt[EH_PLL_DAYS]);
    std::fputs("   Trigger time           : ", fp);
    put_time(fp, pkt, EH_TRIGGER_TIME, EH_TRIGGER_FINE);
    std::fputs("\r\n", fp);
    std::fputs("   First sample time      : ", fp);
    put_time(fp, pkt, EH_FIRST_TIME, EH_FIRST_FINE);
    std::fputs("\r\n", fp);
    put_optional_time(fp, pkt, "   Detrigger time         : ", EH_DETRIGGER_TIME, EH_DETRIGGER_FINE);
    put_optional_time(fp, pkt, "   Last sample time       : ", EH_LAST_TIME, EH_LAST_FINE);
}

}  // namespace

void log_eh_et(FILE* fp, const uint8_t* pkt) {
    if (bcdtoi(pkt + PKT_BYTES, 2) < EH_SHORT_BELOW) {
        std::fprintf(fp, "%.31s\r\n", text_at(pkt, EH_SHORT_TEXT));
        return;
    }
    put_eh_station(fp, pkt);
    put_rate(fp, pkt);
    put_eh_times(fp, pkt);
    std::fprintf(fp, "   Filter list            : %.16s\r\n", text_at(pkt, EH_FILTERS));
    std::fprintf(fp, "   Installed channels     : %.2s\r\n", text_at(pkt, EH_INSTALLED));
    put_channel_table(fp, pkt);
    if (link_variant(pkt)) put_fields(fp, pkt, 0, DAU_LINK);
}

void log_nh_nt(FILE* fp, const uint8_t* pkt) {
    std::fprintf(fp, "   Trigger time           : %.16s\r\n", text_at(pkt, EH_TRIGGER_TIME));
    std::fprintf(fp, "   First sample time      : %.16s\r\n", text_at(pkt, EH_FIRST_TIME));
    std::fprintf(fp, "   Detrigger time         : %.16s\r\n", text_at(pkt, EH_DETRIGGER_TIME));
    std::fprintf(fp, "   Last sample time       : %.16s\r\n", text_at(pkt, EH_LAST_TIME));
    put_rate(fp, pkt);
    std::fprintf(fp, "   Stream Name            : %.24s\r\n", text_at(pkt, EH_STREAM));
    if (link_variant(pkt)) put_fields(fp, pkt, 0, CRU_LINK);
}

}  // namespace pk
