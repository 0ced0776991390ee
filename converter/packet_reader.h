// Reading the input packet by packet and naming packet types.
#pragma once

#include <cstdint>
#include <string>

namespace pk {

// Opens the input FileIn read-only as FdIn (null when the open fails).  An
// input that is neither a regular file nor a FIFO or pipe is refused: a
// character or block device (whose reading may never end: /dev/zero), a
// folder or a socket.  It is not opened when it is seen for what it is
// beforehand (opening a device may act on it), else closed again; FdIn then
// stays null and the text returned says what it is ("'/dev/zero' is a
// character device, not a recording").  Empty when nothing was refused.
std::string Input_open();

// Reads the next 1024 bytes of FdIn into buf. Returns 0 for a whole packet,
// 29 at the end of the input (a trailing piece shorter than a packet is
// dropped); a read error ends the run with fatal code 21.
int Blk_read(uint8_t* buf);

// Type number (packet_types) of the packet whose two type letters are at
// pkt, PT_NONE when they are not one of the known codes (exact, upper case
// only).
int code_set(const uint8_t* pkt);

}  // namespace pk
