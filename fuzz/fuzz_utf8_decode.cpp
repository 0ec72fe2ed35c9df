// The UTF-8 check and repair, against ICU's conversion (which replaces maximal subparts as the Unicode Standard
// recommends) and against each other: the SIMD path, the byte-by-byte path and the one that reuses its input.

#include <unicode/ustring.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/simd_fallbacks.hpp"
#include "core/text/utf8_decode.hpp"
#include "fuzz_check.hpp"

using namespace brevora;
using brevora::fuzz::check;

namespace {

// The size of the chunks in which the repair checks long text.
constexpr std::size_t chunk_bytes = std::size_t{64} * 1024;

// bytes decoded by ICU with each ill-formed part replaced by U+FFFD, and encoded again as UTF-8.
std::string icu_repaired(std::string_view bytes) {
    std::vector<UChar> wide(bytes.size() + 1);
    int32_t wide_length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    check(U_SUCCESS(status), "ICU decodes");
    std::string out(static_cast<std::size_t>(wide_length) * 3 + 1, '\0');
    int32_t out_length = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, wide.data(), wide_length, &status);
    check(U_SUCCESS(status), "ICU encodes");
    out.resize(static_cast<std::size_t>(out_length));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string repaired = core::decode_utf8_lossy(bytes);
    check(repaired == icu_repaired(bytes), "each maximal ill-formed subpart becomes one U+FFFD");
    check(repaired == core::portable::decode_utf8_lossy(bytes), "the SIMD and byte-by-byte repairs agree");
    check(repaired == core::decode_utf8_lossy_owned(std::string(bytes)), "the owned repair agrees");
    check(core::is_valid_utf8(repaired), "the repaired text is UTF-8");
    const bool valid = core::is_valid_utf8(bytes);
    check(valid == (repaired == bytes), "valid text is exactly the text repair leaves alone");
    const std::size_t ascii = core::ascii_prefix_length(bytes);
    check(ascii <= bytes.size() && (ascii == bytes.size() || static_cast<unsigned char>(bytes[ascii]) >= 0x80),
          "the ASCII prefix ends at the first byte above 0x7F");
    for (std::size_t i = 0; i < ascii; ++i)
        check(static_cast<unsigned char>(bytes[i]) < 0x80, "the ASCII prefix is ASCII");

    // Long text is checked in chunks: the same bytes placed across a chunk's end (the first byte says how far
    // before it they start) are repaired as the byte-by-byte form repairs them.
    if (!bytes.empty()) {
        const std::size_t before_end = static_cast<unsigned char>(bytes[0]) % 8;
        const std::string across = std::string(chunk_bytes - before_end, 'a') + std::string(bytes.substr(1));
        const std::string expected = core::portable::decode_utf8_lossy(across);
        check(core::decode_utf8_lossy(across) == expected, "a chunk's end changes no repair");
        check(core::decode_utf8_lossy_owned(std::string(across)) == expected, "the owned repair agrees on long text");
    }
    return 0;
}
