// The packet types: one table gives each type its number (PktType, packet.h),
// its two code letters, its name and what the unit log lists after the
// packet's head line.  The packet reader names types from it and the
// conversion loop lists packets through it; adding a type is adding a row
// (and its case in the loop's dispatch, when it needs more than a listing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "packet.h"

namespace pk {

struct PACKET_TYPE_T {
    PktType type;
    char code[3];  // the two type letters
    const char* name;
    // The unit log's listing of the packet after its head line; null: none.
    void (*listing)(FILE* fp, const uint8_t* pkt);
};

// Every known type, in the order of their numbers (row k is type k + 1).
std::span<const PACKET_TYPE_T> Packet_types();
// The row of a known type number (PT_EH .. the last).
const PACKET_TYPE_T& Packet_type(int type);

}  // namespace pk
