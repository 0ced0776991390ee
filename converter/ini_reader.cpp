// Placeholder: replaced by the real implementation of this concern.
#include "ini_reader.h"
int Unit_ini(UNIT_T*) { return 0; }
int Chn_ini(CHNLST_T*) { return 0; }
