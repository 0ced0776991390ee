// The writers of a channel's outputs.  The samples step (channel_samples)
// hands each block of whole samples to every writer of the run, in the order
// of the writers' table; a writer only formats and writes.
//
// A writer is a row of the table in channel_output.cpp: it names the file it
// keeps in the channel record (CHNLST_T holds one CHN_FILE_T per writer), gets
// its file ready when a data packet arrives, writes blocks of samples and
// finishes its file when the channel's event ends.  What a writer may need of
// the channel it reads from the record: unit (unit_id, unit->station),
// stream, channel, band/type/axis codes, and the event's rate (evt->smp_rate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pk {

struct CHNLST_T;
struct CHN_FILE_T;

// Samples of one data packet as the writers get them: what is left after the
// skip (-T) and within the limit (-S), never an empty block.
struct SAMPLE_BLOCK_T {
    const int32_t* samples = nullptr;
    size_t count = 0;
    // UTC time of samples[0] in microseconds since 1970-01-01: the packet's
    // time (with its finer digits) plus the samples of the packet discarded
    // before it, at the event's rate when that is known.
    int64_t time_usec = 0;
    // Samples handed to the writers before this block (0: the first block of
    // the channel).
    uint32_t index = 0;
    // The packet against the time the channel's previous packet ended at:
    // 0 on time, -1 earlier (an overlap), 1 later (a gap); to the millisecond.
    int8_t continuity = 0;
};

// Why a channel's outputs are finished.
enum class Output_end {
    event,  // the event's trailer arrived
    run,    // the input ended with the event still open
    fatal,  // the run is being ended by shut_down
};

struct CHANNEL_WRITER_T {
    const char* name;
    bool (*in_use)();                    // this run writes the output
    CHN_FILE_T& (*file)(CHNLST_T* chn);  // the writer's file in the channel record
    // A data packet of the channel is in hand: the file is opened (created,
    // with whatever a new file begins with) when it is not open.
    void (*ready)(CHNLST_T* chn);
    void (*write)(CHNLST_T* chn, const SAMPLE_BLOCK_T& block);
    // The event ends: the file gets its final form and is closed; 0, or the
    // system's error number of a write, finish or close that failed.
    int (*finish)(CHNLST_T* chn, Output_end why);
    // True when the writer takes samples for the channel; null: when its
    // file's stream is open (a writer that keeps its files elsewhere says).
    bool (*open)(CHNLST_T* chn);
};

// The writers of the run, in the order they get each block.
std::span<const CHANNEL_WRITER_T> Channel_writers();
// Puts other writers in place of the run's own (tests); an empty span puts
// the run's own back.
void Channel_writers_set(std::span<const CHANNEL_WRITER_T> writers);

// Every writer in use gets its file ready for the packet in hand.
void Chn_outputs_ready(CHNLST_T* chn);
// True when an output of the channel is open (samples can be written).
bool Chn_outputs_open(CHNLST_T* chn);
// The block to every writer in use.
void Chn_outputs_write(CHNLST_T* chn, const SAMPLE_BLOCK_T& block);
// A failed write to a file of the channel ends the run (status 22).
void Chn_outputs_check(CHNLST_T* chn);
// Finishes every output of the channel (a file whose write failed too: it
// is finished with what reached the disk).  Returns 0, or the system's error
// number of the first failure, with `failed` set to the file's name.
int Chn_outputs_finish(CHNLST_T* chn, Output_end why, std::string* failed = nullptr);
// Closes every file of the channel as it stands (no final form).
void Chn_outputs_close(CHNLST_T* chn);

}  // namespace pk
