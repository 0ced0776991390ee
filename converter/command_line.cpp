// Placeholder: replaced by the real implementation of this concern.
#include "command_line.h"
void syntax() {}
int pk_main(int, char**) { return 0; }
