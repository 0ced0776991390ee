#include "archive_output.h"

#include <libmseed.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "channel_output.h"
#include "console_text.h"
#include "fatal.h"
#include "ini_reader.h"
#include "mseed_workers.h"
#include "sample_hold.h"
#include "unit_registry.h"
#include "records.h"
#include "seed_codes.h"
#include "run_settings.h"
#include "stationxml_doc.h"

namespace pk {

// A writer of the archive and the source whose samples it takes.
struct ArchiveSourceWriter {
    std::unique_ptr<MseedWorkers::Channel> mseed;
    UNIT_T* unit = nullptr;
    uint16_t unit_id = 0;
    uint16_t stream = 0;
    uint16_t channel = 0;
    MseedCodes codes;
};

struct ARCHIVE_OUT_T {
    const ArchiveSourceWriter* writer = nullptr;  // once the rate is known (kept by the run)
    // Blocks that came while the event's rate was not settled.
    std::unique_ptr<SampleHold> waiting;
    double rate = 0.0;
    MseedCodes codes;
    bool net_missing = false;
    bool fallback = false;
    bool refused = false;            // its name is another source's: left out
    std::optional<MseedTime> first;  // first sample seen
    // The last block seen: its first sample's time and its count (the time
    // of its last sample is worked out once, at the end).
    MseedTime last_block = 0;
    size_t last_count = 0;
};

void ArchiveOutDeleter::operator()(ARCHIVE_OUT_T* out) const { delete out; }

namespace {

// Samples that may wait for the workers, all channels together (512 kB).
constexpr size_t MOST_WAITING = 1 << 17;
// A rate within this fraction of a whole number is taken as that number.
constexpr double WHOLE_RATE_TOLERANCE = 0.005;

// The run's archive, its workers, the stations seen, and the units whose
// missing network code the unit log has told.
struct ArchiveRun {
    std::unique_ptr<MseedArchive> archive;
    std::unique_ptr<MseedWorkers> workers;
    std::vector<SxmlStation> stations;
    std::set<uint16_t> told_network;
    std::map<uint16_t, std::string> sites;  // station-file site text of each unit seen
    // One writer per source (unit, stream, channel), name and rate for the
    // whole run: a later event of a channel goes on in the day file the
    // writer has open (read once).  Two sources never share a writer, so
    // that one refused by a day file leaves the other alone.
    std::map<std::string, ArchiveSourceWriter> writers;
};
ArchiveRun& run() {
    static ArchiveRun r;
    return r;
}

bool mseed_on() { return !Mseed_dir.empty(); }
bool stationxml_on() { return !Stationxml_file.empty(); }

std::string unit_hex(uint16_t id) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(id));
    return buf;
}

// Upper-case letters and digits of text, at most `most` of them.
std::string seed_code(const std::string& text, size_t most) {
    std::string out;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && out.size() < most) out += c;
    }
    return out;
}

// A message on the console and in the unit's log.
void tell(UNIT_T* unit, const std::string& text) {
    std::printf("\r\n%s", Shown_name(text).c_str());
    Unit_log_note(unit, text);
}

std::string source_name(uint16_t unit_id, uint16_t stream, uint16_t channel) {
    return "Unit " + unit_hex(unit_id) + " stream " + std::to_string(stream + 1) + " channel " +
           std::to_string(channel + 1);
}

std::string codes_text(const MseedCodes& c) { return c.net + "." + c.sta + "." + c.loc + "." + c.chan; }

std::string time_text(MseedTime t) {
    char buf[64] = {};
    ms_hptime2isotimestr(t, buf, 1);
    return buf;
}

// The writer failed: the run ends with status 22.  The texts are copies:
// shut_down finishes the writers (destroying the one that failed) before it
// shows them.
void fail(std::string path, std::string why, int err_no) {
    if (Fatal_in_progress()) return;
    if (err_no != 0 && !path.empty()) shut_down(Exit_write_error, path, err_no);
    shut_down(Exit_write_error, why, 0, "\nFile write error: %s");
}

