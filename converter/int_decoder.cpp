#include "int_decoder.h"

#include <algorithm>
#include <cstddef>

#include "packet.h"
#include "primitives.h"

namespace pk {

namespace {

// First sample byte and the most samples of `width` bytes that fit between
// it and the end of the packet, never more than `limit`.
struct IntArea {
    const uint8_t* data;
    unsigned count;
};

IntArea int_area(const uint8_t* pkt, unsigned width, unsigned limit) {
    const size_t start = (pkt[PKT_FLAGS] & FLAG_EXT) ? PKT_DATA_EXT : PKT_DATA;
    const unsigned room = static_cast<unsigned>((PKT_SIZE - start) / width);
    const unsigned n = bcd2i(pkt + PKT_NSAMP, 2);
    return {pkt + start, std::min({n, limit, room})};
}

}  // namespace

void Buf_16(CHNLST_T*, const uint8_t* pkt, int32_t* buf) {
    const IntArea a = int_area(pkt, 2, 500);
    buf[0] = 0;
    for (unsigned i = 0; i < a.count; ++i) buf[1 + i] = static_cast<int16_t>(be16(a.data + 2 * i));
    buf[0] = static_cast<int32_t>(a.count);
}

void Buf_32(CHNLST_T*, const uint8_t* pkt, int32_t* buf) {
    const IntArea a = int_area(pkt, 4, 250);
    buf[0] = 0;
    for (unsigned i = 0; i < a.count; ++i) buf[1 + i] = static_cast<int32_t>(be32(a.data + 4 * i));
    buf[0] = static_cast<int32_t>(a.count);
}

}  // namespace pk
