#include "packet_reader.h"

#include <cstdio>
#include <cstring>

#include "fatal.h"
#include "packet.h"
#include "packet_types.h"
#include "run_settings.h"

namespace pk {

int Blk_read(uint8_t* buf) {
    const size_t got = std::fread(buf, 1, PKT_SIZE, FdIn);
    if (got == PKT_SIZE) return 0;
    if (std::feof(FdIn) && !std::ferror(FdIn)) return 29;
    shut_down(Exit_read_error, FileIn);
}

int code_set(const uint8_t* pkt) {
    for (const PACKET_TYPE_T& t : Packet_types())
        if (pkt[PKT_TYPE] == static_cast<uint8_t>(t.code[0]) &&
            pkt[PKT_TYPE + 1] == static_cast<uint8_t>(t.code[1]))
            return t.type;
    return PT_NONE;
}

}  // namespace pk
