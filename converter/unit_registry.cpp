// Placeholder: replaced by the real implementation of this concern.
#include "unit_registry.h"
UNIT_T* Unit_find(const uint8_t*) { return nullptr; }
void Unit_file_create(UNIT_T*, int) {}
void Unit_file_close(UNIT_T*, int) {}
UNIT_T* Unit_current() { return nullptr; }
