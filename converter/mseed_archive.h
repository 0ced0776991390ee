// A miniSEED archive in the SDS layout:
//   ROOT/YEAR/NET/STA/CHAN.D/NET.STA.LOC.CHAN.D.YEAR.DOY
// one day file per channel and UTC day.  Each channel's samples go in
// through an MseedChannelWriter: continuous runs become records, a time jump
// of more than half a sample starts a new record, UTC midnight a new day
// file.  Records are made from the samples alone; whether the day file
// already holds them is asked when they are appended, holding the file's
// lock: a record whose samples are all there is not written again, the
// samples of a record that are not there yet are written as records of their
// own, and other samples at a time the file holds for the channel are
// refused (a name clash: the writer adds nothing more to that day file).
#pragma once

#include "mseed_day_file.h"
#include "mseed_records.h"

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pk {

// Folder (below the root) and name of a channel's day file.
std::string sds_folder(const MseedCodes& codes, int year);
std::string sds_file_name(const MseedCodes& codes, int year, int day_of_year);

// The archive's root folder, created when absent (its parent must exist).
class MseedArchive {
public:
    // Null when the root cannot be created or opened (error says why).
    static std::unique_ptr<MseedArchive> open(const std::string& root, std::string& error);
    ~MseedArchive();
    MseedArchive(const MseedArchive&) = delete;
    MseedArchive& operator=(const MseedArchive&) = delete;

    // Opens the day file of `codes` for the UTC day holding t, creating its
    // folders on the way without following links.
    std::unique_ptr<MseedDayFile> day_file(const MseedCodes& codes, MseedTime t, MseedTime period,
                                           std::string& error) const;
    const std::string& root() const { return root_; }

private:
    MseedArchive(int fd, std::string root) : fd_(fd), root_(std::move(root)) {}
    int fd_;
    std::string root_;
};

// A day file that held other samples of the channel for a time the writer
// had samples of: the file's path and the first such sample's time.
struct MseedRefusal {
    std::string path;
    MseedTime at;
};

class MseedChannelWriter {
public:
    // reclen: MSEED_RECORD_LONG or MSEED_RECORD_SHORT.  The codes must be
    // valid (mseed_codes_problem) and the rate above 0.
    MseedChannelWriter(const MseedArchive& archive, const MseedCodes& codes, double rate, int reclen);
    ~MseedChannelWriter();
    MseedChannelWriter(const MseedChannelWriter&) = delete;
    MseedChannelWriter& operator=(const MseedChannelWriter&) = delete;

    // Adds samples whose first one was taken at `first`, the others one
    // sample period apart.  False after a failure (error() and err_no()
    // say which file and why); nothing more is written then.
    bool add(MseedTime first, std::span<const int32_t> samples);
    // Writes what is still held and closes the day file.
    bool finish();
    // The samples added from now on are another event's: the records of
    // the event before count as the day file's own.  Within an event the
    // samples go in as the recording gives them (a time jump back, an
    // overlap of the recording's own times, is kept); what an earlier event,
    // run or other writer put in the day file is held against them.
    void next_event() { ++event_; }

    const std::string& error() const { return error_; }
    // The system's error number of a failed write, 0 for other failures.
    int err_no() const { return err_no_; }
    // Path of the day file a failure concerns (empty when none).
    const std::string& failed_path() const { return failed_path_; }
    // The day files refused since the last call (any thread may ask).
    std::vector<MseedRefusal> take_refusals();

private:
    bool fail(const std::string& why, int err_no);
    bool start_run(MseedTime first);
    bool end_run();
    bool pack(bool flush);
    bool write_records();
    // The records of records_ that the day file does not hold yet, into
    // `out`; false when the file holds other samples at a time of one of
    // them (`clash` is that time) or the writer failed (failed_).
    bool records_to_add(std::vector<char>& out, MseedTime& clash);
    // Packs the samples of one record (first at `first`) that the day file
    // lacks, each stretch as a run of its own.
    bool add_missing(MseedTime first, std::span<const int32_t> samples, const std::vector<MseedHeld>& held,
                     std::vector<char>& out);
    void refuse(MseedTime at);
    // Index of the first sample of the chunk (first at `first`) at or after t.
    int64_t first_index_at(MseedTime first, MseedTime t) const;

    const MseedArchive& archive_;
    MseedCodes codes_;
    double rate_;
    MseedTime period_;
    MseedPacker packer_;
    std::unique_ptr<MseedDayFile> file_;
    MseedTime day_ = -1;    // start of the open day file's UTC day
    int32_t sequence_ = 1;  // the packer's numbering; the day file numbers records anew when appending
    // The run being gathered: its first sample's time, the samples not yet
    // packed, how many it has had, and the last sample packed.
    bool in_run_ = false;
    MseedTime run_first_ = 0;
    int64_t run_count_ = 0;
    int64_t run_packed_ = 0;
    std::vector<int32_t> pending_;
    std::optional<int32_t> before_;
    std::vector<char> records_;    // packed, not yet written
    std::vector<int32_t> packed_;  // their samples
    bool refused_ = false;         // the open day file took none of our samples for a time
    uint32_t event_ = 1;           // the current event
    uint32_t run_event_ = 1;       // the event the run began in: tags its records
    std::mutex refusals_mutex_;
    std::vector<MseedRefusal> refusals_;
    bool failed_ = false;
    std::string error_;
    std::string failed_path_;
    int err_no_ = 0;
};

}  // namespace pk
