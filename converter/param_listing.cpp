// Listings of the parameter packets SC, DS, CD, OM and AD: one field per
// line, a label and then the value.  All fields are ASCII text at fixed
// positions, printed as they stand, cut to the width of their format.
#include "param_listing.h"

#include <cstring>

#include "listing_text.h"
#include "packet.h"

namespace pk {

namespace {

// ---- SC: experiment, station and channel descriptions --------------------

constexpr TextField SC_FIXED[] = {
    text_field(16, "     Experiment Number            : ", "%.2s\r\n"),
    text_field(18, "     Experiment Name              : ", "%.24s\r\n"),
    text_field(42, "     Experiment Comment           : ", "%.40s\r\n"),
    text_field(82, "     Station Number               : ", "%.4s\r\n"),
    text_field(86, "     Station Name                 : ", "%.24s\r\n"),
    text_field(110, "     Station Comment              : ", "%.40s\r\n"),
    text_field(150, "     DAS Model                    : ", "%.12s\r\n"),
    text_field(162, "     DAS Serial Number            : ", "%.12s\r\n"),
    text_field(174, "     Experiment Start             : ", "%.14s\r\n"),
    text_field(188, "     Time Clock Type              : ", "%.4s\r\n"),
    text_field(192, "     Time Clock S/N               : ", "%.10s\r\n"),
};
constexpr TextField SC_CHANNEL[] = {
    text_field(0, "      Channel Number              : ", "%.2s\r\n"),
    text_field(2, "      Channel Name                : ", "%.10s\r\n"),
    text_field(12, "      Azimuth                     : ", "%.10s\r\n"),
    text_field(22, "      Inclination                 : ", "%.10s\r\n"),
    text_field(32, "      X Coordinate                : ", "%.10s\r\n"),
    text_field(42, "      Y Coordinate                : ", "%.10s\r\n"),
    text_field(52, "      Z Coordinate                : ", "%.10s\r\n"),
    text_field(62, "      Unit type for X, Y          : ", "%.4s\r\n"),
    text_field(66, "      Unit type for Z             : ", "%.4s\r\n"),
    text_field(70, "      Preamp Gain                 : ", "%.4s\r\n"),
    text_field(74, "      Sensor Model                : ", "%.12s\r\n"),
    text_field(86, "      Sensor Serial Number        : ", "%.12s\r\n"),
    text_field(98, "      Comments                    : ", "%.40s\r\n"),
    text_field(138, "      Bit-count Voltage           : ", "%.8s\r\n"),
};
static_assert(all_sized(SC_FIXED) && all_sized(SC_CHANNEL));
constexpr size_t SC_CHANNEL_FIRST = 202, SC_CHANNEL_SIZE = 146, SC_CHANNEL_BLOCKS = 5;

// ---- AD: auxiliary data channel selection ---------------------------------

constexpr TextField AD_FIELDS[] = {
    channels_field(18, "     Channels Included            : "),
    text_field(34, "     Sample Interval              : ", "%.8s\r\n"),
    text_field(42, "     Data Format                  : ", "%.2s\r\n"),
    text_field(44, "     Record Length                : ", "%.8s\r\n"),
};
static_assert(all_sized(AD_FIELDS));

// ---- OM: operating mode --------------------------------------------------

constexpr size_t OM_WAKE_FIRST = 48, OM_WAKE_SIZE = 64, OM_WAKE_ENTRIES = 8;
constexpr TextField OM_WAKE[] = {
    text_field(0, "", "      Sequence number             : %.2s\r\n"),
    text_field(2, "", "      Start time                  : %.12s\r\n"),
    text_field(14, "", "      Power Duration              :     %.6s\r\n"),
    text_field(20, "", "      Repeat Interval             :     %.6s\r\n"),
    text_field(26, "", "      Number of Intervals         : %.2s\r\n"),
};
static_assert(all_sized(OM_WAKE));

const char* enabled(uint8_t c) { return c == 'Y' ? "Enabled" : "Disabled"; }
const char* always_on(uint8_t c) { return c == 'O' ? "Always On" : "Toggle"; }

// Power, recording, storage and SCSI settings, one line each.
void put_om_settings(FILE* fp, const uint8_t* pkt) {
    std::fputs("     Power State                  : ", fp);
    std::fprintf(fp, "%.2s\r\n", pkt_text(pkt + 16));
    std::fputs("     Recording Mode               : ", fp);
    std::fprintf(fp, "%.2s\r\n", pkt_text(pkt + 18));
    std::fprintf(fp, "     Primary Disk ID              : %c\r\n", pkt[20]);
    std::fprintf(fp, "     Secondary Disk ID            : %c\r\n", pkt[21]);
    std::fprintf(fp, "     Tape ID                      : %c\r\n", pkt[22]);
    std::fprintf(fp, "     Auto-dump Device             : %c\r\n", pkt[23]);
    std::fprintf(fp, "     Auto-dump on ET Block        : %s\r\n", enabled(pkt[24]));
    std::fprintf(fp, "     Auto-dump in Serial Mode     : %s\r\n", enabled(pkt[25]));
    std::fprintf(fp, "     Auto-dump Threshold          : %.2s%%\r\n", pkt_text(pkt + 26));
    std::fprintf(fp, "     SCSI Powerdown Delay         : %.4s seconds\r\n", pkt_text(pkt + 28));
    std::fprintf(fp, "     SCSI Disk Wrap               : %s\r\n", enabled(pkt[32]));
    std::fprintf(fp, "     SCSI Directory               : %s\r\n", enabled(pkt[33]));
    std::fprintf(fp, "     SCSI Device Power            : %s\r\n", always_on(pkt[34]));
    std::fprintf(fp, "     SCSI Termintor Power         : %s\r\n", always_on(pkt[35]));
}

// ---- DS: data streams and their triggers ---------------------------------

constexpr size_t DS_STREAM_FIRST = 16, DS_STREAM_SIZE = 230, DS_STREAMS = 5;
constexpr size_t DS_TRIGGER_TYPE = 64;    // within a stream block, 4 characters
constexpr size_t DS_TRIGGER_PARAMS = 68;  // within a stream block

constexpr TextField DS_STREAM[] = {
    text_field(0, "     Data Stream No               : ", "%.2s\r\n"),
    text_field(2, "     Data Stream Name             : ", "%.24s\r\n"),
    channels_field(26, "     Channels Included            : "),
    text_field(42, "     Sample Rate                  : ", "%.4s\r\n"),
    text_field(46, "     Data Format                  : ", "%.2s\r\n"),
    text_field(DS_TRIGGER_TYPE, "     Trigger Type                 : ", "%.4s\r\n"),
};

// Trigger parameters, positions from the start of the parameters.
constexpr TextField TRIG_EVT[] = {
    raw_chars_field(0, "      Trigger Channels            : "),
    text_field(16, "      Minimum Channels            : ", "%.2s\r\n"),
    text_field(18, "      Trigger Window              : ", "%.8s\r\n"),
    text_field(26, "      Pretrigger Length           : ", "%.8s\r\n"),
    text_field(34, "      Posttrigger Length          : ", "%.8s\r\n"),
    text_field(42, "      Record Length               : ", "%.8s\r\n"),
    text_field(58, "      STA Length                  : ", "%.8s\r\n"),
    text_field(66, "      LTA Length                  : ", "%.8s\r\n"),
    text_field(74, "      Mean Removal                : ", "%.8s\r\n"),
    text_field(82, "      Trigger Ratio               : ", "%.8s\r\n"),
    text_field(90, "      Detrigger Ratio             : ", "%.8s\r\n"),
    text_field(98, "      LTA hold                    : ", "%.4s\r\n"),
};
constexpr TextField TRIG_TIM[] = {
    text_field(0, "      Start Time                  : ", "%.14s\r\n"),
    text_field(14, "      Repeat Interval             : ", "%.8s\r\n"),
    text_field(22, "      Number of Intervals         : ", "%.4s\r\n"),
    text_field(34, "      Record Length               : ", "%.8s\r\n"),
};
constexpr TextField TRIG_LEV[] = {
    text_field(0, "      Trigger Level               : ", "%.8s\r\n"),
    text_field(8, "      Pretrigger Length           : ", "%.8s\r\n"),
    text_field(16, "      Record Length               : ", "%.8s\r\n"),
};
constexpr TextField TRIG_CON[] = {
    text_field(0, "      Record Length               : ", "%.8s\r\n"),
};
constexpr TextField TRIG_EXT[] = {
    text_field(0, "      Pretrigger Length           : ", "%.8s\r\n"),
    text_field(8, "      Record Length               : ", "%.8s\r\n"),
};
constexpr TextField TRIG_CRS[] = {
    text_field(0, "      Trigger Stream Number       : ", "%.2s\r\n"),
    text_field(2, "      Pretrigger Length           : ", "%.8s\r\n"),
    text_field(10, "      Record Length               : ", "%.8s\r\n"),
};
constexpr size_t TML_START_TIMES = 11, TML_START_SIZE = 14;
constexpr TextField TRIG_TML_RECORD[] = {
    text_field(154, "      Record Length               : ", "%.8s\r\n"),
};
static_assert(all_sized(DS_STREAM) && all_sized(TRIG_EVT) && all_sized(TRIG_TIM) &&
              all_sized(TRIG_LEV) && all_sized(TRIG_CON) && all_sized(TRIG_EXT) &&
              all_sized(TRIG_CRS) && all_sized(TRIG_TML_RECORD));

enum class Trigger { None, Evt, Tim, Lev, Con, Ext, Crs, Tml };

// Trigger type of a stream: one leading blank is skipped, then three letters
// are compared, all upper case or all lower case.
Trigger trigger_of(const uint8_t* type) {
    static constexpr struct {
        const char* upper;
        const char* lower;
        Trigger trigger;
    } names[] = {
        {"EVT", "evt", Trigger::Evt}, {"TIM", "tim", Trigger::Tim}, {"LEV", "lev", Trigger::Lev},
        {"CON", "con", Trigger::Con}, {"EXT", "ext", Trigger::Ext}, {"RAD", "rad", Trigger::Ext},
        {"CRS", "crs", Trigger::Crs}, {"TML", "tml", Trigger::Tml},
    };
    const char* t = pkt_text(type + (type[0] == ' ' ? 1 : 0));
    for (const auto& n : names)
        if (std::memcmp(t, n.upper, 3) == 0 || std::memcmp(t, n.lower, 3) == 0) return n.trigger;
    return Trigger::None;
}

// Eleven start times with numbered labels, then the record length.
void put_tml(FILE* fp, const uint8_t* pkt, size_t params) {
    for (size_t k = 0; k < TML_START_TIMES; ++k) {
        const size_t pos = params + TML_START_SIZE * k;
        if (!inside_packet(pos, TML_START_SIZE)) continue;
        std::fprintf(fp, "   Start Time %02d               : ", static_cast<int>(k + 1));
        std::fprintf(fp, "%.14s\r\n", pkt_text(pkt + pos));
    }
    put_fields(fp, pkt, params, TRIG_TML_RECORD);
}

// The trigger parameters of the fifth stream block would run past the end
// of the packet: only the parameters that lie whole inside the packet are
// listed; a parameter that would reach past its last byte is left out
// together with its label, rather than shown cut short.
void put_trigger(FILE* fp, const uint8_t* pkt, size_t block) {
    const size_t params = block + DS_TRIGGER_PARAMS;
    switch (trigger_of(pkt + block + DS_TRIGGER_TYPE)) {
        case Trigger::Evt: put_fields(fp, pkt, params, TRIG_EVT); break;
        case Trigger::Tim: put_fields(fp, pkt, params, TRIG_TIM); break;
        case Trigger::Lev: put_fields(fp, pkt, params, TRIG_LEV); break;
        case Trigger::Con: put_fields(fp, pkt, params, TRIG_CON); break;
        case Trigger::Ext: put_fields(fp, pkt, params, TRIG_EXT); break;
        case Trigger::Crs: put_fields(fp, pkt, params, TRIG_CRS); break;
        case Trigger::Tml: put_tml(fp, pkt, params); break;
        case Trigger::None: break;
    }
}

// ---- CD: calibration schedule ----------------------------------------------

constexpr TextField CD_FIXED[] = {
    text_field(16, "     Start Time                   : ", "%.14s\r\n"),
    text_field(30, "     Repeat Interval              : ", "%.8s\r\n"),
    text_field(38, "     No of Intervals              : ", "%.4s\r\n"),
    text_field(42, "     Length of Intervals          : ", "%.8s\r\n"),
    text_field(50, "     Step                         : ", "%.4s\r\n"),
};
constexpr TextField CD_STEP[] = {
    text_field(54, "      Step Period                 : ", "%.8s\r\n"),
    text_field(62, "      Step Size                   : ", "%.8s\r\n"),
    text_field(70, "      Step Amplitude              : ", "%.8s\r\n"),
    text_field(78, "      Step Output                 : ", "%.4s\r\n"),
};
static_assert(all_sized(CD_FIXED) && all_sized(CD_STEP));
constexpr size_t CD_STEP_SWITCH = 50;

}  // namespace

void log_sc(FILE* fp, const uint8_t* pkt) {
    put_fields(fp, pkt, 0, SC_FIXED);
    for (size_t b = 0; b < SC_CHANNEL_BLOCKS; ++b) {
        const size_t block = SC_CHANNEL_FIRST + SC_CHANNEL_SIZE * b;
        if (pkt[block] == ' ') continue;
        std::fputs("\r\n", fp);
        put_fields(fp, pkt, block, SC_CHANNEL);
    }
    std::fputs("\r\n", fp);
}

void log_ad(FILE* fp, const uint8_t* pkt) {
    put_fields(fp, pkt, 0, AD_FIELDS);
    std::fputs("\r\n", fp);
}

void log_om(FILE* fp, const uint8_t* pkt) {
    put_om_settings(fp, pkt);
    std::fputs("     Wake Sequence Information\r\n", fp);
    for (size_t e = 0; e < OM_WAKE_ENTRIES; ++e) {
        const size_t entry = OM_WAKE_FIRST + OM_WAKE_SIZE * e;
        if (pkt[entry] == ' ') continue;
        std::fputs("\r\n", fp);
        put_fields(fp, pkt, entry, OM_WAKE);
    }
    std::fputs("\r\n", fp);
}

void log_ds(FILE* fp, const uint8_t* pkt) {
    for (size_t s = 0; s < DS_STREAMS; ++s) {
        const size_t block = DS_STREAM_FIRST + DS_STREAM_SIZE * s;
        if (pkt[block] == ' ') continue;
        put_fields(fp, pkt, block, DS_STREAM);
        put_trigger(fp, pkt, block);
        std::fputs("\r\n", fp);
    }
}

void log_cd(FILE* fp, const uint8_t* pkt) {
    put_fields(fp, pkt, 0, CD_FIXED);
    const char* step = pkt_text(pkt + CD_STEP_SWITCH);
    if (std::memcmp(step, "ON", 2) == 0 || std::memcmp(step, "on", 2) == 0) {
        std::fputs("\r\n", fp);
        put_fields(fp, pkt, 0, CD_STEP);
    }
    std::fputs("\r\n", fp);
}

}  // namespace pk
