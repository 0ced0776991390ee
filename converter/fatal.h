// Fatal endings of pk_sac: numbered messages and exit statuses.
//
// Every abnormal ending of the process goes through shut_down, which first
// finishes the work that can be finished (the open events' SAC headers, the
// unit logs and QC files, the main files) and then ends the process with the
// status.  Normal endings (complete run, empty input, help screen) return
// their status from pk_main.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pk {

// Exit statuses of pk_sac.
enum Exit_status : uint8_t {
    Exit_done = 0,         // complete conversion
    Exit_empty_input = 1,  // the input file is empty (no message)
    Exit_aborted = 1,      // interrupted by a signal: "Program aborted by user"
    Exit_bad_command = 2,  // help screen
    Exit_no_output_dir = 10,
    Exit_open_error = 20,   // a file cannot be opened
    Exit_read_error = 21,   // reading the input failed
    Exit_write_error = 22,  // writing, flushing or closing an output file failed
    Exit_no_unique_name = 23,
    // Endings of a run that went on to its end but did not put every sample
    // where it was asked (the run's other outputs are complete):
    Exit_name_clash = 24,          // two sources under one archive name; one refused
    Exit_archive_incomplete = 25,  // a channel's samples could not reach the archive
    Exit_no_memory = 40,  // a unit or channel record
    Exit_no_event_memory = 255,
};

// Ends the process with status `code`: finishes the open work (above),
// closes the main files, prints the message of the code on stdout (with
// `text` where the message shows one; `format`, when given, in place of the
// table's message) and, when err is not 0, the system's reason for it on the
// next line.  With Fatal_set_throw(true) it throws FatalEnd{code} instead of
// exiting, after the same work.
[[noreturn]] void shut_down(uint8_t code, const std::string& text = "", int err = 0,
                            const char* format = nullptr);

// Thrown by shut_down in place of ending the process while throwing is on.
struct FatalEnd {
    int status;
};
// Off by default.  A program that runs conversions inside one process (a
// fuzzing harness) turns it on, catches FatalEnd and calls
// Unit_registry_reset before the next conversion.
void Fatal_set_throw(bool on);

// The open work shut_down finishes first (the open events' SAC files, the
// unit logs and QC files), set by the unit registry when it takes its first
// unit, so that this file, which every other one may call, calls none of
// them.
void Fatal_set_finish(void (*finish)());

// True while shut_down does its finishing work: a failure met then is not
// reported again (the first one is what the run ends with).
bool Fatal_in_progress();

// A status the run ends with once it has gone to its end (a fatal ending
// overrides it): the highest one raised since the last reset wins, so that
// one code says the gravest thing that went wrong.  0 when none was raised.
void Exit_status_raise(uint8_t code);
uint8_t Exit_status_raised();
void Exit_status_reset();

// Closes whichever of FdIn, FdQcc and FdLog is open, in that order, sets it
// to null and returns how many it closed.  Per-unit and SAC files are left
// alone.  (The C library of this platform declares a GNU extension of the
// same name in <stdio.h> that closes every stream of the process; this one
// lives in namespace pk beside it, so call it as pk::fcloseall from outside
// the namespace.)
int fcloseall();
// Opens path in mode "a+b" through fopen_pk; fatal code 20 on failure.
FILE* open_file(const std::string& path);
// Message format of a fatal code ("%s" where the text goes); codes outside
// the table share the "Unknown error" message.
const char* fatal_message(uint8_t code);

}  // namespace pk
