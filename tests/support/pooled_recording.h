// Generated recordings of several recording units whose packets interleave
// at random, as a field computer pooling recorders writes them: events that
// open (with or without a header) and end (with or without a trailer, or
// not at all) while other units and events run, many channels, 16-bit,
// 32-bit and Steim-1 data, gaps, sequence breaks, state-of-health,
// parameter and NH/NT packets.  The same seed gives the same packets.
#pragma once

#include <vector>

#include "packet_builder.h"

namespace pb {

struct PoolPlan {
    unsigned seed = 1;
    int units = 4;         // recording units taking turns
    int max_channels = 6;  // channels of an event: 1 to this many
    int packets = 2000;    // packets of known types in the recording
    int max_events = 3;    // events of one unit open at the same time
};

std::vector<Packet> pooled_recording(const PoolPlan& plan);

}  // namespace pb
