#include "sample_buffer.h"

int32_t Data_buf[DATA_BUF_WORDS];
