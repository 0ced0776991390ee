// Placeholder: replaced by the real implementation of this concern.
#include "conversion_loop.h"
int pk_cvt() { return 0; }
