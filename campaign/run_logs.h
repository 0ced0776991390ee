// What the converter's log files tell about a conversion's events beyond
// its SAC files: the events whose trailer never came.  A log lists every
// packet with a head line; an event header line ("EH YY:DDD:HH:MM:SS.mmm
// ... U:3A07 E:0007 ...") with no trailer line ("ET ...") of the same unit
// and event number after it is an event the recording ended inside.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace look {

struct OpenEvent {
    std::string unit;  // four hexadecimal digits
    unsigned number = 0;
    double time = 0.0;  // the event header's time, seconds since 1970 (UTC)
};

// The events without a trailer in the log files (*.pkl) of folder; files
// that cannot be read give nothing.  Each event is listed once, however
// many logs (the run's and the unit's) name it.
std::vector<OpenEvent> events_without_trailer(const std::filesystem::path& folder);

// One log's lines, read from text: the same for a single file.
std::vector<OpenEvent> events_without_trailer_in(std::istream& log);

}  // namespace look
