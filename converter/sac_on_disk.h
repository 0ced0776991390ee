// What a channel's SAC file holds on disk when it is finished, taken through
// the stream that is open on it (never by its path).  The samples the file
// really holds decide its header: what is still buffered is written first;
// after a write that failed (full disk, file-size limit) the bytes that did
// not reach the disk are dropped (never written later, out of place), a piece
// of a sample at the end is cut off, and when fewer samples are on disk than
// were written the count and the statistics are taken again from the samples
// there.  So a finished file is always 632 + 4 x NPTS bytes long, NPTS what
// it holds, and a strict reader takes it.
#pragma once

namespace pk {

struct CHNLST_T;

// Settles chn->sac.fp (open, at any position) as above and sets chn->cnt and the
// statistics to what the file holds; the stream is left at no particular
// position, its error indicator clear.  Returns 0, or the system's error
// number of the first failure met (a write that had failed, or the cut).
int Sac_on_disk_settle(CHNLST_T* chn);

}  // namespace pk
