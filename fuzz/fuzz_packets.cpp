// Fuzz target: the whole conversion of one input file, as pk_sac runs it,
// into a scratch folder.  The whole packets of the input are the recording;
// the last byte of a trailing piece shorter than a packet (which the
// conversion ignores) chooses the switches, so that one corpus reaches the
// QC files, DT listings, the quiet console, path levels, unit-ID names and
// the sample limits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "fatal.h"
#include "fuzz_dir.h"
#include "packet.h"
#include "run_state.h"

using namespace pk;

namespace {

std::vector<std::string> switches(const uint8_t* data, size_t size) {
    std::vector<std::string> s;
    if (size % PKT_SIZE == 0) return s;
    const uint8_t b = data[size - 1];
    if (b & 0x01) s.push_back("-QY");
    if (b & 0x02) s.push_back("-DY");
    if (b & 0x04) s.push_back("-VN");
    if (b & 0x08) s.push_back("-LN");
    if (b & 0x10) s.push_back("-N1");
    if (b & 0x20) s.push_back("-S300");
    if (b & 0x40) s.push_back("-T7");
    s.push_back("-P" + std::to_string(((b >> 7) * 2 + size % 3) % 5));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The console lines of a conversion are not what is searched here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    Fatal_set_throw(true);
    const auto& dir = Fuzz_dir();
    std::ofstream(dir / "pku.ini") << "[9F12]\nStation=STA01\nLatitude=12.5\nCh1Azm=90\n"
                                      "Ch1SnsMake=Kinemetrics\nCh1SnsModel=Episensor\n"
                                      "[1234]\nStation=KW1\nCh2Dip=-90\n";
    ::setenv("PKU", (dir / "pku.ini").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& dir = Fuzz_dir();
    const auto in = dir / "in.pas";
    const auto out = dir / "out";
    std::filesystem::create_directory(out);
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::vector<std::string> args{"pk_sac", in.string(), out.string()};
    for (auto& s : switches(data, size)) args.push_back(s);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
        pk_main(static_cast<int>(args.size()), argv.data());
    } catch (const FatalEnd&) {
        // A fatal ending is a legitimate end of a conversion.
    }
    Run_state_reset();
    std::filesystem::remove_all(out);
    return 0;
}
