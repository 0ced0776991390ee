// stationcards: turns the free-format station list "tempo2.dat" into the
// fixed-column station cards of "estaciones_2.txt".
//
// Each station is one free-format read of six items: name (text of 4),
// k1 (integer), x1 (real), k2 (integer), x2 (real), k3 (integer); the items
// may be spread over several lines. Each card (85 columns) holds the name,
// the 11-character block "  IS  VNE  ", the second pair (k2 as I2, x2 as
// F8.4), a blank, the first pair (k1 as I3, x1 as F8.4), a blank, k3 as I4
// and the 43-character block "0.0     0.00  0.00  0.00  0.00 0  1.00--SHE".
//
// At most 100 stations are read; anything after the 100th is not read.
// The end of the file ends the list, also in the middle of a station (no
// card for that one). A value too wide for its field is written as
// asterisks. A missing "tempo2.dat" or an item of the wrong kind stops the
// run with a run-time I/O error; the cards written before it stay.
#include <cstdint>
#include <string>
#include <string_view>

#include "textrec.h"

namespace {

constexpr int kMaxStations = 100;
constexpr std::string_view kCardLayout = "A4,A11,I2,F8.4,1X,I3,F8.4,1X,I4,A43";
constexpr std::string_view kComponents = "  IS  VNE  ";
constexpr std::string_view kCardTail = "0.0     0.00  0.00  0.00  0.00 0  1.00--SHE";

// One station of the list. The items keep their values from one read to the
// next, as a null value or a slash leaves an item unchanged.
struct Station {
    std::string name = std::string(4, ' ');
    std::int32_t k1 = 0;
    float x1 = 0.0f;
    std::int32_t k2 = 0;
    float x2 = 0.0f;
    std::int32_t k3 = 0;
};

void make_cards() {
    textrec::InputFile list("tempo2.dat");
    textrec::OutputFile cards("estaciones_2.txt");
    const textrec::Layout layout = textrec::parse_layout(kCardLayout);
    Station s;
    for (int count = 0; count < kMaxStations; ++count) {
        if (!list.try_read_free({s.name, s.k1, s.x1, s.k2, s.x2, s.k3})) {
            break;
        }
        cards.write_fixed(layout, {s.name, kComponents, s.k2, s.x2, s.k1, s.x1, s.k3, kCardTail});
    }
    list.close();
    cards.close();
}

}  // namespace

// Shown by -h or --help (standard output) and after a refused argument
// (standard error).
constexpr std::string_view kUsage =
    "Usage: stationcards [-h | --help]\n"
    "       stationcards --version\n"
    "Turns a station list into station cards, in the current folder:\n"
    "  reads  tempo2.dat        the station list\n"
    "  writes estaciones_2.txt  one station card per station\n"
    "Takes no other argument; see stationcards(1).\n";

int main(int argc, char** argv) {
    return textrec::run_program("stationcards", kUsage, argc, argv, make_cards);
}
