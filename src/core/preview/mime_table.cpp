#include "core/preview/mime_table.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/text/text_case.hpp"
#include "core/text/utf8_decode.hpp"

namespace brevora::core {
namespace {

struct mime_row {
    std::string_view extension;
    std::string_view mime_type;
};

// Generated from src/core/data by tools/gen_mime_table, sorted byte-wise by extension.
constexpr mime_row rows[] = {
#include "core/preview/mime_table_rows.inc"
};

static_assert(std::ranges::adjacent_find(rows, std::ranges::greater_equal{}, &mime_row::extension) ==
              std::ranges::end(rows));

constexpr std::size_t longest_extension =
    std::ranges::max(rows, {}, [](const mime_row& row) { return row.extension.size(); }).extension.size();

std::optional<std::string_view> find_lower(std::string_view lower_extension) noexcept {
    const auto* row = std::ranges::lower_bound(rows, lower_extension, {}, &mime_row::extension);
    if (row == std::ranges::end(rows) || row->extension != lower_extension)
        return std::nullopt;
    return row->mime_type;
}

}  // namespace

std::optional<std::string_view> mime_type_for_extension(std::string_view extension) {
    // ASCII extensions are lowered on the stack; only other text needs the full Unicode mapping, which may turn
    // it into ASCII (the Kelvin sign lowers to "k").
    std::array<char, longest_extension> lowered{};
    bool ascii = true;
    for (const char c : extension)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        if (extension.size() > lowered.size())
            return std::nullopt;
        std::ranges::transform(extension, lowered.begin(), ascii_lower);
        return find_lower(std::string_view(lowered.data(), extension.size()));
    }
    if (!is_valid_utf8(extension))
        return std::nullopt;
    return find_lower(to_lower_unicode(extension));
}

}  // namespace brevora::core
