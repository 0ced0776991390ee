// Placeholder: replaced by the real implementation of this concern.
#include "run_settings.h"
uint8_t Verbose = 1; uint16_t Log_on = 1; uint8_t Log_dt = 0; uint16_t Qcc_on = 0;
uint16_t Name_option = 0; uint16_t Path_option = 0; float Smp_rate_cmd = 100.0f;
uint32_t Smp_limit = 4294967295u; uint32_t Smp_skip = 0; FLAG_INFO_T Flag_info; time_t Sys_time = 0;
std::string FileIn, DirOut, DirOrg, FileIni, FileLog, FileQcc, Cmd_line;
FILE* FdIn = nullptr; FILE* FdLog = nullptr; FILE* FdQcc = nullptr;
void Settings_reset() {}
