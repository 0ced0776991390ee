// Placeholder: replaced by the real implementation of this concern.
#include "fatal.h"
#include <cstdlib>
void shut_down(uint8_t code, const std::string&) { std::exit(code); }
int fcloseall() { return 0; }
FILE* open_file(const std::string& path) { return std::fopen(path.c_str(), "a+b"); }
