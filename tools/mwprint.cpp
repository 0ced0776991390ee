// mwprint: prints the moment magnitude Mw of the spectral plateau on the
// console, computed exactly as plateaumw computes it, and nothing else.
//
// "epi.dat" must hold three reals (free format; read and not used) and is
// read before "t1.promedio", which holds P, the base-10 logarithm of the
// plateau level. The console gets one free-format record holding Mw.
// A missing, short or malformed input stops the run with a run-time I/O
// error before anything is printed.
#include "textrec.h"

namespace {

void print_magnitude()
{
    const float log_plateau = textrec::read_log_plateau("epi.dat", "t1.promedio");
    textrec::console_write_free({textrec::plateau_moment(log_plateau).magnitude});
}

}  // namespace

int main()
{
    return textrec::run_program("mwprint", print_magnitude);
}
