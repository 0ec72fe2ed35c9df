#pragma once
// Names that come from a folder or an archive, made safe to show: whatever bytes a name holds, the text shown is
// valid UTF-8, one line, reads in its own order and looks like nothing it is not.

#include <string>
#include <string_view>

namespace brevora::core {

struct VisibleName {
    std::string text;      // the name as shown
    bool altered = false;  // some byte or character of the name is shown escaped
};

// name as text to show: a backslash becomes "\\"; a byte that is not part of valid UTF-8 becomes "\xHH"; a
// control character becomes "\n", "\r", "\t" or "\xHH" (C0 and DEL) or "\u{HHHH}" (C1); a character that changes
// the direction or the look of the text around it without being seen (bidirectional marks, embeddings, overrides
// and isolates, zero-width characters, line and paragraph separators, the byte order mark) becomes "\u{HHHH}".
// Everything else stays as it is.
[[nodiscard]] VisibleName visible_name(std::string_view name);

}  // namespace brevora::core