void fail(const MseedWorkers::Channel& w) { fail(w.failed_path(), w.error(), w.err_no()); }

// Day files that held other samples for a time of the source: said, and the
// run ends with the name-clash status.
void tell_refusals(const ArchiveSourceWriter& w) {
    for (const MseedRefusal& r : w.mseed->take_refusals()) {
        tell(w.unit, source_name(w.unit_id, w.stream, w.channel) + ": the archive's " + codes_text(w.codes) +
                         " holds other samples at " + time_text(r.at) + " in " + r.path +
                         "; nothing more of this channel goes into that day file");
        Exit_status_raise(Exit_name_clash);
    }
}

// The writer of the channel's source, name and rate, made on first use.
ArchiveSourceWriter& writer_of(const CHNLST_T* chn, const ARCHIVE_OUT_T& out) {
    char rate_text[32];
    std::snprintf(rate_text, sizeof rate_text, "%.17g", out.rate);
    const std::string key = unit_hex(chn->unit_id) + "." + std::to_string(chn->stream) + "." +
                            std::to_string(chn->channel) + " " + codes_text(out.codes) + "@" + rate_text;
    ArchiveSourceWriter& w = run().writers[key];
    if (!w.mseed) {
        w.mseed = std::make_unique<MseedWorkers::Channel>(*run().workers, *run().archive, out.codes, out.rate,
                                                          Mseed_record);
        w.unit = chn->unit;
        w.unit_id = chn->unit_id;
        w.stream = chn->stream;
        w.channel = chn->channel;
        w.codes = out.codes;
    }
    return w;
}

void add(const ArchiveSourceWriter& w, MseedTime first, std::span<const int32_t> samples) {
    if (!w.mseed->add(first, samples)) fail(*w.mseed);
    tell_refusals(w);
}

// The event's rate as the archive takes it: 0 while it is only the estimate
// and the event goes on (a header may still give it).
double settled_rate(const CHNLST_T* chn, bool event_over) {
    const EVTLST_T* evt = chn->evt;
    if (evt == nullptr || (evt->rate_estimated && !event_over)) return 0.0;
    return Archive_rate(evt->smp_rate);
}

void start_writer(CHNLST_T* chn, ARCHIVE_OUT_T& out, double rate) {
    out.rate = rate;
    out.codes = Archive_codes(chn, out.net_missing, out.fallback);
    if (Chn_seed_refused(chn)) {
        out.refused = true;
        out.waiting.reset();
        return;
    }
    const uint16_t id = chn->unit_id;
    if (out.net_missing && run().told_network.insert(id).second)
        Unit_log_note(chn->unit,
                      "No network code for unit " + unit_hex(id) + " in the station file: XX is used");
    if (out.fallback) Chn_seed_announce(chn);
    if (!mseed_on()) return;
    const ArchiveSourceWriter& w = writer_of(chn, out);
    w.mseed->next_event();
    out.writer = &w;
    if (!out.waiting) return;
    const auto held = std::move(out.waiting);
    if (!held->replay([&](MseedTime t, std::span<const int32_t> samples) {
            add(w, t, samples);
            return true;
        }))
        fail(DirOut, held->error(), 0);
}

