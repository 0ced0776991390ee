#include "moment.h"

#include <cmath>

#include "textfile.h"

namespace textrec {

namespace {

// The cube of the wave speed, as the wave speed times its square: the square
// is exact in single precision, the product rounds once.
float wave_speed_cubed() {
    const float square = kWaveSpeed * kWaveSpeed;
    return kWaveSpeed * square;
}

}  // namespace

MomentResult plateau_moment(float log_plateau) {
    MomentResult r;
    r.level = powf(10.0f, log_plateau);

    // Mo = ((K * B) * W) / (Cr + Cr), each operation rounded to float.
    const float kb = kMomentK * wave_speed_cubed();
    const float kbw = kb * r.level;
    const float divisor = kRadiation + kRadiation;
    r.moment = kbw / divisor;

    // Mw = (log10(Mo) / 1.5) - 10.73.
    const float log_moment = log10f(r.moment);
    const float scaled = log_moment / kMwDivisor;
    r.magnitude = scaled - kMwOffset;
    return r;
}

float read_log_plateau(const char* epicentre_path, const char* plateau_path) {
    InputFile epicentre(epicentre_path);
    float unused_a = 0.0f;
    float unused_b = 0.0f;
    float unused_c = 0.0f;
    epicentre.read_free({unused_a, unused_b, unused_c});
    epicentre.close();

    InputFile plateau(plateau_path);
    float log_plateau = 0.0f;
    plateau.read_free({log_plateau});
    plateau.close();
    return log_plateau;
}

}  // namespace textrec
