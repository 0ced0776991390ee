/*
 * Passes each step of a channel's output (ready, write, check, finish, close) to the writers of a
 * table. The steps run over In_use, which is the built-in table unless Channel_writers_set
 * replaced it. Ready, write and finish depend on a writer's in_use, while check and close go
 * through every row's file.
 */
#include "channel_output.h"

#include "archive_output.h"
#include "channel_file.h"
#include "output_check.h"
#include "records.h"
#include "sac_writer.h"

namespace pk {

namespace {

const CHANNEL_WRITER_T Writers[] = {
    {"SAC", [] { return true; }, [](CHNLST_T* chn) -> CHN_FILE_T& { return chn->sac; }, Sac_file_ready,
     Sac_samples_write, [](CHNLST_T* chn, Output_end) { return Sac_data_close(chn); }, nullptr},
    {"archive", Archive_in_use, [](CHNLST_T* chn) -> CHN_FILE_T& { return chn->archive_file; }, Archive_ready,
     Archive_write, Archive_finish, Archive_open},
};

bool writer_open(const CHANNEL_WRITER_T& w, CHNLST_T* chn) {
    return w.open != nullptr ? w.open(chn) : w.file(chn).fp != nullptr;
}

// A span owns nothing: a table given to Channel_writers_set must outlive its use here.
std::span<const CHANNEL_WRITER_T> In_use = Writers;

}  // namespace

std::span<const CHANNEL_WRITER_T> Channel_writers() { return In_use; }

void Channel_writers_set(std::span<const CHANNEL_WRITER_T> writers) {
    In_use = writers.empty() ? std::span<const CHANNEL_WRITER_T>(Writers) : writers;
}

void Chn_outputs_ready(CHNLST_T* chn) {
    for (const CHANNEL_WRITER_T& w : In_use)
        if (w.in_use()) w.ready(chn);
}

bool Chn_outputs_open(CHNLST_T* chn) {
    for (const CHANNEL_WRITER_T& w : In_use)
        if (w.in_use() && writer_open(w, chn)) return true;
    return false;
}

// Openness is tested per writer, so one without an open output misses the block while the others
// still get it.
void Chn_outputs_write(CHNLST_T* chn, const SAMPLE_BLOCK_T& block) {
    for (const CHANNEL_WRITER_T& w : In_use)
        if (w.in_use() && writer_open(w, chn)) w.write(chn, block);
}

void Chn_outputs_check(CHNLST_T* chn) {
    for (const CHANNEL_WRITER_T& w : In_use) {
        CHN_FILE_T& f = w.file(chn);
        Out_check(f.fp, f.name);
    }
}

int Chn_outputs_finish(CHNLST_T* chn, Output_end why, std::string* failed) {
    int first = 0;
    for (const CHANNEL_WRITER_T& w : In_use) {
        CHN_FILE_T& f = w.file(chn);
        // A failure does not stop the loop, so later writers still finish; only the first error
        // and its file name are kept.
        const int err = w.in_use() ? w.finish(chn, why) : Chn_file_end(f);
        if (err != 0 && first == 0) {
            first = err;
            if (failed != nullptr) *failed = f.name;
        }
    }
    return first;
}

void Chn_outputs_close(CHNLST_T* chn) {
    for (const CHANNEL_WRITER_T& w : In_use) Chn_file_close(w.file(chn));
}

}  // namespace pk
