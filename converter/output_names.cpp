// Placeholder: replaced by the real implementation of this concern.
#include "output_names.h"
void Make_dir(const std::string&) {}
void Chn_name_make(CHNLST_T*) {}
