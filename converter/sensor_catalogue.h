// Sensor catalogue, gain table and default axis codes.
#pragma once

#include <cstdint>

namespace pk {

struct SENSOR_T;
struct CHNLST_T;

inline constexpr int SENSOR_ROWS = 42;
extern const SENSOR_T Sensor[SENSOR_ROWS];
extern const float Gain_info[16];
inline constexpr const char* Axis = "ZNEZNE";

// Catalogue row (0-41) for the channel's sensor make and model.
uint16_t Sensor_find(const CHNLST_T* chn);

}  // namespace pk
