// Command line, run set-up and the help screen of pk_sac.
#pragma once

// Prints the help screen on stdout; never ends the program itself.
void syntax();
// The whole program: banner, switches, paths, main files, echo, conversion.
// Returns the exit status.
int pk_main(int argc, char** argv);
