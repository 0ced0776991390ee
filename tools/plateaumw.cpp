// plateaumw: seismic moment Mo and moment magnitude Mw from the base-10
// logarithm P of the long-period plateau of a source spectrum.
//
// "mw.dat" is opened for output first. "epi.dat" must hold three reals
// (free format; read and not used) and "t1.promedio" one real, P (only the
// first number of its first record is used). The console then shows P,
// W = 10**P, Mo and Mw as four free-format records, and "mw.dat" gets one
// record: Mw as F3.1 (asterisks when it does not fit, Inf when infinite).
//
// A missing, short or malformed input stops the run with a run-time I/O
// error; "mw.dat" then keeps its previous content (a new one stays empty).
#include <string_view>

#include "textrec.h"

namespace {

void compute_magnitude() {
    textrec::OutputFile mw_file("mw.dat");
    const float log_plateau = textrec::read_log_plateau("epi.dat", "t1.promedio");
    const textrec::MomentResult r = textrec::plateau_moment(log_plateau);

    textrec::console_write_free({"Nivel plano ", log_plateau});
    textrec::console_write_free({"Nivel a la 10 ", r.level});
    textrec::console_write_free({"Mo = ", r.moment});
    textrec::console_write_free({"Mw = ", r.magnitude});

    mw_file.write_fixed("F3.1", {r.magnitude});
    mw_file.close();
}

}  // namespace

// Shown by -h or --help (standard output) and after a refused argument
// (standard error).
constexpr std::string_view kUsage =
    "Usage: plateaumw [-h | --help]\n"
    "       plateaumw --version\n"
    "Computes the seismic moment and moment magnitude Mw from the spectral\n"
    "plateau, in the current folder:\n"
    "  reads  epi.dat      three numbers (not used)\n"
    "  reads  t1.promedio  the log10 plateau level\n"
    "  writes mw.dat       Mw with one decimal\n"
    "  shows  the level, the moment and Mw, on the console\n"
    "Takes no other argument; see plateaumw(1).\n";

int main(int argc, char** argv) {
    return textrec::run_program("plateaumw", kUsage, argc, argv, compute_magnitude);
}
