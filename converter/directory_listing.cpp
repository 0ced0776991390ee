// Listing of disk directory (DR) packets.  Unlike the other packet bodies a
// DR packet holds big-endian binary numbers and packed times.
#include "directory_listing.h"

#include <cstring>

#include "listing_text.h"
#include "packet_layout.h"
#include "primitives.h"

namespace pk {

namespace {

constexpr const char* TIME_LABELS[] = {
    "      Trigger time                : ", "      First sample time           : ",
    "      Detrigger time              : ", "      Last sample time            : ",
    "      Entry time                  : ",
};

unsigned long u16_at(const uint8_t* p) { return reverse(p, 2); }
unsigned long u32_at(const uint8_t* p) { return reverse(p, 4); }

// A packed time and its milliseconds; the label alone when the four time
// bytes are all zero (no time).
void put_packed_time(FILE* fp, const char* label, const uint8_t* time, const uint8_t* millis) {
    std::fputs(label, fp);
    uint32_t packed = 0;
    std::memcpy(&packed, time, sizeof packed);
    if (packed != 0) {
        char t[14];
        secs_split(packed, t);
        std::fprintf(fp, "%4.4s:%3.3s:%2.2s:%2.2s:%2.2s.%.3u", t, t + 4, t + 7, t + 9, t + 11,
                     static_cast<unsigned>(u16_at(millis)));
    }
    std::fputs("\r\n", fp);
}

// Entry number, status, format and length, and what the entry records.
void put_entry_ids(FILE* fp, const uint8_t* e) {
    std::fprintf(fp, "      Entry Number                : %lu\r\n", u32_at(e + dr::DE_NUMBER));
    std::fprintf(fp, "      Entry Status                : %u\r\n", unsigned{e[dr::DE_STATUS]});
    std::fprintf(fp, "      Entry Format                : %u\r\n", unsigned{e[dr::DE_FORMAT]});
    std::fprintf(fp, "      Entry Length                : %u\r\n",
                 static_cast<unsigned>(u16_at(e + dr::DE_LENGTH)));
    std::fprintf(fp, "      Unit ID                     : %04lu\r\n", u16_at(e + dr::DE_UNIT));
    std::fprintf(fp, "      Event Number                : %lu\r\n", u16_at(e + dr::DE_EVENT));
    std::fprintf(fp, "      Event Header Flag           : %u\r\n", unsigned{e[dr::DE_EH_FLAG]});
    std::fprintf(fp, "      Event Trailer Flag          : %u\r\n", unsigned{e[dr::DE_ET_FLAG]});
    std::fprintf(fp, "      Stream Number               : %lu\r\n", u16_at(e + dr::DE_STREAM));
    std::fprintf(fp, "      Data Stream Name            : %8.8s\r\n",
                 shown_text(e + dr::DE_STREAM_NAME, 8).c_str());
    std::fprintf(fp, "      Trigger Type                : %4.4s\r\n",
                 shown_text(e + dr::DE_TRIGGER_TYPE, 4).c_str());
}

// Where the entry's data lie, in blocks, and the five times.  The data
// location is relative to the (halved) previous directory location; the sum
// of the two 32-bit values is formed in unsigned long and never wraps.
static_assert(sizeof(unsigned long) >= 8, "data locations are summed in 64 bits");
void put_entry_data(FILE* fp, const uint8_t* e, unsigned long prev) {
    std::fprintf(fp, "      Data Format                 : %02lX\r\n", u16_at(e + dr::DE_DATA_FORMAT));
    std::fprintf(fp, "      Data Location (Block)       : %010lu\r\n",
                 u32_at(e + dr::DE_DATA_LOCATION) + prev);
    std::fprintf(fp, "      Data Length (Blocks)        : %010lu\r\n", u32_at(e + dr::DE_DATA_LENGTH));
    std::fprintf(fp, "      Disk Errors (Blocks)        : %lu\r\n", u32_at(e + dr::DE_DISK_ERRORS));
    for (size_t i = 0; i < 5; ++i)
        put_packed_time(fp, TIME_LABELS[i], e + dr::DE_TIMES + 4 * i, e + dr::DE_MILLIS + 2 * i);
}

void put_entry(FILE* fp, const uint8_t* e, unsigned long prev) {
    std::fputs("\r\n", fp);
    put_entry_ids(fp, e);
    put_entry_data(fp, e, prev);
}

}  // namespace

// The entries follow one another, each starting the previous entry's length
// further on.  A count or a length that leads past the end of the packet
// ends the listing before the first entry that does not lie whole inside
// the packet.  An entry of length 0 would be followed by itself again: the
// listing ends after it, so a zero length cannot repeat one entry.
void log_dr(FILE* fp, const uint8_t* pkt) {
    unsigned long prev = u32_at(pkt + dr::PREV), next = u32_at(pkt + dr::NEXT);
    if (pkt[dr::SECTOR_FLAG] != 0) {
        prev >>= 1;
        next >>= 1;
    }
    const unsigned count = static_cast<unsigned>(u16_at(pkt + dr::COUNT));
    std::fprintf(fp, "     Prev Dir Location (Block)    : %010lu\r\n", prev);
    std::fprintf(fp, "     Next Dir Location (Block)    : %010lu\r\n", next);
    std::fprintf(fp, "     Block/Sector Flag            : %u\r\n", unsigned{pkt[dr::SECTOR_FLAG]});
    std::fprintf(fp, "     No of dir entries            : %u\r\n", count);
    std::fprintf(fp, "     Last Entry Number            : %lu\r\n", u32_at(pkt + dr::LAST));
    size_t pos = dr::FIRST_ENTRY;
    for (unsigned i = 0; i < count && inside_packet(pos, dr::DE_SIZE); ++i) {
        put_entry(fp, pkt + pos, prev);
        const size_t length = u16_at(pkt + pos + dr::DE_LENGTH);
        if (length == 0) break;
        pos += length;
    }
}

}  // namespace pk
