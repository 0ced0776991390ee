#include "packet_reader.h"

#include <cstdio>
#include <cstring>

#include "fatal.h"
#include "packet.h"
#include "run_settings.h"

namespace pk {

int Blk_read(uint8_t* buf) {
    const size_t got = std::fread(buf, 1, PKT_SIZE, FdIn);
    if (got == PKT_SIZE) return 0;
    if (std::feof(FdIn) && !std::ferror(FdIn)) return 29;
    shut_down(Exit_read_error, FileIn);
}

int code_set(const uint8_t* pkt) {
    for (int i = 0; i < 13; ++i)
        if (pkt[PKT_TYPE] == Pkt_codes[2 * i] && pkt[PKT_TYPE + 1] == Pkt_codes[2 * i + 1]) return i + 1;
    return PT_NONE;
}

}  // namespace pk
