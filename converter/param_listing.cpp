// Listings of the parameter packets SC, DS, CD, OM and AD: one field per
// line, a label and then the value.  All fields are ASCII text at fixed
// positions, printed as they stand, cut to the width of their format.
#include "param_listing.h"

#include <cstring>

#include "listing_text.h"
#include "packet_layout.h"

namespace pk {

namespace {

// ---- SC: experiment, station and channel descriptions --------------------

constexpr TextField SC_FIXED[] = {
    text_field(sc::EXPT_NUMBER, "     Experiment Number            : ", "%.2s\r\n"),
    text_field(sc::EXPT_NAME, "     Experiment Name              : ", "%.24s\r\n"),
    text_field(sc::EXPT_COMMENT, "     Experiment Comment           : ", "%.40s\r\n"),
    text_field(sc::STATION_NUMBER, "     Station Number               : ", "%.4s\r\n"),
    text_field(sc::STATION_NAME, "     Station Name                 : ", "%.24s\r\n"),
    text_field(sc::STATION_COMMENT, "     Station Comment              : ", "%.40s\r\n"),
    text_field(sc::DAS_MODEL, "     DAS Model                    : ", "%.12s\r\n"),
    text_field(sc::DAS_SERIAL, "     DAS Serial Number            : ", "%.12s\r\n"),
    text_field(sc::EXPT_START, "     Experiment Start             : ", "%.14s\r\n"),
    text_field(sc::CLOCK_TYPE, "     Time Clock Type              : ", "%.4s\r\n"),
    text_field(sc::CLOCK_SERIAL, "     Time Clock S/N               : ", "%.10s\r\n"),
};
// Positions here count from the start of one channel block, not of the packet: log_sc passes the
// block's start to put_fields and reuses the table for the next block. The labels begin with six
// blanks instead of five, which sets the channel lines in under the station lines.
constexpr TextField SC_CHANNEL[] = {
    text_field(sc::CH_NUMBER, "      Channel Number              : ", "%.2s\r\n"),
    text_field(sc::CH_NAME, "      Channel Name                : ", "%.10s\r\n"),
    text_field(sc::CH_AZIMUTH, "      Azimuth                     : ", "%.10s\r\n"),
    text_field(sc::CH_INCLINATION, "      Inclination                 : ", "%.10s\r\n"),
    text_field(sc::CH_X, "      X Coordinate                : ", "%.10s\r\n"),
    text_field(sc::CH_Y, "      Y Coordinate                : ", "%.10s\r\n"),
    text_field(sc::CH_Z, "      Z Coordinate                : ", "%.10s\r\n"),
    text_field(sc::CH_XY_UNIT, "      Unit type for X, Y          : ", "%.4s\r\n"),
    text_field(sc::CH_Z_UNIT, "      Unit type for Z             : ", "%.4s\r\n"),
    text_field(sc::CH_PREAMP_GAIN, "      Preamp Gain                 : ", "%.4s\r\n"),
    text_field(sc::CH_SENSOR_MODEL, "      Sensor Model                : ", "%.12s\r\n"),
    text_field(sc::CH_SENSOR_SERIAL, "      Sensor Serial Number        : ", "%.12s\r\n"),
    text_field(sc::CH_COMMENTS, "      Comments                    : ", "%.40s\r\n"),
    text_field(sc::CH_BIT_VOLTAGE, "      Bit-count Voltage           : ", "%.8s\r\n"),
};
// Checked at compile time, so a row that breaks the all_sized rule stops the build instead of
// reaching a log. A table added for this packet type has to be named here as well, since nothing
// else covers it.
static_assert(all_sized(SC_FIXED) && all_sized(SC_CHANNEL));

// ---- AD: auxiliary data channel selection ---------------------------------

constexpr TextField AD_FIELDS[] = {
    channels_field(ad::CHANNELS, "     Channels Included            : "),
    text_field(ad::INTERVAL, "     Sample Interval              : ", "%.8s\r\n"),
    text_field(ad::FORMAT, "     Data Format                  : ", "%.2s\r\n"),
    text_field(ad::RECORD_LEN, "     Record Length                : ", "%.8s\r\n"),
};
static_assert(all_sized(AD_FIELDS));

// ---- OM: operating mode --------------------------------------------------

constexpr TextField OM_WAKE[] = {
    text_field(om::WAKE_SEQUENCE, "", "      Sequence number             : %.2s\r\n"),
    text_field(om::WAKE_START, "", "      Start time                  : %.12s\r\n"),
    text_field(om::WAKE_DURATION, "", "      Power Duration              :     %.6s\r\n"),
    text_field(om::WAKE_REPEAT, "", "      Repeat Interval             :     %.6s\r\n"),
    text_field(om::WAKE_INTERVALS, "", "      Number of Intervals         : %.2s\r\n"),
};
// The wake rows leave the label empty and carry its text in the format. That lets the two duration
// rows put four more blanks before their value than the other rows do.
static_assert(all_sized(OM_WAKE));

// Only a capital 'Y' counts as enabled; a blank, 'N' or a lower-case 'y' reads as "Disabled".
const char* enabled(uint8_t c) { return c == 'Y' ? "Enabled" : "Disabled"; }
// The letter 'O', not the digit zero, selects "Always On"; a blank or any other byte reads as
// "Toggle".
const char* always_on(uint8_t c) { return c == 'O' ? "Always On" : "Toggle"; }

// Power, recording, storage and SCSI settings, one line each.
void put_om_settings(FILE* fp, const uint8_t* pkt) {
    std::fputs("     Power State                  : ", fp);
    // The precision limits the output to two bytes whatever length shown_text returns. Its
    // temporary string lives until the end of the full statement, so the c_str() pointer stays
    // valid during the print; keeping that pointer for a later line would leave it dangling.
    std::fprintf(fp, "%.2s\r\n", shown_text(pkt + om::POWER_STATE, 2).c_str());
    std::fputs("     Recording Mode               : ", fp);
    std::fprintf(fp, "%.2s\r\n", shown_text(pkt + om::RECORDING_MODE, 2).c_str());
    // The device settings from here to the auto-dump device are single bytes, so they go through
    // shown_char and %c rather than the text helper.
    std::fprintf(fp, "     Primary Disk ID              : %c\r\n", shown_char(pkt[om::PRIMARY_DISK]));
    std::fprintf(fp, "     Secondary Disk ID            : %c\r\n", shown_char(pkt[om::SECONDARY_DISK]));
    std::fprintf(fp, "     Tape ID                      : %c\r\n", shown_char(pkt[om::TAPE]));
    std::fprintf(fp, "     Auto-dump Device             : %c\r\n", shown_char(pkt[om::AUTODUMP_DEVICE]));
    std::fprintf(fp, "     Auto-dump on ET Block        : %s\r\n", enabled(pkt[om::AUTODUMP_ON_ET]));
    std::fprintf(fp, "     Auto-dump in Serial Mode     : %s\r\n", enabled(pkt[om::AUTODUMP_SERIAL]));
    // The doubled percent sign prints one literal sign after the value: a field holding "80" is
    // listed as "80%".
    std::fprintf(fp, "     Auto-dump Threshold          : %.2s%%\r\n",
                 shown_text(pkt + om::AUTODUMP_THRESHOLD, 2).c_str());
    std::fprintf(fp, "     SCSI Powerdown Delay         : %.4s seconds\r\n",
                 shown_text(pkt + om::SCSI_POWERDOWN, 4).c_str());
    std::fprintf(fp, "     SCSI Disk Wrap               : %s\r\n", enabled(pkt[om::SCSI_WRAP]));
    std::fprintf(fp, "     SCSI Directory               : %s\r\n", enabled(pkt[om::SCSI_DIRECTORY]));
    // The two power settings are tested for 'O' by always_on, unlike the 'Y' flags above; passing
    // one to the other helper would still compile but list the wrong state.
    std::fprintf(fp, "     SCSI Device Power            : %s\r\n", always_on(pkt[om::SCSI_POWER]));
    std::fprintf(fp, "     SCSI Termintor Power         : %s\r\n", always_on(pkt[om::SCSI_TERMINATOR]));
}

// ---- DS: data streams and their triggers ---------------------------------

constexpr TextField DS_STREAM[] = {
    text_field(ds::NUMBER, "     Data Stream No               : ", "%.2s\r\n"),
    text_field(ds::NAME, "     Data Stream Name             : ", "%.24s\r\n"),
    channels_field(ds::CHANNELS, "     Channels Included            : "),
    text_field(ds::RATE, "     Sample Rate                  : ", "%.4s\r\n"),
    text_field(ds::FORMAT, "     Data Format                  : ", "%.2s\r\n"),
    text_field(ds::TRIGGER_TYPE, "     Trigger Type                 : ", "%.4s\r\n"),
};

// Trigger parameters, positions from the start of the parameters.
constexpr TextField TRIG_EVT[] = {
    raw_chars_field(ds::EVT_CHANNELS, "      Trigger Channels            : "),
    text_field(ds::EVT_MIN_CHANNELS, "      Minimum Channels            : ", "%.2s\r\n"),
    text_field(ds::EVT_WINDOW, "      Trigger Window              : ", "%.8s\r\n"),
    text_field(ds::EVT_PRETRIGGER, "      Pretrigger Length           : ", "%.8s\r\n"),
    text_field(ds::EVT_POSTTRIGGER, "      Posttrigger Length          : ", "%.8s\r\n"),
    text_field(ds::EVT_RECORD_LEN, "      Record Length               : ", "%.8s\r\n"),
    text_field(ds::EVT_STA, "      STA Length                  : ", "%.8s\r\n"),
    text_field(ds::EVT_LTA, "      LTA Length                  : ", "%.8s\r\n"),
    text_field(ds::EVT_MEAN_REMOVAL, "      Mean Removal                : ", "%.8s\r\n"),
    text_field(ds::EVT_TRIGGER_RATIO, "      Trigger Ratio               : ", "%.8s\r\n"),
    text_field(ds::EVT_DETRIGGER_RATIO, "      Detrigger Ratio             : ", "%.8s\r\n"),
    text_field(ds::EVT_LTA_HOLD, "      LTA hold                    : ", "%.4s\r\n"),
};
// The tables from TRIG_EVT to TRIG_TML_RECORD describe the same parameter area of a stream block
// in different ways. A table gives meaningful output only for the trigger type it belongs to, so
// put_trigger picks it after trigger_of has read the type.
constexpr TextField TRIG_TIM[] = {
    text_field(ds::TIM_START, "      Start Time                  : ", "%.14s\r\n"),
    text_field(ds::TIM_REPEAT, "      Repeat Interval             : ", "%.8s\r\n"),
    text_field(ds::TIM_INTERVALS, "      Number of Intervals         : ", "%.4s\r\n"),
    text_field(ds::TIM_RECORD_LEN, "      Record Length               : ", "%.8s\r\n"),
};
constexpr TextField TRIG_LEV[] = {
    text_field(ds::LEV_LEVEL, "      Trigger Level               : ", "%.8s\r\n"),
    text_field(ds::LEV_PRETRIGGER, "      Pretrigger Length           : ", "%.8s\r\n"),
    text_field(ds::LEV_RECORD_LEN, "      Record Length               : ", "%.8s\r\n"),
};
constexpr TextField TRIG_CON[] = {
    text_field(ds::CON_RECORD_LEN, "      Record Length               : ", "%.8s\r\n"),
};
// Also used for streams whose type is RAD, which trigger_of maps to Trigger::Ext.
constexpr TextField TRIG_EXT[] = {
    text_field(ds::EXT_PRETRIGGER, "      Pretrigger Length           : ", "%.8s\r\n"),
    text_field(ds::EXT_RECORD_LEN, "      Record Length               : ", "%.8s\r\n"),
};
constexpr TextField TRIG_CRS[] = {
    text_field(ds::CRS_STREAM, "      Trigger Stream Number       : ", "%.2s\r\n"),
    text_field(ds::CRS_PRETRIGGER, "      Pretrigger Length           : ", "%.8s\r\n"),
    text_field(ds::CRS_RECORD_LEN, "      Record Length               : ", "%.8s\r\n"),
};
// Holds only what follows the start times; put_tml writes those itself because their labels are
// numbered.
constexpr TextField TRIG_TML_RECORD[] = {
    text_field(ds::TML_RECORD_LEN, "      Record Length               : ", "%.8s\r\n"),
};
static_assert(all_sized(DS_STREAM) && all_sized(TRIG_EVT) && all_sized(TRIG_TIM) && all_sized(TRIG_LEV) &&
              all_sized(TRIG_CON) && all_sized(TRIG_EXT) && all_sized(TRIG_CRS) &&
              all_sized(TRIG_TML_RECORD));

// None stands for a type text that is not recognised. A new trigger type needs a value here, a row
// in trigger_of's names, a table of its parameters and a case in put_trigger.
enum class Trigger { None, Evt, Tim, Lev, Con, Ext, Crs, Tml };

// Trigger type of a stream: one leading blank is skipped, then three letters
// are compared, all upper case or all lower case.
Trigger trigger_of(const uint8_t* type) {
    // Two spellings may lead to one trigger, as EXT and RAD do. Mixed case such as "Evt" matches
    // neither column and ends as None.
    static constexpr struct {
        const char* upper;
        const char* lower;
        Trigger trigger;
    } names[] = {
        {"EVT", "evt", Trigger::Evt}, {"TIM", "tim", Trigger::Tim}, {"LEV", "lev", Trigger::Lev},
        {"CON", "con", Trigger::Con}, {"EXT", "ext", Trigger::Ext}, {"RAD", "rad", Trigger::Ext},
        {"CRS", "crs", Trigger::Crs}, {"TML", "tml", Trigger::Tml},
    };
    // With " EVT" the comparison starts at the second byte, with "EVT " at the first; either way
    // it stays within the four bytes of the type field. Only one blank is skipped, so "  EV" is
    // compared as " EV" and matches nothing. memcmp looks at exactly three bytes, so the field
    // needs no closing NUL.
    const char* t = pkt_text(type + (type[0] == ' ' ? 1 : 0));
    for (const auto& n : names)
        if (std::memcmp(t, n.upper, 3) == 0 || std::memcmp(t, n.lower, 3) == 0) return n.trigger;
    // The stream's own lines, including the type text as it stands, are already listed by then;
    // only the parameters are left out.
    return Trigger::None;
}

// Eleven start times with numbered labels, then the record length.
void put_tml(FILE* fp, const uint8_t* pkt, size_t params) {
    for (size_t k = 0; k < ds::TML_STARTS; ++k) {
        // Position from the start of the packet: the first start time lies at TML_START_FIRST
        // within the parameters, and the third (k = 2) two start-time sizes further on.
        const size_t pos = params + ds::TML_START_FIRST + ds::TML_START_SIZE * k;
        // Tested before the label is written and before the bytes are read, so a start time that
        // does not fit leaves no bare label and causes no read past the packet.
        if (!inside_packet(pos, ds::TML_START_SIZE)) continue;
        // The number comes from k, not from a count of printed lines, so a label keeps its number
        // even if another start time is skipped. Counting from 0, k = 0 gives "01" and k = 10
        // gives "11".
        std::fprintf(fp, "   Start Time %02d               : ", static_cast<int>(k + 1));
        std::fprintf(fp, "%.14s\r\n", shown_text(pkt + pos, 14).c_str());
    }
    put_fields(fp, pkt, params, TRIG_TML_RECORD);
}

// The trigger parameters of the fifth stream block would run past the end
// of the packet: only the parameters that lie whole inside the packet are
// listed; a parameter that would reach past its last byte is left out
// together with its label, rather than shown cut short.
void put_trigger(FILE* fp, const uint8_t* pkt, size_t block) {
    // Trigger tables count from this point, while the type itself is read relative to the block.
    const size_t params = block + ds::TRIGGER_PARAMS;
    switch (trigger_of(pkt + block + ds::TRIGGER_TYPE)) {
        case Trigger::Evt: put_fields(fp, pkt, params, TRIG_EVT); break;
        case Trigger::Tim: put_fields(fp, pkt, params, TRIG_TIM); break;
        case Trigger::Lev: put_fields(fp, pkt, params, TRIG_LEV); break;
        case Trigger::Con: put_fields(fp, pkt, params, TRIG_CON); break;
        case Trigger::Ext: put_fields(fp, pkt, params, TRIG_EXT); break;
        case Trigger::Crs: put_fields(fp, pkt, params, TRIG_CRS); break;
        // This type cannot be listed from a table alone, since its start times repeat under
        // numbered labels.
        case Trigger::Tml: put_tml(fp, pkt, params); break;
        case Trigger::None: break;
    }
}

// ---- CD: calibration schedule ----------------------------------------------

constexpr TextField CD_FIXED[] = {
    text_field(cd::START, "     Start Time                   : ", "%.14s\r\n"),
    text_field(cd::REPEAT, "     Repeat Interval              : ", "%.8s\r\n"),
    text_field(cd::INTERVALS, "     No of Intervals              : ", "%.4s\r\n"),
    text_field(cd::INTERVAL_LEN, "     Length of Intervals          : ", "%.8s\r\n"),
    text_field(cd::STEP, "     Step                         : ", "%.4s\r\n"),
};
// Although indented like a sub-block, these positions count from the start of the packet: log_cd
// passes base 0 for this table as well as for CD_FIXED.
constexpr TextField CD_STEP[] = {
    text_field(cd::STEP_PERIOD, "      Step Period                 : ", "%.8s\r\n"),
    text_field(cd::STEP_SIZE, "      Step Size                   : ", "%.8s\r\n"),
    text_field(cd::STEP_AMPLITUDE, "      Step Amplitude              : ", "%.8s\r\n"),
    text_field(cd::STEP_OUTPUT, "      Step Output                 : ", "%.4s\r\n"),
};
static_assert(all_sized(CD_FIXED) && all_sized(CD_STEP));

}  // namespace

// Lists the fixed fields first, then the used channel blocks, each with an empty line before it,
// and closes with one empty line. A packet without used channels therefore gives the fixed fields
// and the closing line only.
void log_sc(FILE* fp, const uint8_t* pkt) {
    put_fields(fp, pkt, 0, SC_FIXED);
    for (size_t b = 0; b < sc::CHANNEL_BLOCKS; ++b) {
        const size_t block = sc::CHANNEL_FIRST + sc::CHANNEL_SIZE * b;
        // A blank first byte marks the block as unused, whatever the rest of it holds. The loop
        // goes on rather than stopping, so a used block after an unused one is still listed.
        if (pkt[block] == ' ') continue;
        std::fputs("\r\n", fp);
        put_fields(fp, pkt, block, SC_CHANNEL);
    }
    std::fputs("\r\n", fp);
}

// The packet has no repeated blocks, so one table read from the packet start covers the listing.
void log_ad(FILE* fp, const uint8_t* pkt) {
    put_fields(fp, pkt, 0, AD_FIELDS);
    std::fputs("\r\n", fp);
}

// The wake heading is written even when no wake entry is in use; it is then followed directly by
// the closing empty line.
void log_om(FILE* fp, const uint8_t* pkt) {
    put_om_settings(fp, pkt);
    std::fputs("     Wake Sequence Information\r\n", fp);
    for (size_t e = 0; e < om::WAKE_ENTRIES; ++e) {
        const size_t entry = om::WAKE_FIRST + om::WAKE_SIZE * e;
        // Same rule as for channel blocks: the first byte alone decides, and a gap does not hide
        // later entries. The test comes before the empty line, so skipped entries leave no gap in
        // the log.
        if (pkt[entry] == ' ') continue;
        std::fputs("\r\n", fp);
        put_fields(fp, pkt, entry, OM_WAKE);
    }
    std::fputs("\r\n", fp);
}

// Unlike the other listings, the empty line follows each listed stream instead of closing the
// packet, so a packet whose stream blocks are all unused writes nothing here.
void log_ds(FILE* fp, const uint8_t* pkt) {
    for (size_t s = 0; s < ds::STREAMS; ++s) {
        const size_t block = ds::STREAM_FIRST + ds::STREAM_SIZE * s;
        if (pkt[block] == ' ') continue;
        put_fields(fp, pkt, block, DS_STREAM);
        // Has to follow the stream's own fields: DS_STREAM ends with the "Trigger Type" line, and
        // the parameters listed next belong under it.
        put_trigger(fp, pkt, block);
        std::fputs("\r\n", fp);
    }
}

// The step details are listed only when the step field says they are on; with any other text, the
// general schedule and the closing empty line are the whole listing.
void log_cd(FILE* fp, const uint8_t* pkt) {
    put_fields(fp, pkt, 0, CD_FIXED);
    const char* step = pkt_text(pkt + cd::STEP);
    // Two bytes are compared, so "ON" followed by blanks matches, while "On" and " ON" do not.
    // CD_FIXED prints the same field as it stands, so the log shows the text that led to this
    // choice.
    if (std::memcmp(step, "ON", 2) == 0 || std::memcmp(step, "on", 2) == 0) {
        std::fputs("\r\n", fp);
        put_fields(fp, pkt, 0, CD_STEP);
    }
    std::fputs("\r\n", fp);
}

}  // namespace pk
