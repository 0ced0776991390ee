// Log files: the file header, the head line of every packet, the hex dump
// and text listing of a packet.  Lines end with "\r\n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace pk {

// Size of the text hex_str writes: 68 characters and a NUL.
inline constexpr size_t HEX_STR_SIZE = 69;

// File header of the main and unit logs (and, followed by an empty line,
// of the QC files): program, run time stamp, settings and command line.
void Log_fhdr(FILE* fp);
// One head line for the packet of the given type code (code_set); the last
// argument is 0 at every call.  Prints the continuity marker of `sign` and
// resets it to 0; numbers the packet with Blk_cnt.
void log_head(FILE* fp, const uint8_t* pkt, int type, int unused);
// mode 0: hex dump of all 1024 bytes; mode 4: the packet's text (SH).
// Both end with an empty line.
void log_block(FILE* fp, const uint8_t* pkt, int mode);
// Formats one dump line body from 16 bytes into text (HEX_STR_SIZE bytes).
void hex_str(char* text, const uint8_t* bytes16);
// Listing of an FD packet: writes nothing.
void log_fd(FILE* fp, const uint8_t* pkt);

}  // namespace pk
