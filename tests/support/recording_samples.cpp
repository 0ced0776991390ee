/*
 * Produces sample lists per channel in two ways, by reading a text listing and by decoding DT
 * packets, in a form that can be compared directly. Decoding finds or creates the entry for a
 * packet's unit, event and channel, picks a decoder by the format byte and copies the result out
 * of the shared Data_buf. The same decoder record is passed for all packets of a channel, so they
 * must come in recording order.
 */
#include "recording_samples.h"

#include <cstdio>
#include <fstream>
#include <list>
#include <stdexcept>

#include "int_decoder.h"
#include "primitives.h"
#include "records.h"
#include "sample_buffer.h"
#include "steim_decoder.h"

using namespace pk;

namespace pb {

std::vector<ChannelSamples> read_samples_txt(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<ChannelSamples> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == 'U') {
            unsigned unit = 0, n = 0;
            int event = 0, channel = 0;
            if (std::sscanf(line.c_str(), "U:%4X E:%d C:%d N:%u", &unit, &event, &channel, &n) != 4)
                throw std::runtime_error("bad channel line in " + path + ": " + line);
            // N only sizes the reservation; it is not compared with the number of sample lines
            // that follow.
            out.push_back({uint16_t(unit), event, channel, {}});
            out.back().samples.reserve(n);
        } else {
            if (out.empty()) throw std::runtime_error("sample before any channel line in " + path);
            out.back().samples.push_back(int32_t(std::stol(line)));
        }
    }
    return out;
}

namespace {

using Decoder = void (*)(CHNLST_T*, const uint8_t*, int32_t*);

Decoder decoder_for(uint8_t format) {
    switch (format) {
        case 0x00:
        case 0x32:
        case 0x33: return Buf_32;
        case 0x01:
        case 0x16:
        case 0x17: return Buf_16;
        case 0x02:
        case 0x03:
        case 0xC0:
        case 0xC1: return Buf_c0;
        case 0xC2:
        case 0xC3: return Buf_c2;
        default: return nullptr;
    }
}

}  // namespace

std::vector<ChannelSamples> decode_packets(const std::vector<Packet>& pkts, FILE* log) {
    std::vector<ChannelSamples> out;
    std::list<CHNLST_T> records;  // stable addresses, parallel to out
    UNIT_T unit;
    unit.log_fp = log;
    for (const Packet& p : pkts) {
        if (p[0] != 'D' || p[1] != 'T') continue;
        const uint16_t id = be16(p.data() + PKT_UNIT);
        const int event = bcd2i(p.data() + PKT_EVENT, 2);
        const int channel = bcd2i(p.data() + PKT_CHANNEL, 1) + 1;
        size_t k = 0;
        while (k < out.size() && !(out[k].unit == id && out[k].event == event && out[k].channel == channel))
            ++k;
        // Both lists grow together, so index k reaches the entry and its record. This happens
        // before the format check, so a channel seen only in unknown formats stays listed without
        // samples.
        if (k == out.size()) {
            out.push_back({id, event, channel, {}});
            records.emplace_back().unit = &unit;
        }
        CHNLST_T& chn = *std::next(records.begin(), std::ptrdiff_t(k));
        Decoder dec = decoder_for(p[PKT_FORMAT]);
        if (!dec) continue;
        dec(&chn, p.data(), Data_buf);
        // Data_buf[0] holds the count and the samples start at index 1: a count of 3 copies
        // Data_buf[1] to Data_buf[3].
        out[k].samples.insert(out[k].samples.end(), Data_buf + 1, Data_buf + 1 + Data_buf[0]);
    }
    return out;
}

}  // namespace pb
