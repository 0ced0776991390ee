// The run's main log and QC file: named after the input (DirOut + base name
// + ".pkl" / ".qcc") and created anew by every run.  A name that something
// already holds (an earlier run's log, whose state-of-health listings may be
// all that is left of them, or anything else, a link included) is never
// emptied: the run takes the next free pair of names, the base name followed
// by "_" and a letter from A to X (rec_A.pkl and rec_A.qcc, then rec_B...),
// as SAC file names take a letter, and the console echo shows the names
// taken.  A fresh folder gives the names as they always were.
#pragma once

#include <string>

namespace pk {

// Creates the main log (when Log_on) and QC file (when Qcc_on) under the
// first free pair of names, each created exclusively (a name taken in the
// meantime is passed over), with their file headers; sets FileLog / FileQcc
// to the names taken and FdLog / FdQcc to the streams.  Ends the run with
// status 20 when a file cannot be created, 23 when no free pair is left.
void Main_files_create();
// True when path is the name the run's main file of that kind was first
// given (before a letter was added) or the name it has.
bool Main_file_name(const std::string& path, bool log);
// Forgets the first names (a new conversion in the same process).
void Main_files_forget();

}  // namespace pk
