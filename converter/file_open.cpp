// Placeholder: replaced by the real implementation of this concern.
#include "file_open.h"
FILE* fopen_pk(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
bool fexist(const std::string&) { return false; }
uint16_t any_key() { return 0; }
