#include "main_files.h"

#include <cerrno>
#include <cstdio>

#include "fatal.h"
#include "log_file.h"
#include "output_dir.h"
#include "output_names.h"
#include "qcc_file.h"
#include "run_settings.h"

namespace pk {

namespace {

constexpr int N_CANDIDATES = 25;  // the names as formed, then the letters A to X

std::string First_log, First_qcc;

// Candidate k of a main file name (k 0: the name itself).
std::string candidate(const std::string& first, const char* ext, int k) {
    if (k == 0) return first;
    const std::string stem = first.substr(0, first.size() - std::string(ext).size());
    return stem + "_" + Spec_char[k - 1] + ext;
}

// Creates path exclusively; null with errno EEXIST when the name is taken.
FILE* create(const std::string& path) {
    FILE* fp = Out_fopen(path, "wbx");
    if (fp == nullptr && errno != EEXIST) shut_down(Exit_open_error, path);
    return fp;
}

}  // namespace

void Main_files_create() {
    First_log = FileLog;
    First_qcc = FileQcc;
    if (!Log_on && !Qcc_on) return;
    for (int k = 0; k < N_CANDIDATES; ++k) {
        const std::string log = candidate(First_log, Fn_ext_log, k);
        const std::string qcc = candidate(First_qcc, Fn_ext_qcc, k);
        if ((Log_on && Out_taken(log)) || (Qcc_on && Out_taken(qcc))) continue;
        // The log's header names the QC file: its name is settled first.
        if (Qcc_on) FileQcc = qcc;
        if (Log_on) {
            if ((FdLog = create(log)) == nullptr) {
                FileQcc = First_qcc;
                continue;
            }
            FileLog = log;
            Log_fhdr(FdLog);
        }
        if (Qcc_on) {
            if ((FdQcc = create(qcc)) == nullptr) {
                // Taken since the look: the log just made goes with it.
                if (FdLog != nullptr) {
                    std::fclose(FdLog);
                    FdLog = nullptr;
                    Out_remove(log);
                }
                FileLog = First_log;
                FileQcc = First_qcc;
                continue;
            }
            Qcc_fhdr(FdQcc);
        }
        return;
    }
    shut_down(Exit_no_unique_name, Log_on ? First_log : First_qcc);
}

bool Main_file_name(const std::string& path, bool log) {
    return path == (log ? FileLog : FileQcc) || path == (log ? First_log : First_qcc);
}

void Main_files_forget() {
    First_log.clear();
    First_qcc.clear();
}

}  // namespace pk
