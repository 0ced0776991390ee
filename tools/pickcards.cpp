// pickcards: phase cards from picks.
//
// Reads the picks of "elocate.dat" (at most 100 records) and writes one
// fixed-column phase card per pick to "fases.dat", then the terminator
// record. No console output; exit status 0. All record rules: the textrec
// library.
//
// DECISION (the card format leaves it open): seconds lying exactly
// halfway between two 3-decimal values (binary-exact values such as 1.0625)
// are rounded to the even last digit, like every other decimal output of the
// library (1.0625 -> 01.062, 1.0675 is not exact and rounds by its binary
// value).
#include <cstdint>
#include <string>
#include <string_view>

#include "textrec.h"

// Shown by -h or --help (standard output) and after a refused argument
// (standard error).
constexpr std::string_view kUsage =
    "Usage: pickcards [-h | --help]\n"
    "       pickcards --version\n"
    "Builds phase cards from picks, in the current folder:\n"
    "  reads  elocate.dat  the picks\n"
    "  writes fases.dat    one phase card per pick and a terminator\n"
    "Takes no other argument; see pickcards(1).\n";

int main(int argc, char** argv) {
    return textrec::run_program("pickcards", kUsage, argc, argv, [] {
        using textrec::parse_layout;
        const textrec::Layout pick_layout =
            parse_layout("(A4,8X,A2,1X,A2,1X,A2,1X,A2,1X,A2,1X,F6.3,10X,A1,1X,A1,9X,I1)");
        // Layout A: seconds of 10.0 or more, F6.3 in columns 20-25.
        const textrec::Layout card_a = parse_layout("(A4,A1,A1,A1,I1,1X,A2,A2,A2,A2,A2,F6.3,A27)");
        // Layout B: all other seconds: 0 in column 20, F5.3 in columns 21-25.
        const textrec::Layout card_b = parse_layout("(A4,A1,A1,A1,I1,1X,A2,A2,A2,A2,A2,I1,F5.3,A27)");
        const std::string tail = "                   0   0.0 ";  // 27 characters
        const std::string terminator = "                 10";    // 19 characters

        textrec::OutputFile cards("fases.dat");
        textrec::InputFile picks("elocate.dat");

        std::string stid(4, ' '), year(2, ' '), month(2, ' '), day(2, ' '), hor(2, ' '), minut(2, ' '),
            fase(1, ' '), onda(1, ' ');
        float seconds = 0.0f;
        std::int32_t digit = 0;

        for (int i = 0; i < 100; ++i) {
            if (!picks.try_read_fixed(pick_layout,
                                      {stid, year, month, day, hor, minut, seconds, fase, onda, digit})) {
                break;
            }
            if (seconds >= 10.0f) {
                cards.write_fixed(
                    card_a, {stid, fase, onda, "+", digit, year, month, day, hor, minut, seconds, tail});
            } else {  // below 10.0, or not a number
                cards.write_fixed(card_b, {stid, fase, onda, "+", digit, year, month, day, hor, minut,
                                           std::int32_t{0}, seconds, tail});
            }
        }
        cards.write_fixed("(A19)", {terminator});
        picks.close();
        cards.close();
    });
}
