// Interrupts of a conversion (SIGINT, SIGTERM, SIGHUP).  The handler only
// notes the signal; the conversion loop looks at the note after every packet
// and then ends the run through the fatal path (status 1, "Program aborted
// by user"), which finishes the open SAC files and closes the logs and QC
// files.  A second signal, while the first is pending, ends the process at
// once by the signal's default action.
#pragma once

namespace pk {

// Installs the handler for the three signals and clears the note.  pk_main
// installs it just before the conversion; a program that calls pk_cvt
// itself (tests, a fuzzing harness) keeps its own signal handling.
void Interrupt_install();
// A write past the file-size limit (ulimit -f) fails with EFBIG instead of
// ending the process by SIGXFSZ, so that it is reported like any failed
// write (status 22, open SAC files finished).  Called first thing by pk_main.
void File_size_signal_ignore();
// True once one of the signals arrived.
bool Interrupt_pending();

}  // namespace pk
