// spectrafix: corrects an amplitude spectrum for the distance travelled.
//
// Every amplitude A of line i (frequency f) is multiplied by the source
// distance R and by the anelastic attenuation factor exp(pi f R / (Q beta)),
// with Q = 230 f**1.01 and beta = 320000 (cm/s).
//
// "infile", free format: record 1 holds a (unused), the frequency step df
// and n, the number of lines including a skipped one; record 2 is skipped;
// then one amplitude per record (first value of the record) for lines 1 to
// n - 1. The frequencies are partial sums of df, built by repeated
// single-precision addition. "t1dhp" holds x and y in kilometres; R is
// sqrt(x*x + y*y) in centimetres. "oufile" gets the n - 1 corrected
// amplitudes, one free-format record each; the console shows the frequency
// of line 1 (0.0 when there is no line).
//
// All arithmetic is single precision, one rounding per operation, in the
// order written below.
//
// Number of lines: the amplitude and frequency tables are sized to the data,
// growing with the amplitudes actually read, so n has no upper limit (a file
// of more than 100000 lines is corrected like any other). A file whose n
// exceeds the amplitudes present ends in an end-of-file error, as any short
// file does, without memory being reserved for lines that are not there.
#include <cmath>
#include <cstdint>
#include <vector>
#include <string_view>

#include "textrec.h"

namespace {

constexpr float kPi = 3.14159f;
constexpr float kWaveSpeed = 320000.0f;
constexpr float kQualityScale = 230.0f;
constexpr float kQualityExponent = 1.01f;

struct Spectrum {
    std::vector<float> amplitude;
    std::vector<float> frequency;
};

// Distance in centimetres from the horizontal offsets in kilometres.
float source_distance(float x, float y) {
    const float yy = y * y;
    const float xx = x * x;
    float r = sqrtf(yy + xx);
    r = r * 1000.0f;
    r = r * 100.0f;
    return r;
}

float read_distance() {
    textrec::InputFile offsets("t1dhp");
    float x = 0.0f;
    float y = 0.0f;
    offsets.read_free({x, y});
    offsets.close();
    return source_distance(x, y);
}

Spectrum read_spectrum(textrec::InputFile& in) {
    float unused_a = 0.0f;
    float step = 0.0f;
    std::int32_t lines = 0;
    in.read_free({unused_a, step, lines});
    in.skip_record();

    Spectrum s;
    float f = 0.0f;
    for (std::int32_t i = 1; i < lines; ++i) {
        // A null value or a slash leaves the amplitude at its initial 0.0.
        float amplitude = 0.0f;
        in.read_free({amplitude});
        f = step + f;
        s.amplitude.push_back(amplitude);
        s.frequency.push_back(f);
    }
    in.close();
    return s;
}

float corrected_amplitude(float amplitude, float frequency, float distance) {
    const float q = kQualityScale * powf(frequency, kQualityExponent);
    const float t = amplitude * distance;
    const float u = (frequency * kPi) * distance;
    const float v = q * kWaveSpeed;
    return expf(u / v) * t;
}

void correct_spectrum() {
    textrec::InputFile in("infile");
    textrec::OutputFile out("oufile");
    const float distance = read_distance();
    const Spectrum s = read_spectrum(in);

    for (std::size_t i = 0; i < s.amplitude.size(); ++i) {
        out.write_free({corrected_amplitude(s.amplitude[i], s.frequency[i], distance)});
    }
    const float first_frequency = s.frequency.empty() ? 0.0f : s.frequency.front();
    textrec::console_write_free({first_frequency});
    out.close();
}

}  // namespace

// Shown by -h or --help (standard output) and after a refused argument
// (standard error).
constexpr std::string_view kUsage =
    "Usage: spectrafix [-h | --help]\n"
    "       spectrafix --version\n"
    "Corrects a spectrum for distance and anelastic attenuation, in the\n"
    "current folder:\n"
    "  reads  infile  the amplitude spectrum\n"
    "  reads  t1dhp   the two offsets of the source in km\n"
    "  writes oufile  the corrected amplitudes\n"
    "  shows  the first frequency, on the console\n"
    "Takes no other argument; see spectrafix(1).\n";

int main(int argc, char** argv) {
    return textrec::run_program("spectrafix", kUsage, argc, argv, correct_spectrum);
}
