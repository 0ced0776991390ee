// Checks of every write, flush and close of the output files (SAC, log and
// QC files).  Writes go through the C streams, whose error indicator stays
// set after a failed write; the checks look at it at the end of every packet,
// when an event ends and at every close, so that the first failure ends the
// run with code 22, the file named and the system's reason shown.
#pragma once

#include <cstdio>
#include <string>

namespace pk {

// Ends the run with code 22 when the stream (if any) has met a write error.
void Out_check(FILE* fp, const std::string& path);
// Flushes the stream (if any) to the system; a failure ends the run with
// code 22.
void Out_flush(FILE* fp, const std::string& path);
// Closes the stream; returns 0, or the system's error number when a write
// failed before or while closing.
int Out_close(FILE* fp);
// The system's error number of a stream whose error indicator is set.
int Out_errno(FILE* fp);

}  // namespace pk
