// Placeholder: replaced by the real implementation of this concern.
#include "log_file.h"
void Log_fhdr(FILE*) {}
void log_head(FILE*, const uint8_t*, int, int) {}
void log_block(FILE*, const uint8_t*, int) {}
void hex_str(char* text, const uint8_t*) { text[0] = 0; }
void log_fd(FILE*, const uint8_t*) {}
