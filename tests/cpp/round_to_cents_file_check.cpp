// round_to_cents against the interpreter's round(x, 2), bit for bit, on cases written by
// round_to_cents_cases.py where the interpreter ran: for a build that runs where no
// interpreter is at hand (the Windows cross-build under wine).  Prints "checked N,
// mismatches M" and exits non-zero on a mismatch or an unreadable file.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "strategy/round_to_cents.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: round_to_cents_file_check CASES\n");
        return 2;
    }
    std::FILE* cases = std::fopen(argv[1], "rb");
    if (cases == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    long long checked = 0;
    long long mismatches = 0;
    static double pairs[2 * 65536];
    std::size_t read = 0;
    while ((read = std::fread(pairs, 2 * sizeof(double), 65536, cases)) > 0) {
        for (std::size_t i = 0; i < read; ++i) {
            const double x = pairs[2 * i];
            const double expected = pairs[2 * i + 1];
            const double mine = brimlow::round_to_cents(x);
            const bool both_nan = std::isnan(expected) && std::isnan(mine);
            if (std::memcmp(&expected, &mine, sizeof mine) != 0 && !both_nan && mismatches++ < 10) {
                std::printf("round(%.17g, 2): interpreter %.17g, ours %.17g\n", x, expected, mine);
            }
            ++checked;
        }
    }
    const bool complete = std::feof(cases) != 0 && std::ferror(cases) == 0;
    std::fclose(cases);
    if (!complete || checked == 0) {
        std::fprintf(stderr, "%s: unreadable or empty\n", argv[1]);
        return 2;
    }
    std::printf("checked %lld, mismatches %lld\n", checked, mismatches);
    return mismatches == 0 ? 0 : 1;
}
