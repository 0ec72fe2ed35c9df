// The JSON string writer: its size counts, its SIMD and portable escapes, and what a JSON parser reads back.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text/json_writer.hpp"
#include "core/text/simd_fallbacks.hpp"
#include "core/text/utf8_decode.hpp"
#include "fuzz_check.hpp"

using namespace brevora;
using brevora::fuzz::check;

namespace {

// The writer's SIMD form takes another path through text whose first 4 KiB need no escape (Base64 above all): the
// input is also tried behind such a start.
constexpr std::size_t clean_start_bytes = 4096;

void check_writer(std::string_view text) {
    const std::string literal = core::json_string(text);
    check(literal.size() == core::json_string_size(text), "the size is exact");
    check(literal.size() == text.size() + core::portable::json_escape_growth(text) + 2, "the counts agree");

    // The portable form writes the same bytes, into a buffer of exactly the announced size.
    std::string portable(literal.size() - 2, '\0');
    char* end = core::portable::write_json_escaped(text, portable.data());
    check(end == portable.data() + portable.size(), "the portable form fills its room exactly");
    check(literal == "\"" + portable + "\"", "the SIMD and portable forms agree");

    // Appending after other text leaves that text alone (the output is not always at the start of a buffer).
    std::string appended = "{";
    core::append_json_key(appended, text);
    check(appended == "{" + literal + ":", "a key is its literal and a colon");

    if (core::is_valid_utf8(text)) {
        const auto parsed = nlohmann::json::parse(literal, nullptr, false);
        check(parsed.is_string() && parsed.get<std::string>() == text, "a parser reads the text back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_writer(text);
    check_writer(std::string(clean_start_bytes, 'A') + std::string(text));
    return 0;
}
