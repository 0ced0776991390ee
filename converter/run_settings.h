// Process-wide run settings of pk_sac: set once by the start-up code from the
// command line and the environment, read-only afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace pk {

inline constexpr const char* Program = "PK_SAC";
inline constexpr const char* Version = "sps16   ";
inline constexpr const char* Fname_ini = "pku.ini";
inline constexpr const char* Fn_ext_log = ".pkl";
inline constexpr const char* Fn_ext_qcc = ".qcc";
inline constexpr const char* Dir_sep = "/";

// Fixed settings shown in the log file headers; no switch changes them.
struct FLAG_INFO_T {
    uint8_t trace_hdr = 1;  // 1: the SAC header is rewritten when a file is finished
    uint16_t gather = 0;
};

extern uint8_t Verbose;       // -V: 1 one console line per packet, 0 megabyte counter
extern uint16_t Log_on;       // -L: main and unit log files
extern uint8_t Log_dt;        // -D: head line of every DT packet in the unit log
extern uint16_t Qcc_on;       // -Q: main and unit QC files
extern uint16_t Name_option;  // -N: 0 Auto, 1 Unit ID
extern uint16_t Path_option;  // -P: date/time subdirectory levels, 0-4
extern float Smp_rate_cmd;    // -R: shown only
extern uint32_t Smp_limit;    // -S: most samples written per channel per event
extern uint32_t Smp_skip;     // -T: samples discarded at the start of each channel
extern FLAG_INFO_T Flag_info;
extern time_t Sys_time;  // the run's time stamp

extern std::string FileIn;    // input file as typed
extern std::string DirOut;    // output directory, ends in "/" after set-up
extern std::string DirOrg;    // working directory at start
extern std::string FileIni;   // INI path, with " - not found; using defaults" when missing
extern std::string FileLog;   // main log file
extern std::string FileQcc;   // main QC file
extern std::string Cmd_line;  // program path and every argument, each after one blank

extern FILE* FdIn;
extern FILE* FdLog;
extern FILE* FdQcc;

// Puts every setting back to its default (start of a run).
void Settings_reset();

}  // namespace pk
