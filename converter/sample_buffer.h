// Samples of the current data packet: word 0 the count, then the samples.
#pragma once

#include <cstdint>

namespace pk {

inline constexpr int DATA_BUF_WORDS = 1582;
extern int32_t Data_buf[DATA_BUF_WORDS];

}  // namespace pk
