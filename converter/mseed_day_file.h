// One day file of a miniSEED archive: created without following links,
// read record by record on opening (which samples it already holds),
// appended to in whole records under a lock, never truncated except to cut
// back a record of this run that was only partly written.
#pragma once

#include "mseed_records.h"

#include <memory>
#include <string>
#include <vector>

namespace pk {

// A stretch of time covered by records of the day file: the times of its
// first and last samples.
struct MseedSpan {
    MseedTime first;
    MseedTime last;
};

class MseedDayFile {
public:
    // Opens (creating it when absent) the file `name` in the folder `dir_fd`
    // and reads the spans of its records for `codes`; records less than one
    // and a half sample periods (`period`, microseconds) apart join into one
    // span.  Null when the file
    // cannot be opened, is not a regular file or a link, or does not end in a
    // whole record (error says which, naming `path` for messages).
    static std::unique_ptr<MseedDayFile> open(int dir_fd, const std::string& name, const std::string& path,
                                              const MseedCodes& codes, MseedTime period, std::string& error);
    ~MseedDayFile();
    MseedDayFile(const MseedDayFile&) = delete;
    MseedDayFile& operator=(const MseedDayFile&) = delete;

    // True when a sample at time t is in a record already there: less than
    // half a sample period from a span.  `until` is then the span's last
    // sample.
    bool covered(MseedTime t, MseedTime& until) const;
    // The first span that begins after t, if any (its first sample).
    std::optional<MseedTime> next_span_after(MseedTime t) const;
    // Number of records in the file (the next sequence number follows it).
    int64_t records() const { return records_; }

    // Appends whole records (each reclen bytes) in one write while holding
    // the file's lock, so that other writers of the same day file never come
    // between the bytes of a record.  On a failed or short write the file is
    // cut back to its last whole record and false is returned with the
    // system's error number in err_no (EIO when records that another writer
    // added meanwhile are damaged).
    bool append(const std::vector<char>& records, int reclen, int& err_no);
    const std::string& path() const { return path_; }

private:
    MseedDayFile(int fd, std::string path, MseedCodes codes, MseedTime period);
    // Reads the records from byte `from` to the end of the file.
    bool scan(off_t from, std::string& error);
    void add_span(MseedSpan span);

    int fd_;
    std::string path_;
    MseedCodes codes_;
    MseedTime period_;
    off_t scanned_ = 0;  // end of the records read so far
    int64_t records_ = 0;
    std::vector<MseedSpan> spans_;  // sorted, apart by more than 1.5 periods
};

}  // namespace pk
