// What the processor the program runs on offers beyond the baseline it is
// built for.  Code built for a wider instruction set
// ([[gnu::target("avx2")]]) is only called when the processor has it.
#pragma once

namespace pk {

// True when the processor has AVX2; asked once.
inline bool Cpu_has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

}  // namespace pk
