// Sensor catalogue, gain table and the look-up of a channel's sensor row.
#include "sensor_catalogue.h"

#include <cstddef>

#include "records.h"

namespace pk {

// Makes and models with, for a few of them, natural frequency, damping,
// volts per unit of ground motion and full-scale volts.  The order matters:
// the look-up takes the first row whose texts are prefixes of the channel's,
// so a shorter model shadows a longer one further down ("FBA-1" hides
// "FBA-11", "Episensor" hides "Episensor US-U"), while "Lark-TI" is placed
// before "Lark-T" so that both can be found.  Row 0 stands for no sensor;
// row 41, with empty make and model, matches every channel.
const SENSOR_T Sensor[SENSOR_ROWS] = {
    {"-------", "-------", "", 0.0, 0.0, 0.0, 0.0},
    {"Optical", "", "Optical-Mechan", 0.0, 0.0, 0.0, 0.0},
    {"Kinemetrics", "FBA-1", "FBA-1", 0.0, 0.0, 0.0, 0.0},
    {"Kinemetrics", "FBA-3", "FBA-3", 0.0, 0.0, 0.0, 0.0},
    {"Kinemetrics", "FBA-11", "FBA-11", 0.0, 0.0, 0.0, 0.0},
    {"Kinemetrics", "FBA-13", "FBA-13", 0.0, 0.0, 0.0, 0.0},
    {"Kinemetrics", "FBA-13DH", "FBA-13DH", 0.0, 0.0, 0.0, 0.0},
    {"Kinemetrics", "FBA-23", "FBA-23", 0.0, 0.0, 0.0, 0.0},
    {"Kinemetrics", "FBA-23DH", "FBA-23DH", 0.0, 0.0, 0.0, 0.0},
    {"Kinemetrics", "Episensor", "ES", 0.0, 0.0, 0.0, 0.0},
    {"Kinemetrics", "Episensor US-U", "ES-U", 0.0, 0.0, 0.0, 0.0},
    {"Sprengnether", "FBX-23", "FBX-23", 0.0, 0.0, 0.0, 0.0},
    {"Sprengnether", "FBX-26", "FBX-26", 0.0, 0.0, 0.0, 0.0},
    {"Terratech", "SSA 120", "SSA 120", 0.0, 0.0, 0.0, 0.0},
    {"Terratech", "SSA 220", "SSA 220", 0.0, 0.0, 0.0, 0.0},
    {"Terratech", "SSA 320", "SSA 320", 0.0, 0.0, 0.0, 0.0},
    {"Wilcoxon", "731A", "731A", 0.0, 0.0, 0.0, 0.0},
    {"Guralp", "CMG-5", "CMG-5", 0.0, 0.0, 0.0, 0.0},
    {"Paktron", "Lark-S", "Lark-S", 900.0, 0.1, 2.4, 10.0},
    {"Paktron", "Lark-TI", "Lark-TI", 900.0, 0.1, 1.2, 5.0},
    {"Paktron", "Lark-T", "Lark-T", 900.0, 0.1, 2.4, 10.0},
    {"Paktron", "Lark-W", "Lark-W", 900.0, 0.1, 2.4, 10.0},
    {"Paktron", "Wren-S", "Wren-S", 1300.0, 0.1, 1.6, 10.0},
    {"Paktron", "Wren-T", "Wren-T", 1300.0, 0.1, 1.6, 10.0},
    {"Paktron", "Kite", "Kite", 900.0, 0.1, 2.4, 10.0},
    {"Accelerometer", "Other", "Unknown Accel.", 0.0, 0.0, 0.0, 0.0},
    {"Kinemetrics", "SS-1", "SS-1", 0.0, 0.0, 0.0, 0.0},
    {"Sprengnether", "S-3000", "S-3000", 0.0, 0.0, 0.0, 0.0},
    {"Guralp", "CMG-1", "CMG-1", 0.0, 0.0, 0.0, 0.0},
    {"Guralp", "CMG-3T", "CMG-3T", 0.0, 0.0, 0.0, 0.0},
    {"Guralp", "CMG-3ESP", "CMG-3ESP", 0.0, 0.0, 0.0, 0.0},
    {"Guralp", "CMG-40", "CMG-40", 0.0, 0.0, 0.0, 0.0},
    {"Strecheisen", "STS-1", "STS-1", 0.0, 0.0, 0.0, 0.0},
    {"Strecheisen", "STS-2", "STS-2", 0.0, 0.0, 0.0, 0.0},
    {"Mark", "L-4", "L-4", 0.0, 0.0, 0.0, 0.0},
    {"Mark", "L-22D", "L-22D", 0.0, 0.0, 0.0, 0.0},
    {"Seismometer", "Other", "Unknown Seism.", 0.0, 0.0, 0.0, 0.0},
    {"Pressure", "", "Pressure Snsr.", 0.0, 0.0, 0.0, 0.0},
    {"Dilatometer", "", "Dilatometer", 0.0, 0.0, 0.0, 0.0},
    {"Displacement", "Relative", "Rel. Displcmt.", 0.0, 0.0, 0.0, 0.0},
    {"Rotational", "", "Rotatnl. Snsr.", 0.0, 0.0, 0.0, 0.0},
    {"", "", "Unknown Sensor", 0.0, 0.0, 0.0, 0.0},
};

// Gain factor for each value of the event header's one-digit gain code.
const float Gain_info[16] = {
    1.0f,   1.0f, 8.0f,  32.0f,  128.0f, 512.0f,  2048.0f, 8192.0f,
    100.0f, 1.0f, 3.98f, 15.85f, 63.1f,  251.19f, 1000.0f, 1.0f,
};

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `prefix` (NUL-terminated) begins the text held in `field`, a
// fixed field of `size` bytes, ignoring ASCII case.  The field is never read
// past its end, even when it lacks its NUL.
bool prefix_nocase(const char* prefix, const char* field, std::size_t size) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= size || field[i] == '\0' || ascii_lower(prefix[i]) != ascii_lower(field[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

uint16_t Sensor_find(const CHNLST_T* chn) {
    constexpr uint16_t catch_all = SENSOR_ROWS - 1;
    if (chn == nullptr) {
        return catch_all;
    }
    for (uint16_t row = 0; row < SENSOR_ROWS; ++row) {
        if (prefix_nocase(Sensor[row].make, chn->sns_make, sizeof chn->sns_make) &&
            prefix_nocase(Sensor[row].model, chn->sns_model, sizeof chn->sns_model)) {
            return row;
        }
    }
    return catch_all;  // not reached: the last row matches every channel
}

}  // namespace pk