// The channel as a StationXML station of one channel.
SxmlStation station_of(const CHNLST_T* chn, const ARCHIVE_OUT_T& out) {
    const UNIT_T* unit = chn->unit;
    SxmlStation st;
    st.network = out.codes.net;
    st.code = out.codes.sta;
    // Read from the station file once per unit.
    auto [at, added] = run().sites.try_emplace(chn->unit_id);
    if (added) at->second = Ini_site(chn->unit_id);
    st.site = at->second;
    // The station's position (station file, else event header); the
    // channel takes it.
    const POSITION_T pos = unit != nullptr ? Unit_position(*unit) : chn->pos;
    st.latitude = pos.lat;
    st.longitude = pos.lon;
    st.elevation = pos.alt;
    SxmlChannel c;
    c.location = out.codes.loc;
    c.code = out.codes.chan;
    c.depth = chn->depth;
    const ORIENTATION_T o = Chn_orientation(chn, out.codes.chan[2]);
    c.azimuth = o.azimuth;
    c.dip = o.dip;
    c.sample_rate = out.rate;
    c.first = *out.first;
    c.last = mseed_sample_time(out.last_block, static_cast<int64_t>(out.last_count) - 1, out.rate);
    c.sensor_make = chn->sns_make;
    c.sensor_model = chn->sns_model;
    if (chn->sns_sn != 0) c.sensor_serial = std::to_string(chn->sns_sn);
    c.recorder = unit_hex(chn->unit_id);
    if (chn->sns_vpu > 0.0 && chn->tbw > 0.0) {
        c.volts_per_unit = chn->sns_vpu;
        c.volts_per_count = chn->tbw;
        c.acceleration = chn->type == 'N' || chn->sns_fsa > 0.0;
    }
    st.channels.push_back(c);
    return st;
}

[[noreturn]] void refuse_start(uint8_t code, const std::string& text) {
    shut_down(code, text, 0, "\nERROR: %s");
}

