#pragma once
// Which optional instruction sets the running processor offers, for the few loops that have a faster form.

namespace brevora::core {

// True when the processor runs AVX2 instructions; always false where this build has no AVX2 code paths.
[[nodiscard]] inline bool cpu_has_avx2() noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}

}  // namespace brevora::core
