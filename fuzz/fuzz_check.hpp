#pragma once
// What every fuzz target shares: a check that stops the run with a finding when a property of the code under test
// does not hold, and the split of one input into several.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brevora::fuzz {

// Reports what failed and aborts, which libFuzzer records as a finding with the input that caused it.
inline void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// The text before the first newline of input, taken off its front (all of input when it has none): for targets
// whose input is two texts, a name or an address first and the bytes of a file or a reference after it.
inline std::string_view take_line(std::string_view& input) {
    const auto end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

}  // namespace brevora::fuzz
