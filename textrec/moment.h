// Seismic moment and moment magnitude from the long-period plateau of a
// source spectrum. Shared by plateaumw (which also prints the intermediate
// values) and mwprint (which prints Mw alone), so that both programs give
// the same Mw for the same input, bit for bit.
//
// Every step is computed in IEEE single precision with one rounding per
// operation, in a fixed order; the library is built with
// -ffp-contract=off so that no multiply-add is fused.
#pragma once

namespace textrec {

// Constants of the moment relation, in centimetre-gram-second units.
// K is 4 * pi * rho with pi taken as 3.14159 and density rho = 2.7,
// evaluated in single precision (33.929173).
inline constexpr float kMomentPi = 3.14159f;
inline constexpr float kMomentDensity = 2.7f;
inline constexpr float kMomentK = 4.0f * kMomentPi * kMomentDensity;
// Wave speed; it enters the moment cubed.
inline constexpr float kWaveSpeed = 320000.0f;
// Radiation coefficient, the square root of 0.4; it enters doubled, as the
// divisor of the moment.
inline constexpr float kRadiation = 0.6324555f;
// Moment-magnitude relation for a moment in dyne-centimetres:
// Mw = log10(Mo) / 1.5 - 10.73.
inline constexpr float kMwDivisor = 1.5f;
inline constexpr float kMwOffset = 10.73f;

// The values the moment computation produces, in the order they arise.
struct MomentResult {
    float level = 0.0f;      // W = 10 ** P, the plateau level itself
    float moment = 0.0f;     // Mo, the seismic moment
    float magnitude = 0.0f;  // Mw, the moment magnitude
};

// Computes W, Mo and Mw from P, the base-10 logarithm of the plateau level.
// No check is made on P: a large P gives an infinite Mo and Mw, a very
// negative one gives W = Mo = 0 and Mw = -infinity, a NaN gives NaNs.
MomentResult plateau_moment(float log_plateau);

// Reads the inputs of the plateau programs: the epicentre file must hold
// three reals (free format; required, but they do not enter the result),
// then the plateau file one real, P.  A missing, short or malformed file
// stops the run with a run-time I/O error.  Returns P.
float read_log_plateau(const char* epicentre_path, const char* plateau_path);

}  // namespace textrec
