/*
 * Passes the arguments to pk_main, whose result becomes the exit status.
 */
#include "command_line.h"

int main(int argc, char** argv) { return pk::pk_main(argc, argv); }
