#include "run_settings.h"

namespace pk {

uint8_t Verbose = 1;
uint16_t Log_on = 1;
uint8_t Log_dt = 0;
uint16_t Qcc_on = 0;
uint16_t Name_option = 0;
uint16_t Path_option = 0;
float Smp_rate_cmd = 100.0f;
uint32_t Smp_limit = 4294967295u;
uint32_t Smp_skip = 0;
FLAG_INFO_T Flag_info;
time_t Sys_time = 0;

std::string FileIn, DirOut, DirOrg, FileIni, FileLog, FileQcc, Cmd_line;

FILE* FdIn = nullptr;
FILE* FdLog = nullptr;
FILE* FdQcc = nullptr;

// Sys_time and the open files are not settings: the start-up code stamps the
// time itself, and the files are closed by fcloseall().
void Settings_reset() {
    Verbose = 1;
    Log_on = 1;
    Log_dt = 0;
    Qcc_on = 0;
    Name_option = 0;
    Path_option = 0;
    Smp_rate_cmd = 100.0f;
    Smp_limit = 4294967295u;
    Smp_skip = 0;
    Flag_info = FLAG_INFO_T{};
    FileIn.clear();
    DirOut.clear();
    DirOrg.clear();
    FileIni.clear();
    FileLog.clear();
    FileQcc.clear();
    Cmd_line.clear();
}

}  // namespace pk
