// Output directories and unique SAC file names.
#pragma once

#include <cstddef>
#include <string>

namespace pk {

struct CHNLST_T;

inline constexpr const char* Fn_ext_chn = ".sac";
inline constexpr const char* Spec_char = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Forms the directory, creates its levels below the output folder (never
// through a link: output_dir), and stores a unique file path in chn->sac.name
// (from chn->smpl_time_1st, the event's station and unit ID, stream, channel).
// Ends the run with status 23 when no unique name is left, with status 10
// when the output folder is no longer there, and with status 20 when a link
// stands where a level goes.
void Chn_name_make(CHNLST_T* chn);

}  // namespace pk
