// Process-wide run settings of pk_sac: set once by the start-up code from the
// command line and the environment, read-only afterwards.
//
// Every setting is a member of RUN_SETTINGS_T: its initialiser is its
// default, and Settings_reset() puts them all back at once.  The settings
// echo of the console and of the log headers is one table in
// run_settings.cpp (label, where it shows, how the value reads).  The short
// names below (Verbose, Smp_skip, ...) are the members of the one instance.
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

struct RUN_SETTINGS_T {
    uint8_t verbose = 1;               // -V: 1 one console line per packet, 0 megabyte counter
    uint16_t log_on = 1;               // -L: main and unit log files
    uint8_t log_dt = 0;                // -D: head line of every DT packet in the unit log
    uint16_t qcc_on = 0;               // -Q: main and unit QC files
    uint16_t name_option = 0;          // -N: 0 Auto, 1 Unit ID
    uint16_t path_option = 0;          // -P: date/time subdirectory levels, 0-4
    float smp_rate_cmd = 100.0f;       // -R: rate of events no header or estimate gives one
    bool smp_rate_given = false;       // -R is on the command line
    uint32_t smp_limit = 4294967295u;  // -S: most samples written per channel per event
    uint32_t smp_skip = 0;             // -T: samples discarded at the start of each channel
    uint8_t sac_metadata = 0;          // --sac-metadata: SAC headers as SAC readers expect them
    std::string mseed_dir;             // --mseed: root of the miniSEED archive; empty: none
    int mseed_record = 4096;           // --mseed-record: bytes per miniSEED record (4096 or 512)
    std::string stationxml;            // --stationxml: StationXML document; empty: none
    FLAG_INFO_T flag_info;
    std::string file_in;   // input file as typed
    std::string dir_out;   // output directory, ends in "/" after set-up
    std::string dir_org;   // working directory at start
    std::string file_ini;  // INI path, with " - not found; using defaults" when missing
    std::string file_log;  // main log file
    std::string file_qcc;  // main QC file
    std::string cmd_line;  // program path and every argument, each after one blank
};

extern RUN_SETTINGS_T Settings;

inline uint8_t& Verbose = Settings.verbose;
inline uint16_t& Log_on = Settings.log_on;
inline uint8_t& Log_dt = Settings.log_dt;
inline uint16_t& Qcc_on = Settings.qcc_on;
inline uint16_t& Name_option = Settings.name_option;
inline uint16_t& Path_option = Settings.path_option;
inline float& Smp_rate_cmd = Settings.smp_rate_cmd;
inline bool& Smp_rate_given = Settings.smp_rate_given;
inline uint32_t& Smp_limit = Settings.smp_limit;
inline uint32_t& Smp_skip = Settings.smp_skip;
inline uint8_t& Sac_metadata = Settings.sac_metadata;
inline std::string& Mseed_dir = Settings.mseed_dir;
inline int& Mseed_record = Settings.mseed_record;
inline std::string& Stationxml_file = Settings.stationxml;
inline FLAG_INFO_T& Flag_info = Settings.flag_info;
inline std::string& FileIn = Settings.file_in;
inline std::string& DirOut = Settings.dir_out;
inline std::string& DirOrg = Settings.dir_org;
inline std::string& FileIni = Settings.file_ini;
inline std::string& FileLog = Settings.file_log;
inline std::string& FileQcc = Settings.file_qcc;
inline std::string& Cmd_line = Settings.cmd_line;

extern time_t Sys_time;  // the run's time stamp

extern FILE* FdIn;
extern FILE* FdLog;
extern FILE* FdQcc;

// Puts every setting back to its default (start of a run).
void Settings_reset();

// Where a line of the settings echo shows.
enum class Echo { console, log };
// The settings echo, one line per setting shown on `where`, each line
// beginning with `eol` ("\n" on the console, "\r\n" in the logs).
void Settings_echo(FILE* fp, Echo where, const char* eol);

}  // namespace pk
