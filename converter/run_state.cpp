/*
 * Runs the modules' own resets in one sequence, open streams first.
 */
#include "run_state.h"

#include <cstring>

#include "fatal.h"
#include "channel_output.h"
#include "ini_reader.h"
#include "main_files.h"
#include "output_dir.h"
#include "run_counters.h"
#include "run_settings.h"
#include "sample_buffer.h"
#include "seed_codes.h"
#include "unit_registry.h"

namespace pk {

void Run_state_reset() {
    // Flushes buffered output while the records holding the stream pointers still exist.
    fcloseall();
    Unit_registry_reset();
    Out_dir_close();
    Main_files_forget();
    Ini_reset();
    Run_counters_reset();
    std::memset(Data_buf, 0, sizeof Data_buf);
    Settings_reset();
    // The next run must set its writers again.
    Channel_writers_set({});
    Seed_ids_reset();
    Exit_status_reset();
}

}  // namespace pk
