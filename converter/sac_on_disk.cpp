#include "sac_on_disk.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "output_check.h"
#include "qcc_file.h"
#include "records.h"
#include "sac_writer.h"

namespace pk {

namespace {

// Samples read back per call when the statistics are taken again.
constexpr size_t READ_BACK = 4096;

float be_float(const uint8_t* p) {
    const uint32_t bits = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Count and statistics of the first n samples of the file, read back from
// it: the values on disk are the samples rounded to single precision, exact
// up to 2^24 in magnitude.
int restat(CHNLST_T* chn, int fd, uint32_t n) {
    Qcc_init(chn);
    chn->cnt = 0;
    uint8_t buf[4 * READ_BACK];
    uint32_t done = 0;
    while (done < n) {
        const size_t want = n - done < READ_BACK ? n - done : READ_BACK;
        const off_t at = SAC_HDR_SIZE + 4 * static_cast<off_t>(done);
        const ssize_t got = ::pread(fd, buf, 4 * want, at);
        if (got < static_cast<ssize_t>(4 * want)) return got < 0 ? errno : EIO;
        for (size_t i = 0; i < want; ++i) {
            const double x = be_float(buf + 4 * i);
            ++chn->cnt;
            chn->qcc_sum += x;
            chn->qcc_sq_sum += x * x;
            if (x < chn->qcc_min) {
                chn->qcc_min = x;
                chn->qcc_min_ndx = chn->cnt;
            }
            if (x > chn->qcc_max) {
                chn->qcc_max = x;
                chn->qcc_max_ndx = chn->cnt;
            }
        }
        done += static_cast<uint32_t>(want);
    }
    return 0;
}

// Writes what is buffered; after a failure the unwritten rest is dropped.
int flush_or_drop(FILE* fp) {
    int err = 0;
    errno = 0;
    if (std::fflush(fp) != 0 || std::ferror(fp)) err = Out_errno(fp);
    if (err != 0) {
        __fpurge(fp);
        std::clearerr(fp);
    }
    return err;
}

}  // namespace

int Sac_on_disk_settle(CHNLST_T* chn) {
    int err = flush_or_drop(chn->sac.fp);
    const int fd = fileno(chn->sac.fp);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return err != 0 ? err : errno;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t whole = size >= SAC_HDR_SIZE ? (size - SAC_HDR_SIZE) / 4 : 0;
    if (whole > chn->cnt) whole = chn->cnt;  // never more than this run wrote
    if (whole != chn->cnt) {
        const int e = restat(chn, fd, static_cast<uint32_t>(whole));
        if (err == 0) err = e;
    }
    const uint64_t keep = SAC_HDR_SIZE + 4 * whole;
    if (size > keep && ::ftruncate(fd, static_cast<off_t>(keep)) != 0 && err == 0) err = errno;
    return err;
}

}  // namespace pk
