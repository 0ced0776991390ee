// FDSN StationXML 1.2 documents of the units and channels a run saw, written
// with libxml2's text writer (which escapes every value), read back for
// merging several runs' documents into one.
//
// The schema requires a position for every station and channel; a value the
// station file does not give is written as 0 and named in a Comment of that
// station or channel ("Unknown, written as 0: Latitude Longitude ..."), which
// the reader turns back into "unknown".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pk {

// Microseconds since 1970-01-01 00:00:00 UTC.
using SxmlTime = int64_t;

struct SxmlChannel {
    std::string location;             // SEED location code, may be empty
    std::string code;                 // SEED channel code, e.g. "HHZ"
    std::optional<double> latitude;   // degrees; unknown: the station's
    std::optional<double> longitude;  // degrees; unknown: the station's
    std::optional<double> elevation;  // metres; unknown: the station's
    std::optional<double> depth;      // metres below the surface
    std::optional<double> azimuth;    // degrees east of north
    std::optional<double> dip;        // degrees down from horizontal
    double sample_rate = 0.0;
    SxmlTime first = 0;  // first and last sample seen
    SxmlTime last = 0;
    std::string sensor_make;  // empty: unknown
    std::string sensor_model;
    std::string sensor_serial;
    std::string recorder;  // the recording unit's ID, e.g. "9F12"
    // Instrument sensitivity, written only when both are known: the sensor's
    // output in volts per m/s (per m/s² when `acceleration`) and the
    // channel's bit weight in volts per count.
    std::optional<double> volts_per_unit;
    std::optional<double> volts_per_count;
    bool acceleration = false;
    double sensitivity_frequency = 1.0;  // Hz, where the sensitivity holds
    bool operator==(const SxmlChannel&) const = default;
};

struct SxmlStation {
    std::string network;  // SEED network code
    std::string code;     // SEED station code
    std::string site;     // site text, e.g. "north vault"; empty: the code
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> elevation;
    std::vector<SxmlChannel> channels;
    bool operator==(const SxmlStation&) const = default;
};

// The document's bytes: networks, stations and channels sorted by their
// codes (channels then by first sample), so that the same stations give the
// same bytes.  Created is the last sample time of the document, not the
// clock, for the same reason.  Empty (and error set) when there is no
// channel or libxml2 fails.  A value that is not a finite number gives no
// document either (error says so); an instrument sensitivity that is not
// finite is left out.
std::string stationxml_text(const std::vector<SxmlStation>& stations, std::string& error);
// Writes the document to path, replacing what is there: written to a new
// file beside it, then renamed.  False with error set on failure.
bool stationxml_write(const std::string& path, const std::vector<SxmlStation>& stations, std::string& error);
// Reads a document written by stationxml_write (other StationXML is read as
// far as it uses the same elements).  False with error set on failure, and
// for a document the FDSN schema refuses in what is read: a number that is
// not finite or not written as an xs:double, one out of the schema's range
// (latitude, longitude, azimuth, dip), a required code, position, depth,
// site name or sensitivity value missing, a date that is none.  The error
// names the file, the station or channel, and the fault.
bool stationxml_read(const std::string& path, std::vector<SxmlStation>& stations, std::string& error);
// Adds `more` to `into`: stations are matched by network and station code
// (the site and position of the one whose data begin first kept, unknown
// ones taken from the other); a channel equal in everything but its data
// times to one already there widens that one's times; one with the same
// location and channel code whose data overlap it joins it in one epoch,
// described by the channel whose data begin first; any other is added.
// The result does not depend on the order of the merges.
void stationxml_merge(std::vector<SxmlStation>& into, const std::vector<SxmlStation>& more);

}  // namespace pk
