#pragma once
// Quoting what a caller sent inside a message, without echoing it whole: a 100 MB command name must make a short
// rejection, not a 100 MB one.

#include <cstddef>
#include <string>
#include <string_view>

namespace brevora::core {

// Bytes of a caller's text that a message quotes at most.
inline constexpr std::size_t excerpt_limit = 200;

// text as a message quotes it: all of it when it holds at most excerpt_limit bytes; otherwise its first
// excerpt_limit bytes, cut before a UTF-8 character that does not fit whole, then "…" and the whole length, as in
// "get_file… (104857600 bytes)". Bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string excerpt(std::string_view text);

}  // namespace brevora::core
