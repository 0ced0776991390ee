// Bodies of the PASSCAL packets, field by field: byte positions counted from
// 0 at the start of the 1024-byte packet (the common header and the data
// packet header are in packet.h).  Every reader of a packet body -- the
// trackers, the listings, the log and the tests that build packets -- takes
// its positions from here.
//
// Text fields are ASCII, fixed width, blank padded, with no terminator.
// Fields of a repeated block are counted from the start of the block; the
// per-channel fields of an event header from channel 0 of the packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "packet.h"

namespace pk {

// ---- DT: data packet ---------------------------------------------------------
namespace dt {
// With flags bit 3 set, bytes 24-63 are an extension whose first four bytes
// are 8 BCD digits; digits 2 to 4 are three further time digits after the
// milliseconds.
// (The sample area begins at PKT_DATA, or at PKT_DATA_EXT after the extension.)
inline constexpr size_t EXT_TIME_DIGITS = PKT_DATA;
}  // namespace dt

// ---- EH/ET: event header and trailer -------------------------------------------
namespace eh {
inline constexpr size_t SHORT_TEXT = 24;  // 31 characters, the whole body of a short header
inline constexpr size_t SHORT_TEXT_LEN = 31;
inline constexpr unsigned SHORT_BELOW = 58;  // byte counts below this make a short header
inline constexpr size_t TIME_SOURCE = 57;    // '1' internal, '2' GPS
inline constexpr size_t PLL_DAYS = 58;       // days since the last phase lock
inline constexpr size_t STATION_EXT = 59;    // fifth character of the station name
inline constexpr size_t STATION = 60;        // first four characters; absent when blank
inline constexpr size_t STATION_LEN = 4;
inline constexpr size_t STREAM_NAME = 64;  // 24 characters
inline constexpr size_t RATE = 88;         // 4 characters, 8 in the link variant
inline constexpr size_t RATE_LEN = 4;
inline constexpr size_t RATE_LINK_LEN = 8;
inline constexpr size_t TRIGGER_TYPE = 92;  // 4 characters, not in the link variant
inline constexpr size_t TRIGGER_TYPE_LEN = 4;
inline constexpr size_t TRIGGER_TIME = 96;  // times: YYYYDDDHHMMSSmmm, 16 characters
inline constexpr size_t FIRST_TIME = 112;
inline constexpr size_t DETRIGGER_TIME = 128;  // absent when its first character is blank
inline constexpr size_t LAST_TIME = 144;       // the same
inline constexpr size_t TIME_LEN = 16;
inline constexpr size_t TRIGGER_FINE = 848;  // three further digits of each time
inline constexpr size_t FIRST_FINE = 851;
inline constexpr size_t DETRIGGER_FINE = 854;
inline constexpr size_t LAST_FINE = 857;
inline constexpr size_t INSTALLED = 860;  // 2 characters
inline constexpr size_t COMMENT = 862;    // 40 characters
inline constexpr size_t FILTERS = 902;    // 16 characters
inline constexpr size_t POSITION = 918;   // 26 characters; absent when blank or zero

// Within the position field.
inline constexpr size_t POS_LAT_HEMISPHERE = 0;   // 'N' or 'S'
inline constexpr size_t POS_LAT_DEGREES = 2;      // 2 characters
inline constexpr size_t POS_LAT_MINUTES = 4;      // 6 characters, decimal
inline constexpr size_t POS_LON_HEMISPHERE = 10;  // 'E' or 'W'
inline constexpr size_t POS_LON_DEGREES = 11;     // 3 characters
inline constexpr size_t POS_LON_MINUTES = 14;     // 6 characters, decimal
inline constexpr size_t POS_ALTITUDE = 20;        // 6 characters, metres

// Per-channel fields of channel c (0-15 of the packet's bank): base + width * c.
inline constexpr unsigned CHANNELS = 16;
inline constexpr size_t CH_BIT_WEIGHT = 160;   // 8 characters each
inline constexpr size_t CH_TRUE_WEIGHT = 288;  // 8
inline constexpr size_t CH_GAIN = 416;         // 1, a hexadecimal digit
inline constexpr size_t CH_RESOLUTION = 432;   // 1
inline constexpr size_t CH_FULL_SCALE = 448;   // 1
inline constexpr size_t CH_SEED = 464;         // 4
inline constexpr size_t CH_SENSOR_FS = 528;    // 1
inline constexpr size_t CH_SENSOR_VPU = 544;   // 6
inline constexpr size_t CH_UNITS = 640;        // 1
inline constexpr size_t CH_STATION_CHN = 656;  // 3
inline constexpr size_t WEIGHT_LEN = 8;
inline constexpr size_t SEED_LEN = 4;
inline constexpr size_t SENSOR_VPU_LEN = 6;
inline constexpr size_t STATION_CHN_LEN = 3;

// Fields of the link variant (recorders with a radio link).
inline constexpr size_t LINK_OVERSCALE = 954;       // 6 characters
inline constexpr size_t LINK_VERSION = 960;         // 8
inline constexpr size_t LINK_XMIT_FREQ = 968;       // 8
inline constexpr size_t LINK_XMIT_ID = 976;         // 8
inline constexpr size_t LINK_XMIT_SITE = 984;       // 8
inline constexpr size_t LINK_SENSOR = 992;          // 8 (the transmitter frequency in NH/NT)
inline constexpr size_t LINK_RECEIVER_SITE = 1000;  // 8
inline constexpr size_t LINK_RESERVED = 1008;       // 4, not read
inline constexpr size_t LINK_DELAY = 1012;          // 4, propagation delay
inline constexpr size_t LINK_DATA_CHN = 1016;       // 2
inline constexpr size_t LINK_DATA_CHN_POS = 1018;   // 4
inline constexpr size_t LINK_MARK = LINK_DATA_CHN;  // 6 bytes: not all blank in the link variant
inline constexpr size_t LINK_MARK_LEN = 6;

// The link variant carries a data channel and its position in bytes
// 1016-1021; each packet is judged on its own bytes.
inline bool link_variant(const uint8_t* pkt) {
    for (size_t i = 0; i < LINK_MARK_LEN; ++i)
        if (pkt[LINK_MARK + i] != ' ') return true;
    return false;
}
}  // namespace eh

// ---- NH/NT: event header and trailer of the second family of recorders --------
// They carry these fields at the positions of the event header; the sample
// rate and trigger type as in the event header's two variants.
namespace nh {
using eh::DETRIGGER_TIME;
using eh::FIRST_TIME;
using eh::LAST_TIME;
using eh::LINK_DATA_CHN;
using eh::LINK_DATA_CHN_POS;
using eh::LINK_DELAY;
using eh::LINK_MARK;
using eh::LINK_MARK_LEN;
using eh::LINK_RECEIVER_SITE;
using eh::LINK_SENSOR;
using eh::link_variant;
using eh::LINK_VERSION;
using eh::LINK_XMIT_FREQ;
using eh::LINK_XMIT_ID;
using eh::LINK_XMIT_SITE;
using eh::RATE;
using eh::STREAM_NAME;
using eh::TRIGGER_TIME;
using eh::TRIGGER_TYPE;
}  // namespace nh

// ---- SH: state of health ---------------------------------------------------------
namespace sh {
inline constexpr size_t TEXT = PKT_DATA;  // free text up to the byte count
}  // namespace sh

// ---- SC: station and channel parameters ------------------------------------------
namespace sc {
inline constexpr size_t EXPT_NUMBER = 16;       // 2
inline constexpr size_t EXPT_NAME = 18;         // 24
inline constexpr size_t EXPT_COMMENT = 42;      // 40
inline constexpr size_t STATION_NUMBER = 82;    // 4
inline constexpr size_t STATION_NAME = 86;      // 24
inline constexpr size_t STATION_COMMENT = 110;  // 40
inline constexpr size_t DAS_MODEL = 150;        // 12
inline constexpr size_t DAS_SERIAL = 162;       // 12
inline constexpr size_t EXPT_START = 174;       // 14
inline constexpr size_t CLOCK_TYPE = 188;       // 4
inline constexpr size_t CLOCK_SERIAL = 192;     // 10
// Channel blocks; a block whose first byte is blank is unused.
inline constexpr size_t CHANNEL_FIRST = 202, CHANNEL_SIZE = 146, CHANNEL_BLOCKS = 5;
inline constexpr size_t CH_NUMBER = 0;          // 2
inline constexpr size_t CH_NAME = 2;            // 10
inline constexpr size_t CH_AZIMUTH = 12;        // 10
inline constexpr size_t CH_INCLINATION = 22;    // 10
inline constexpr size_t CH_X = 32;              // 10
inline constexpr size_t CH_Y = 42;              // 10
inline constexpr size_t CH_Z = 52;              // 10
inline constexpr size_t CH_XY_UNIT = 62;        // 4
inline constexpr size_t CH_Z_UNIT = 66;         // 4
inline constexpr size_t CH_PREAMP_GAIN = 70;    // 4
inline constexpr size_t CH_SENSOR_MODEL = 74;   // 12
inline constexpr size_t CH_SENSOR_SERIAL = 86;  // 12
inline constexpr size_t CH_COMMENTS = 98;       // 40
inline constexpr size_t CH_BIT_VOLTAGE = 138;   // 8
}  // namespace sc

// ---- DS: data streams and their triggers -----------------------------------------
namespace ds {
inline constexpr size_t STREAM_FIRST = 16, STREAM_SIZE = 230, STREAMS = 5;
// Within a stream block.
inline constexpr size_t NUMBER = 0;           // 2
inline constexpr size_t NAME = 2;             // 24
inline constexpr size_t CHANNELS = 26;        // 16, one mark per channel
inline constexpr size_t RATE = 42;            // 4
inline constexpr size_t FORMAT = 46;          // 2
inline constexpr size_t TRIGGER_TYPE = 64;    // 4
inline constexpr size_t TRIGGER_PARAMS = 68;  // the trigger's parameters, below
// Within the trigger parameters, by trigger type.
inline constexpr size_t EVT_CHANNELS = 0;          // 16
inline constexpr size_t EVT_MIN_CHANNELS = 16;     // 2
inline constexpr size_t EVT_WINDOW = 18;           // 8
inline constexpr size_t EVT_PRETRIGGER = 26;       // 8
inline constexpr size_t EVT_POSTTRIGGER = 34;      // 8
inline constexpr size_t EVT_RECORD_LEN = 42;       // 8
inline constexpr size_t EVT_STA = 58;              // 8
inline constexpr size_t EVT_LTA = 66;              // 8
inline constexpr size_t EVT_MEAN_REMOVAL = 74;     // 8
inline constexpr size_t EVT_TRIGGER_RATIO = 82;    // 8
inline constexpr size_t EVT_DETRIGGER_RATIO = 90;  // 8
inline constexpr size_t EVT_LTA_HOLD = 98;         // 4
inline constexpr size_t TIM_START = 0;             // 14
inline constexpr size_t TIM_REPEAT = 14;           // 8
inline constexpr size_t TIM_INTERVALS = 22;        // 4
inline constexpr size_t TIM_RECORD_LEN = 34;       // 8
inline constexpr size_t LEV_LEVEL = 0;             // 8
inline constexpr size_t LEV_PRETRIGGER = 8;        // 8
inline constexpr size_t LEV_RECORD_LEN = 16;       // 8
inline constexpr size_t CON_RECORD_LEN = 0;        // 8
inline constexpr size_t EXT_PRETRIGGER = 0;        // 8
inline constexpr size_t EXT_RECORD_LEN = 8;        // 8
inline constexpr size_t CRS_STREAM = 0;            // 2
inline constexpr size_t CRS_PRETRIGGER = 2;        // 8
inline constexpr size_t CRS_RECORD_LEN = 10;       // 8
inline constexpr size_t TML_START_FIRST = 0, TML_START_SIZE = 14, TML_STARTS = 11;
inline constexpr size_t TML_RECORD_LEN = 154;  // 8
}  // namespace ds

// ---- CD: calibration schedule -----------------------------------------------------
namespace cd {
inline constexpr size_t START = 16;           // 14
inline constexpr size_t REPEAT = 30;          // 8
inline constexpr size_t INTERVALS = 38;       // 4
inline constexpr size_t INTERVAL_LEN = 42;    // 8
inline constexpr size_t STEP = 50;            // 4; the step fields follow when it begins "ON"
inline constexpr size_t STEP_PERIOD = 54;     // 8
inline constexpr size_t STEP_SIZE = 62;       // 8
inline constexpr size_t STEP_AMPLITUDE = 70;  // 8
inline constexpr size_t STEP_OUTPUT = 78;     // 4
}  // namespace cd

// ---- OM: operating mode -----------------------------------------------------------
namespace om {
inline constexpr size_t POWER_STATE = 16;     // 2
inline constexpr size_t RECORDING_MODE = 18;  // 2
inline constexpr size_t PRIMARY_DISK = 20;    // 1 each from here to AUTODUMP_SERIAL
inline constexpr size_t SECONDARY_DISK = 21;
inline constexpr size_t TAPE = 22;
inline constexpr size_t AUTODUMP_DEVICE = 23;
inline constexpr size_t AUTODUMP_ON_ET = 24;      // 'Y' enabled
inline constexpr size_t AUTODUMP_SERIAL = 25;     // 'Y' enabled
inline constexpr size_t AUTODUMP_THRESHOLD = 26;  // 2
inline constexpr size_t SCSI_POWERDOWN = 28;      // 4
inline constexpr size_t SCSI_WRAP = 32;           // 1 each: 'Y' enabled
inline constexpr size_t SCSI_DIRECTORY = 33;
inline constexpr size_t SCSI_POWER = 34;  // 1 each: 'O' always on
inline constexpr size_t SCSI_TERMINATOR = 35;
inline constexpr size_t WAKE_FIRST = 48, WAKE_SIZE = 64, WAKE_ENTRIES = 8;
// Within a wake-up entry.
inline constexpr size_t WAKE_SEQUENCE = 0;    // 2
inline constexpr size_t WAKE_START = 2;       // 12
inline constexpr size_t WAKE_DURATION = 14;   // 6
inline constexpr size_t WAKE_REPEAT = 20;     // 6
inline constexpr size_t WAKE_INTERVALS = 26;  // 2
}  // namespace om

// ---- AD: auxiliary data channels --------------------------------------------------
namespace ad {
inline constexpr size_t CHANNELS = 18;    // 16, one mark per channel
inline constexpr size_t INTERVAL = 34;    // 8
inline constexpr size_t FORMAT = 42;      // 2
inline constexpr size_t RECORD_LEN = 44;  // 8
}  // namespace ad

// ---- DR: disk directory (binary, big-endian, unsigned) ------------------------------
namespace dr {
inline constexpr size_t PREV = 16;         // 4 bytes, blocks
inline constexpr size_t NEXT = 20;         // 4 bytes, blocks
inline constexpr size_t SECTOR_FLAG = 25;  // not 0: both locations are halved
inline constexpr size_t COUNT = 26;        // 2 bytes
inline constexpr size_t LAST = 28;         // 4 bytes
inline constexpr size_t FIRST_ENTRY = 32;
// Within a directory entry.
inline constexpr size_t DE_NUMBER = 0, DE_STATUS = 4, DE_FORMAT = 5, DE_LENGTH = 6;
inline constexpr size_t DE_UNIT = 8, DE_EVENT = 10, DE_EH_FLAG = 12, DE_ET_FLAG = 13, DE_STREAM = 14;
inline constexpr size_t DE_STREAM_NAME = 16, DE_TRIGGER_TYPE = 24;
inline constexpr size_t DE_TIMES = 28;   // five packed times of 4 bytes
inline constexpr size_t DE_MILLIS = 48;  // their milliseconds, 2 bytes each
inline constexpr size_t DE_DATA_FORMAT = 58, DE_DATA_LOCATION = 60, DE_DATA_LENGTH = 64;
inline constexpr size_t DE_DISK_ERRORS = 68;
inline constexpr size_t DE_SIZE = 72;  // bytes an entry occupies
}  // namespace dr

}  // namespace pk
