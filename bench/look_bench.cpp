// Prints the CPU time and peak memory of pk_look on one event of three
// channels at 100 samples per second, one hour long and 24 hours long, side
// by side: the drawing is meant to stay under 2 s of CPU and 50 MB of memory
// for the day-long event, and its memory not to grow with the length.
//
//   look_bench [FOLDER]   (default: a folder under /tmp, removed afterwards)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "sac_synth.h"

namespace fs = std::filesystem;

namespace {

// Noise of a few hundred counts, a slow swell and, every ten minutes, a
// decaying burst of a few thousand counts.
float sample_value(uint64_t k, int channel, std::minstd_rand& rng) {
    const double t = double(k) / 100.0;
    const double noise = double(rng() % 401) - 200.0;
    const double swell = 300.0 * std::sin(2.0 * M_PI * t / (7.0 + channel));
    const double since = std::fmod(t, 600.0);
    const double burst =
        since < 60.0 ? 8000.0 * std::exp(-since / 10.0) * std::sin(2.0 * M_PI * 2.5 * t) : 0.0;
    return static_cast<float>(std::lround(noise + swell + burst));
}

void make_event(const fs::path& dir, double hours) {
    fs::create_directories(dir);
    const uint64_t npts = static_cast<uint64_t>(hours * 3600.0 * 100.0);
    const char* comps[] = {"9F12-HHZ", "9F12-HHN", "9F12-HHE"};
    for (int c = 0; c < 3; ++c) {
        sacsynth::Spec s;
        s.hour = 0;
        s.component = comps[c];
        std::minstd_rand rng(unsigned(c + 1));
        sacsynth::write_generated(dir / sacsynth::file_name(s, "STA01", 1, c + 1), s, npts,
                                  [&](uint64_t k) { return sample_value(k, c, rng); });
    }
}

struct Figures {
    double cpu = 0.0;  // user + system seconds
    double peak_mb = 0.0;
    int status = -1;
};

Figures run_look(const fs::path& dir) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execl(PK_LOOK_PATH, "pk_look", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int ws = 0;
    rusage ru{};
    wait4(pid, &ws, 0, &ru);
    Figures f;
    f.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    f.peak_mb = double(ru.ru_maxrss) / 1024.0;
    f.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const bool own = argc < 2;
    const fs::path root =
        own ? fs::temp_directory_path() / ("look_bench." + std::to_string(getpid())) : fs::path(argv[1]);
    std::printf("pk_look on one event, 3 channels at 100 sps (SAC files in %s)\n", root.c_str());
    std::printf("%-8s %12s %12s %12s %8s\n", "length", "samples", "CPU s", "peak MB", "status");
    for (double hours : {1.0, 24.0}) {
        const fs::path dir = root / (std::to_string(int(hours)) + "h");
        make_event(dir, hours);
        // A first run fills the page cache, so that both lengths are timed alike.
        run_look(dir);
        const Figures f = run_look(dir);
        std::printf("%-8s %12llu %12.3f %12.1f %8d\n", (std::to_string(int(hours)) + " h").c_str(),
                    static_cast<unsigned long long>(3 * hours * 360000), f.cpu, f.peak_mb, f.status);
    }
    if (own) fs::remove_all(root);
    return 0;
}
