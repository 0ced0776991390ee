/*
 * Opens the input recording, reads it one whole packet at a time and finds a packet's type from
 * its two code letters. Blk_read needs the non-null FdIn that a successful Input_open leaves.
 */
#include "packet_reader.h"

#include <cstdio>
#include <cstring>

#include "fatal.h"
#include "file_open.h"
#include "input_kind.h"
#include "packet.h"
#include "packet_types.h"
#include "run_settings.h"

namespace pk {

namespace {

std::string not_a_recording(const char* kind) { return "'" + FileIn + "' is " + kind + ", not a recording"; }

}  // namespace

std::string Input_open() {
    FdIn = nullptr;
    if (const char* kind = inputkind::path_refused_kind(FileIn.c_str())) return not_a_recording(kind);
    FdIn = fopen_pk(FileIn, "rb");
    // The empty text also stands for success; a null FdIn tells the failed open apart.
    if (FdIn == nullptr) return {};
    // Checked again on the open file, since the path may have changed meaning after the first
    // check.
    if (const char* kind = inputkind::fd_refused_kind(fileno(FdIn))) {
        std::fclose(FdIn);
        FdIn = nullptr;
        return not_a_recording(kind);
    }
    return {};
}

int Blk_read(uint8_t* buf) {
    const size_t got = std::fread(buf, 1, PKT_SIZE, FdIn);
    if (got == PKT_SIZE) return 0;
    // A last packet cut short also ends the input here, its bytes unused.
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
