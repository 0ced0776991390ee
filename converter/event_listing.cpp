// Listings of EH/ET and NH/NT packets.  All fields are ASCII text at fixed
// positions and are printed as they stand, cut to the width of their format.
#include "event_listing.h"

#include <algorithm>
#include <string>

#include "listing_text.h"
#include "packet.h"
#include "packet_layout.h"
#include "primitives.h"
#include "sensor_catalogue.h"

namespace pk {

namespace {

// Link parameters of the recorder (EH/ET) and of the receiver (NH/NT).
constexpr TextField DAU_LINK[] = {
    text_field(eh::LINK_VERSION, "   ZAV-DAU Version        : ", "%.8s\r\n"),
    text_field(eh::LINK_XMIT_FREQ, "   ZAV-DAU Xmitter Freq   : ", "%.8s\r\n"),
    text_field(eh::LINK_XMIT_ID, "   ZAV-DAU Xmitter Id     : ", "%.8s\r\n"),
    text_field(eh::LINK_XMIT_SITE, "   ZAV-DAU Xmitter Site   : ", "%.8s\r\n"),
    text_field(eh::LINK_SENSOR, "   ZAV-DAU Sensor         : ", "%.8s\r\n"),
    text_field(eh::LINK_RECEIVER_SITE, "   ZAV-DAU Receiver Site  : ", "%.8s\r\n"),
    text_field(eh::LINK_DELAY, "   ZAV-DAU Propagatn Delay: ", "%.4s\r\n"),
    text_field(eh::LINK_DATA_CHN, "   ZAV-DAU Data Chn       : ", "%.2s\r\n"),
    text_field(eh::LINK_DATA_CHN_POS, "   ZAV-DAU Data Chn Positn: ", "%.4s\r\n"),
    text_field(eh::LINK_OVERSCALE, "   ZAV-DAU Overscale Count: ", "%.6s\r\n"),
};
constexpr TextField CRU_LINK[] = {
    text_field(nh::LINK_VERSION, "   ZAV-CRU Version        : ", "%.8s\r\n"),
    text_field(nh::LINK_XMIT_FREQ, "   ZAV-CRU Xmitter Freq   : ", "%.8s\r\n"),
    text_field(nh::LINK_XMIT_ID, "   ZAV-CRU Xmitter Id     : ", "%.8s\r\n"),
    text_field(nh::LINK_XMIT_SITE, "   ZAV-CRU Xmitter Site   : ", "%.8s\r\n"),
    text_field(nh::LINK_SENSOR, "   ZAV-CRU (Xmitter Freq) : ", "%.8s\r\n"),
    text_field(nh::LINK_RECEIVER_SITE, "   ZAV-CRU Site           : ", "%.8s\r\n"),
    text_field(nh::LINK_DELAY, "   ZAV-CRU Propagatn Delay: ", "%.4s\r\n"),
    text_field(nh::LINK_DATA_CHN, "   ZAV-CRU Data Chn       : ", "%.2s\r\n"),
    text_field(nh::LINK_DATA_CHN_POS, "   ZAV-CRU Data Chn Positn: ", "%.4s\r\n"),
};
static_assert(all_sized(DAU_LINK) && all_sized(CRU_LINK));

// The packet text at pos as the logs show it (shown_text), as far as any
// field format here reads: 48 bytes, or to the end of the packet.
std::string text_at(const uint8_t* pkt, size_t pos) {
    return shown_text(pkt + pos, std::min<size_t>(48, PKT_SIZE - pos));
}

// Sample rate, and in the normal variant the trigger type; the link variant
// uses the trigger-type bytes for a longer rate.
void put_rate(FILE* fp, const uint8_t* pkt) {
    std::fputs("   Sample rate            : ", fp);
    if (eh::link_variant(pkt)) {
        std::fprintf(fp, "%.8s\r\n", text_at(pkt, eh::RATE).c_str());
        return;
    }
    std::fprintf(fp, "%.4s\r\n", text_at(pkt, eh::RATE).c_str());
    std::fputs("   Trigger type           : ", fp);
    std::fprintf(fp, "%.4s\r\n", text_at(pkt, eh::TRIGGER_TYPE).c_str());
}

// A YYYYDDDHHMMSSmmm time text and its three further digits, split into
// fields; no line end.
void put_time(FILE* fp, const uint8_t* pkt, size_t time, size_t fine) {
    const std::string shown = text_at(pkt, time);
    const char* t = shown.c_str();
    std::fprintf(fp, "%4.4s:%3.3s:%2.2s:%2.2s:%2.2s.%3.3s%3.3s", t, t + 4, t + 7, t + 9, t + 11, t + 13,
                 text_at(pkt, fine).c_str());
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

// Gain column of a channel row.  A gain code that is not a hexadecimal digit
// names no row of the gain table: rather than invent a gain, the column
// shows "?" in its six places, so the table keeps its shape.
void put_gain(FILE* fp, uint8_t code) {
    const int row = hex_digit(code);
    if (row < 0)
        std::fprintf(fp, "%6s", "?");
    else
        std::fprintf(fp, "%6.0f", static_cast<double>(Gain_info[row]));
}

void put_channel_row(FILE* fp, const uint8_t* pkt, size_t c, unsigned number) {
    std::fprintf(fp, "    Chn %2u(%.3s) : %.8s  %.8s  ", number,
                 text_at(pkt, eh::CH_STATION_CHN + eh::STATION_CHN_LEN * c).c_str(),
                 text_at(pkt, eh::CH_BIT_WEIGHT + eh::WEIGHT_LEN * c).c_str(),
                 text_at(pkt, eh::CH_TRUE_WEIGHT + eh::WEIGHT_LEN * c).c_str());
    put_gain(fp, pkt[eh::CH_GAIN + c]);
    std::fprintf(fp, "  %c    %c  %.4s     %c  %.6s  %c\r\n", shown_char(pkt[eh::CH_RESOLUTION + c]),
                 shown_char(pkt[eh::CH_FULL_SCALE + c]), text_at(pkt, eh::CH_SEED + eh::SEED_LEN * c).c_str(),
                 shown_char(pkt[eh::CH_SENSOR_FS + c]),
                 text_at(pkt, eh::CH_SENSOR_VPU + eh::SENSOR_VPU_LEN * c).c_str(),
                 shown_char(pkt[eh::CH_UNITS + c]));
}

// Channels whose nominal bit weight begins with a blank are not installed
// and get no row.  A non-zero flags byte marks the second bank (17-32).
void put_channel_table(FILE* fp, const uint8_t* pkt) {
    std::fputs("   Channel Info :  BitWght   TruWght    Gain  R  FSV  SEED  SFSV   SVPU   U\r\n", fp);
    const unsigned first = pkt[PKT_FLAGS] != 0 ? 17u : 1u;
    for (unsigned c = 0; c < eh::CHANNELS; ++c)
        if (pkt[eh::CH_BIT_WEIGHT + eh::WEIGHT_LEN * c] != ' ') put_channel_row(fp, pkt, c, first + c);
}

void put_eh_station(FILE* fp, const uint8_t* pkt) {
    std::fprintf(fp, "   Station Name           : %.4s%c\r\n", text_at(pkt, eh::STATION).c_str(),
                 shown_char(pkt[eh::STATION_EXT]));
    std::fprintf(fp, "   Station Comment        : %.40s\r\n", text_at(pkt, eh::COMMENT).c_str());
    std::fprintf(fp, "   Position               : %.26s\r\n", text_at(pkt, eh::POSITION).c_str());
    std::fprintf(fp, "   Stream Name            : %.24s\r\n", text_at(pkt, eh::STREAM_NAME).c_str());
}

void put_eh_times(FILE* fp, const uint8_t* pkt) {
    std::fprintf(fp, "   Time Source            : %s  Days since PLL %c\r\n",
                 time_source(pkt[eh::TIME_SOURCE]), shown_char(pkt[eh::PLL_DAYS]));
    std::fputs("   Trigger time           : ", fp);
    put_time(fp, pkt, eh::TRIGGER_TIME, eh::TRIGGER_FINE);
    std::fputs("\r\n", fp);
    std::fputs("   First sample time      : ", fp);
    put_time(fp, pkt, eh::FIRST_TIME, eh::FIRST_FINE);
    std::fputs("\r\n", fp);
    put_optional_time(fp, pkt, "   Detrigger time         : ", eh::DETRIGGER_TIME, eh::DETRIGGER_FINE);
    put_optional_time(fp, pkt, "   Last sample time       : ", eh::LAST_TIME, eh::LAST_FINE);
}

}  // namespace

void log_eh_et(FILE* fp, const uint8_t* pkt) {
    if (bcdtoi(pkt + PKT_BYTES, 2) < eh::SHORT_BELOW) {
        std::fprintf(fp, "%.31s\r\n", text_at(pkt, eh::SHORT_TEXT).c_str());
        return;
    }
    put_eh_station(fp, pkt);
    put_rate(fp, pkt);
    put_eh_times(fp, pkt);
    std::fprintf(fp, "   Filter list            : %.16s\r\n", text_at(pkt, eh::FILTERS).c_str());
    std::fprintf(fp, "   Installed channels     : %.2s\r\n", text_at(pkt, eh::INSTALLED).c_str());
    put_channel_table(fp, pkt);
    if (eh::link_variant(pkt)) put_fields(fp, pkt, 0, DAU_LINK);
}

void log_nh_nt(FILE* fp, const uint8_t* pkt) {
    std::fprintf(fp, "   Trigger time           : %.16s\r\n", text_at(pkt, nh::TRIGGER_TIME).c_str());
    std::fprintf(fp, "   First sample time      : %.16s\r\n", text_at(pkt, nh::FIRST_TIME).c_str());
    std::fprintf(fp, "   Detrigger time         : %.16s\r\n", text_at(pkt, nh::DETRIGGER_TIME).c_str());
    std::fprintf(fp, "   Last sample time       : %.16s\r\n", text_at(pkt, nh::LAST_TIME).c_str());
    put_rate(fp, pkt);
    std::fprintf(fp, "   Stream Name            : %.24s\r\n", text_at(pkt, nh::STREAM_NAME).c_str());
    if (nh::link_variant(pkt)) put_fields(fp, pkt, 0, CRU_LINK);
}

}  // namespace pk
