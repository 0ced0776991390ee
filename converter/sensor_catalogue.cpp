// Placeholder: replaced by the real implementation of this concern.
#include "sensor_catalogue.h"
#include "records.h"
const SENSOR_T Sensor[SENSOR_ROWS] = {};
const float Gain_info[16] = {};
uint16_t Sensor_find(const CHNLST_T*) { return 41; }
