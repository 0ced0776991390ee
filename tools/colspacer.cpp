// colspacer: copies the 13-column table "varios.dat" to "salida_varios.dat"
// with one blank between neighbouring columns.
//
// Input columns (A8,A5,A6,A3,A6,A4,A6,A7,A7,A3,A4,A5,A5) take 69 columns;
// anything after column 69 is dropped and a shorter line reads as if padded
// with blanks. Every field is held as a 20-character text and written back
// with its own width, so the characters of each column (tabs included) are
// copied unchanged. Every output line is exactly 81 columns long.
//
// At most 10000 lines are copied; lines after the 10000th are not read.
// A missing "varios.dat" stops the run with a run-time I/O error before
// "salida_varios.dat" is opened.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "textrec.h"

namespace {

constexpr int kMaxLines = 10000;
constexpr std::size_t kColumns = 13;
constexpr std::size_t kFieldLength = 20;
constexpr std::string_view kInputLayout = "A8,A5,A6,A3,A6,A4,A6,A7,A7,A3,A4,A5,A5";
constexpr std::string_view kOutputLayout =
    "A8,1X,A5,1X,A6,1X,A3,1X,A6,1X,A4,1X,A6,1X,A7,1X,A7,1X,A3,1X,A4,1X,A5,1X,A5";

void space_columns() {
    textrec::InputFile table("varios.dat");
    textrec::OutputFile spaced("salida_varios.dat");
    const textrec::Layout in_layout = textrec::parse_layout(kInputLayout);
    const textrec::Layout out_layout = textrec::parse_layout(kOutputLayout);

    std::array<std::string, kColumns> fields;
    std::array<textrec::In, kColumns> destinations{
        textrec::text(fields[0], kFieldLength),  textrec::text(fields[1], kFieldLength),
        textrec::text(fields[2], kFieldLength),  textrec::text(fields[3], kFieldLength),
        textrec::text(fields[4], kFieldLength),  textrec::text(fields[5], kFieldLength),
        textrec::text(fields[6], kFieldLength),  textrec::text(fields[7], kFieldLength),
        textrec::text(fields[8], kFieldLength),  textrec::text(fields[9], kFieldLength),
        textrec::text(fields[10], kFieldLength), textrec::text(fields[11], kFieldLength),
        textrec::text(fields[12], kFieldLength)};

    for (int count = 0; count < kMaxLines; ++count) {
        if (!table.try_read_fixed(in_layout, destinations)) {
            break;
        }
        const std::array<textrec::Out, kColumns> values{
            fields[0], fields[1], fields[2], fields[3],  fields[4],  fields[5], fields[6],
            fields[7], fields[8], fields[9], fields[10], fields[11], fields[12]};
        spaced.write_fixed(out_layout, values);
    }
    table.close();
    spaced.close();
}

}  // namespace

// Shown by -h or --help (standard output) and after a refused argument
// (standard error).
constexpr std::string_view kUsage =
    "Usage: colspacer [-h | --help]\n"
    "       colspacer --version\n"
    "Copies a 13-column table with a blank between columns, in the current folder:\n"
    "  reads  varios.dat         the table\n"
    "  writes salida_varios.dat  the spaced table\n"
    "Takes no other argument; see colspacer(1).\n";

int main(int argc, char** argv) {
    return textrec::run_program("colspacer", kUsage, argc, argv, space_columns);
}
