// Output directories and unique SAC file names.
#pragma once

#include <cstddef>
#include <string>

namespace pk {

struct CHNLST_T;

inline constexpr const char* Fn_ext_chn = ".sac";
inline constexpr const char* Spec_char = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Creates every missing directory along a path that ends in "/"; with
// `from`, only those whose path is longer than its first `from` characters
// (the levels below a folder that must already be there).
void Make_dir(const std::string& path, size_t from = 0);
// Forms the directory, creates it, and stores a unique file path in chn->sac.name
// (from chn->smpl_time_1st, the event's station and unit ID, stream, channel).
// Ends the run with status 23 when no unique name is left, and with status 10
// when the output folder is no longer there.
void Chn_name_make(CHNLST_T* chn);

}  // namespace pk
