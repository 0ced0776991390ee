// One day file of a miniSEED archive: created without following links,
// read record by record on opening (which samples of the channel it already
// holds, and where), appended to in whole records under a lock, never
// truncated except to cut back a record of this run that was only partly
// written.
//
// Whether a sample is already in the file is asked while holding the lock
// (a Turn), after reading what other writers added since: the check and the
// append are one step, so that writers of one day file at once (runs,
// campaign jobs) give the file one writer after another would.
#pragma once

#include "mseed_records.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pk {

// A stretch of time covered by records of the day file: the times of its
// first and last samples.
struct MseedSpan {
    MseedTime first;
    MseedTime last;
};

// What the day file holds at a sample's time.
enum class MseedHeld {
    nothing,  // no record of the channel covers the time
    same,     // a record holds this very sample at this time
    other,    // records cover the time with other samples (or other times)
};

class MseedDayFile {
public:
    // Opens (creating it when absent) the file `name` in the folder `dir_fd`
    // and reads the records of `codes`; records less than one and a half
    // sample periods (`period`, microseconds) apart join into one span.  Null
    // when the file cannot be opened, is not a regular file or a link, or
    // does not end in a whole record (error says which, naming `path`
    // once).
    static std::unique_ptr<MseedDayFile> open(int dir_fd, const std::string& name, const std::string& path,
                                              const MseedCodes& codes, MseedTime period, std::string& error);
    ~MseedDayFile();
    MseedDayFile(const MseedDayFile&) = delete;
    MseedDayFile& operator=(const MseedDayFile&) = delete;

    // The file's lock for a scope; on taking it, the records other writers
    // added since are read.  ok() is false (err_no EIO, error() says why)
    // when they cannot be read.
    class Turn {
    public:
        explicit Turn(MseedDayFile& file);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        bool ok() const { return ok_; }
        const std::string& error() const { return error_; }

    private:
        MseedDayFile& file_;
        bool ok_;
        std::string error_;
    };

    // During a turn: what the file holds at time t for a sample of `value`,
    // leaving aside the records this object appended with `mine` (0: none
    // left aside).  A sample is the same when a record's sample lies less
    // than half a period from t and has the value.
    MseedHeld held(MseedTime t, int32_t value, uint32_t mine);
    // During a turn: true when the file holds a record of these very bytes
    // (its sequence number aside) beginning at `first`, leaving aside those
    // appended with `mine` as held() does: every sample of it is there.
    bool holds_record(const char* record, int reclen, MseedTime first, uint32_t mine) const;
    // True when no span comes within half a period of [first, last].
    bool free_between(MseedTime first, MseedTime last) const;

    // During a turn: appends whole records (each reclen bytes) in one write,
    // numbering them on from the records the file holds, so that other
    // writers never come between the bytes of a record.  The records become
    // part of what the file holds.  On a failed or short write the file is
    // cut back to its last whole record and false is returned with the
    // system's error number in err_no.
    // `mine` tags the records for held().
    bool append(std::vector<char>& records, int reclen, uint32_t mine, int& err_no);
    // Number of records in the file.
    int64_t records() const { return records_; }
    const std::string& path() const { return path_; }

private:
    // A record of the channel: where it is and the times it covers.
    struct Held {
        off_t at;
        int reclen;
        MseedTime first;
        MseedTime last;
        double rate;
        uint32_t mine;  // the tag it was appended with here; 0: read from the file
    };

    MseedDayFile(int fd, std::string path, MseedCodes codes, MseedTime period);
    // Reads the records from byte `from` to the end of the file.
    bool scan(off_t from, std::string& error);
    // Takes in one record (reclen bytes at `at`); false when it is not one.
    bool take(const char* record, int reclen, off_t at, uint32_t mine);
    void add_span(MseedSpan span);
    // The samples of a held record, read and decoded on first use.
    const std::vector<int32_t>* samples_of(const Held& h);

    int fd_;
    std::string path_;
    MseedCodes codes_;
    MseedTime period_;
    off_t scanned_ = 0;  // end of the records read so far
    int64_t records_ = 0;
    std::vector<MseedSpan> spans_;                   // sorted, apart by more than 1.5 periods
    std::vector<Held> held_;                         // sorted by first sample
    MseedTime longest_ = 0;                          // longest time a held record covers
    std::map<off_t, std::vector<int32_t>> decoded_;  // a few records' samples
};

}  // namespace pk