std::string lower_text(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The folder that holds path ("." for a bare name).
std::string folder_of(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writable_folder(const std::string& path) {
    return is_folder(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// The archive folder exists and takes files, or can be made (its parent
// folder exists and takes files): else status 10.
void check_archive_folder(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (!writable_folder(dir))
            refuse_start(Exit_no_output_dir, "--mseed " + dir + ": not a folder this run can write in");
        return;
    }
    const std::string parent = folder_of(dir);
    if (!writable_folder(parent))
        refuse_start(Exit_no_output_dir, "--mseed " + dir + ": the folder " + parent +
                                             " that would hold the archive is missing or cannot be written");
}

// The document's folder exists and takes files (status 10); the document is
// not a folder (status 2).
void check_document_folder(const std::string& file) {
    if (is_folder(file)) refuse_start(Exit_bad_command, "--stationxml " + file + ": a folder, not a file");
    const std::string folder = folder_of(file);
    if (!writable_folder(folder))
        refuse_start(Exit_no_output_dir,
                     "--stationxml " + file + ": the folder " + folder + " is missing or cannot be written");
}

// Every writer of the run writes what it holds and closes its day file.
void finish_writers() {
    auto writers = std::move(run().writers);
    for (auto& [key, w] : writers) {
        if (!w.mseed->finish()) fail(*w.mseed);
        tell_refusals(w);
    }
}

}  // namespace

double Archive_rate(float event_rate) {
    const double rate = event_rate;
    if (!(rate > 0.0) || !std::isfinite(rate)) return 0.0;
    const double whole = std::round(rate);
    if (whole >= 1.0 && std::fabs(rate - whole) <= WHOLE_RATE_TOLERANCE * whole) return whole;
    return rate;
}

MseedCodes Archive_codes(const CHNLST_T* chn, bool& net_missing, bool& fallback) {
    // The source's identity, as the SAC headers carry it with
    // --sac-metadata, cut to SEED's lengths: network 2, station 5, location
    // 2 characters (longer network and location codes are refused at the
    // start).
    const SEED_ID_T id = Chn_seed_id(chn);
    MseedCodes c;
    c.net = seed_code(id.network, 2);
    net_missing = id.network_from == Seed_from::made_up;
    c.sta = seed_code(id.station, 5);
    c.loc = seed_code(id.location, 2);
    c.chan = id.channel;
    fallback = id.made_up;
    return c;
}

void Archive_check() {
    std::string section, key, value;
    // Every number of the station file that reaches an archive output or a
    // SAC header with SEED metadata (StationXML takes only finite ones, and
    // so do SAC readers) must be finite: another is refused.
    if ((mseed_on() || stationxml_on() || Sac_metadata) && Ini_non_finite(section, key, value))
        refuse_start(Exit_bad_command, key + "=" + value + " in section " + section +
                                           " of the station file " + FileIni + ": not a finite number");
    if (!mseed_on() && !stationxml_on()) return;
    if (Ini_long_code(section, key, value)) {
        const char* what = lower_text(key).find("location") != std::string::npos ? "location" : "network";
        refuse_start(Exit_bad_command, key + "=" + value + " in section " + section +
                                           " of the station file " + FileIni + ": a SEED " + what +
                                           " code has at most 2 characters");
    }
    if (mseed_on()) check_archive_folder(Mseed_dir);
    if (stationxml_on()) check_document_folder(Stationxml_file);
}

void Archive_start() {
    run() = ArchiveRun{};
    if (!mseed_on()) return;
    std::string error;
    run().archive = MseedArchive::open(Mseed_dir, error);
    if (!run().archive) shut_down(Exit_open_error, error, 0, "\nERROR: %s");
    run().workers = std::make_unique<MseedWorkers>(MseedWorkers::default_threads(), MOST_WAITING);
}

void Archive_end() {
    finish_writers();
    if (!stationxml_on()) return;
    ArchiveRun& r = run();
    if (r.stations.empty()) {
        std::printf("\r\nNo channel seen: no StationXML document written");
        return;
    }
    std::string error;
    errno = 0;
    if (!stationxml_write(Stationxml_file, r.stations, error))
        shut_down(Exit_write_error, error, 0, "\nERROR: %s");
}

bool Archive_in_use() { return mseed_on() || stationxml_on(); }

bool Archive_open(CHNLST_T* chn) { return chn->archive != nullptr; }

void Archive_ready(CHNLST_T* chn) {
    if (!chn->archive) chn->archive = ArchiveOut(new ARCHIVE_OUT_T);
}

void Archive_write(CHNLST_T* chn, const SAMPLE_BLOCK_T& block) {
    ARCHIVE_OUT_T& out = *chn->archive;
    if (out.rate <= 0.0) {
        if (const double rate = settled_rate(chn, false); rate > 0.0) start_writer(chn, out, rate);
    }
    if (out.refused) return;
    if (!out.first) out.first = block.time_usec;
    out.last_block = block.time_usec;
    out.last_count = block.count;
    if (!mseed_on()) return;
    const std::span<const int32_t> samples(block.samples, block.count);
    if (out.writer != nullptr) {
        add(*out.writer, block.time_usec, samples);
        return;
    }
    if (!out.waiting) out.waiting = std::make_unique<SampleHold>(DirOut);
    if (!out.waiting->add(block.time_usec, samples)) fail(DirOut, out.waiting->error(), 0);
}

int Archive_finish(CHNLST_T* chn, Output_end why) {
    // The run is being ended: every writer finishes now (after a normal end
    // of the input, Archive_end does it).
    if (why == Output_end::fatal) finish_writers();
    if (!chn->archive) return 0;
    ArchiveOut out = std::move(chn->archive);
    if (out->rate <= 0.0 && out->first && why != Output_end::fatal) {
        // The event is over: its rate now is the one the SAC header gets.
        if (const double rate = settled_rate(chn, true); rate > 0.0) start_writer(chn, *out, rate);
    }
    if (out->rate <= 0.0) {
        if (out->first && why != Output_end::fatal) {
            tell(chn->unit, source_name(chn->unit_id, chn->stream, chn->channel) +
                                ": no sample rate known (none in the data; -R gives one): not in the archive "
                                "outputs");
            Exit_status_raise(Exit_archive_incomplete);
        }
        return 0;
    }
    // A source refused for a name another one holds stays out of the
    // StationXML too.
    if (stationxml_on() && out->first && !out->refused)
        stationxml_merge(run().stations, {station_of(chn, *out)});
    return 0;
}

}  // namespace pk
