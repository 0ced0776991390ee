#include "packet_types.h"

#include "directory_listing.h"
#include "event_listing.h"
#include "log_file.h"
#include "param_listing.h"

namespace pk {

namespace {

// Event and network headers and trailers, and directory packets, end their
// listing with an empty line.
void list_eh_et(FILE* fp, const uint8_t* pkt) {
    log_eh_et(fp, pkt);
    std::fputs("\r\n", fp);
}
void list_nh_nt(FILE* fp, const uint8_t* pkt) {
    log_nh_nt(fp, pkt);
    std::fputs("\r\n", fp);
}
void list_dr(FILE* fp, const uint8_t* pkt) {
    log_dr(fp, pkt);
    std::fputs("\r\n", fp);
}
// An SH packet of 24 bytes or fewer has no text; log_block's text mode
// decides what to write for it.
void list_sh(FILE* fp, const uint8_t* pkt) { log_block(fp, pkt, 4); }

constexpr PACKET_TYPE_T Types[] = {
    {PT_EH, "EH", "event header", list_eh_et},
    {PT_ET, "ET", "event trailer", list_eh_et},
    {PT_DT, "DT", "data", nullptr},
    {PT_SH, "SH", "state of health", list_sh},
    {PT_SC, "SC", "station/channel", log_sc},
    {PT_DS, "DS", "data stream", log_ds},
    {PT_CD, "CD", "calibration", log_cd},
    {PT_OM, "OM", "operating mode", log_om},
    {PT_AD, "AD", "auxiliary data", log_ad},
    {PT_DR, "DR", "disk directory", list_dr},
    {PT_NH, "NH", "network header", list_nh_nt},
    {PT_NT, "NT", "network trailer", list_nh_nt},
    {PT_FD, "FD", "filter", log_fd},
};

constexpr bool rows_in_number_order() {
    for (size_t k = 0; k < std::size(Types); ++k)
        if (Types[k].type != static_cast<int>(k) + 1) return false;
    return true;
}
static_assert(rows_in_number_order(), "row k of the packet types is type k + 1");

}  // namespace

std::span<const PACKET_TYPE_T> Packet_types() { return Types; }

const PACKET_TYPE_T& Packet_type(int type) { return Types[type - 1]; }

}  // namespace pk
