#include "qcc_file.h"

#include <cmath>
#include <cstdarg>

#include "fatal.h"
#include "log_file.h"
#include "packet.h"
#include "records.h"
#include "run_settings.h"

namespace pk {

namespace {

constexpr const char* Qcc_columns =
    "\r\n                        Min          Max        Range         Mean       St Dev";

// Writes to the main QC file only while it is open (QC on).
__attribute__((format(printf, 1, 2))) void main_qcc(const char* format, ...) {
    if (FdQcc == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(FdQcc, format, args);
    va_end(args);
}

// True when another open event of the unit has the event's number (a unit
// that records two streams gives both the same numbers): its QC blocks then
// name the stream, so that the two can be told apart.
bool number_shared(const EVTLST_T* evt) {
    for (const EVTLST_T* e = evt->nxt; e != nullptr && e != evt; e = e->nxt)
        if (e->evt_no == evt->evt_no) return true;
    return false;
}

}  // namespace

void Qcc_fhdr(FILE* fp) {
    Log_fhdr(fp);
    std::fputs("\r\n\r\n", fp);
}

void Qcc_init(CHNLST_T* chn) {
    chn->qcc_sum = 0.0;
    chn->qcc_sq_sum = 0.0;
    chn->qcc_min = 2147483647.0;
    chn->qcc_max = -2147483647.0;
    chn->qcc_min_ndx = 0;
    chn->qcc_max_ndx = 0;
}

void Qcc_store(FILE* fp, const UNIT_T* unit, EVTLST_T* evt, const uint8_t* pkt) {
    const auto id = static_cast<unsigned short>(unit->unit_id);

    if (pkt[PKT_TYPE] == 'E' && pkt[PKT_TYPE + 1] == 'T') {
        log_head(fp, pkt, PT_ET, 0);
    } else {
        const auto evt_unit = static_cast<unsigned short>(evt->unit_id);
        const auto evt_no = static_cast<unsigned>(evt->evt_no);
        std::printf("\nNo ET block for U:%04hX E:%04u", evt_unit, evt_no);
        std::fprintf(fp, "No ET block for U:%04hX E:%04u", evt_unit, evt_no);
        if (number_shared(evt)) {
            // The stream as the head lines number it (" D:", from 1).
            const auto stream = static_cast<unsigned>(evt->strm) + 1u;
            std::printf(" D:%u", stream);
            std::fprintf(fp, " D:%u", stream);
        }
        std::fputs("\r\n", fp);
    }

    std::fputs(Qcc_columns, fp);
    main_qcc("%s", Qcc_columns);

    if (evt->chn == nullptr || evt->bad) {
        std::fputs("\r\n   Channel ---", fp);
        std::fputs(" 0000000.0000 0000000.0000 0000000.0000", fp);
        std::fputs(" 0000000.0000 0000000.0000", fp);
        std::fputs("\r\n\r\n", fp);
        main_qcc("\r\n   %04hX    ---", id);
        main_qcc("%s", " 0000000.0000 0000000.0000 0000000.0000");
        main_qcc("%s", " 0000000.0000 0000000.0000");
        return;
    }

    // Start at the lowest-numbered channel where the ring turns over: when
    // the current channel's number is not below its successor's, the walk
    // starts at the successor, and the event's current channel moves there.
    if (evt->chn->channel >= evt->chn->nxt->channel) evt->chn = evt->chn->nxt;
    ring_for_each(evt->chn, [&](const CHNLST_T* chn) {
        const auto number = static_cast<unsigned>(chn->channel);
        std::fprintf(fp, "\r\n   Channel %2u:", number);
        main_qcc("\r\n   %04hX    %2u:", id, number);
        if (chn->cnt > 1) {
            const double n = chn->cnt;
            const double range = chn->qcc_max - chn->qcc_min;
            const double mean = chn->qcc_sum / n;
            double v = chn->qcc_sq_sum - (chn->qcc_sum * chn->qcc_sum) / n;
            if (v < 0.0) v = 0.0;
            const double sd = std::sqrt(v / (n - 1.0));
            std::fprintf(fp, " %12.4lf %12.4lf %12.4lf", chn->qcc_min, chn->qcc_max, range);
            main_qcc(" %12.4lf %12.4lf %12.4lf", chn->qcc_min, chn->qcc_max, range);
            std::fprintf(fp, " %12.4lf %12.4lf", mean, sd);
            main_qcc(" %12.4lf %12.4lf", mean, sd);
        } else {
            std::fputs(" 00000000.0000 00000000.0000 00000000.0000", fp);
            std::fputs(" 00000000.0000 00000000.0000", fp);
            main_qcc("%s", " 00000000.0000 00000000.0000 00000000.0000");
            main_qcc("%s", " 00000000.0000 00000000.0000");
        }
    });

    std::fputs("\r\n\r\n", fp);
}

}  // namespace pk
