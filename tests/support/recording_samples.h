// Sample listings of the real recordings (NAME.samples.txt: per channel a
// line "U:AE4C E:0427 C:1 N:6800" then one sample per line) and the same
// listing made by running the converter's decoders over the packets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "packet_builder.h"

namespace pb {

struct ChannelSamples {
    uint16_t unit = 0;
    int event = 0;
    int channel = 0;  // counted from 1
    std::vector<int32_t> samples;
    bool operator==(const ChannelSamples&) const = default;
};

// Reads a samples listing; throws std::runtime_error when it is malformed.
std::vector<ChannelSamples> read_samples_txt(const std::string& path);

// Decodes every DT packet in order with the decoder its format byte selects,
// one channel record per unit, event and channel (its `last` carried from
// packet to packet, its unit's log file `log`), channels in order of first
// appearance.  Packets of unknown formats add nothing.
std::vector<ChannelSamples> decode_packets(const std::vector<Packet>& pkts, FILE* log);

}  // namespace pb
