// The process-wide state of a conversion, put back to where a fresh process
// starts, so that one process can run conversion after conversion.
#pragma once

namespace pk {

// Closes the main files, forgets every unit with its events, channels and
// files (freeing all records, finishing nothing), the INI copy, the
// counters, the samples buffer, the settings and the channel writers.
void Run_state_reset();

}  // namespace pk
