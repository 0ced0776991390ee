// Fuzz target: the station INI reader.  The input is the INI file; it is
// loaded as at start and looked up for a few units (the demo's, a common
// one, and one named by the first bytes of the input) and a spread of
// channels, then each unit's station is made into a SAC file name, which
// must stay inside the output folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "fatal.h"
#include "fuzz_dir.h"
#include "ini_reader.h"
#include "output_names.h"
#include "records.h"
#include "run_settings.h"

using namespace pk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    Fatal_set_throw(true);
    std::filesystem::create_directory(Fuzz_dir() / "out");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto ini = Fuzz_dir() / "pku.ini";
    std::ofstream(ini, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FileIni = ini.string();
    DirOut = (Fuzz_dir() / "out").string() + "/";
    Ini_load();

    const uint16_t own = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
    for (const uint16_t id : {uint16_t{0x9F12}, uint16_t{0x1234}, uint16_t{0xFFFF}, own}) {
        UNIT_T unit;
        unit.unit_id = id;
        std::snprintf(unit.station, sizeof unit.station, "%05hX", id);
        Unit_ini(&unit);
        if (unit.ini_first < 0 || static_cast<size_t>(unit.ini_first) > size) std::abort();
        if (unit.ini_last > static_cast<int32_t>(size) && size < INT32_MAX) std::abort();

        EVTLST_T evt;
        evt.unit = &unit;
        evt.unit_id = id;
        std::memcpy(evt.station, unit.station, sizeof evt.station);
        for (const uint16_t channel : {0, 1, 2, 9, 10, 35, 41, 66}) {
            CHNLST_T chn;
            chn.unit = &unit;
            chn.evt = &evt;
            chn.unit_id = id;
            chn.channel = channel;
            Chn_ini(&chn);
            if (channel == 0) {
                std::strcpy(chn.smpl_time_1st, "2005061130405678");
                Chn_name_make(&chn);
                // The name is DirOut, then one file name: nothing in it may
                // lead to another folder.
                if (chn.sac.name.compare(0, DirOut.size(), DirOut) != 0) std::abort();
                if (chn.sac.name.find('/', DirOut.size()) != std::string::npos) std::abort();
            }
        }
    }
    Ini_reset();
    FileIni.clear();
    return 0;
}
