#include "sample_buffer.h"

namespace pk {

int32_t Data_buf[DATA_BUF_WORDS];

}  // namespace pk
