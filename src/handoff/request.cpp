/*
 * Translates requests and outcomes to and from the bytes that cross the socket. A request is a
 * magic word, the length of its body and a run of tagged fields; a reader can take the full size
 * from the header through request_size before it has the rest, and decode_request then checks the
 * complete text. An outcome is simpler: one status byte, with the message filling the remainder.
 * Decoding is strict, so unknown, repeated or cut-off fields reject the whole request.
 */
#include "handoff/request.hpp"

#include <array>

namespace brevora::handoff {
namespace {

constexpr std::string_view magic = "BRW1";

// Each field: a tag byte, the value's length as four little-endian bytes, the value.
constexpr char tag_argument = 'a';
constexpr char tag_display = 'd';
constexpr char tag_startup_id = 's';
constexpr std::size_t field_header_size = 5;

// Lowest byte first whatever the processor's own order: 300, or 0x12C, becomes 2C 01 00 00.
void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xffU));
    }
}

// Starts at the fourth byte, the highest, and shifts down to the first. It does not check the
// length, so callers make sure that four bytes are there.
std::uint32_t get_u32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

void put_field(std::string& out, char tag, std::string_view value) {
    out.push_back(tag);
    put_u32(out, static_cast<std::uint32_t>(value.size()));
    out.append(value);
}

}  // namespace

core::result<std::string> encode_request(const Request& request) {
    std::size_t size = request_header_size + 2 * field_header_size + request.display.size();
    if (request.argument)
        size += field_header_size + request.argument->size();
    if (!request.startup_id.empty())
        size += field_header_size + request.startup_id.size();
    // Tested before anything is built, against the same limit that request_size applies on the
    // reading side.
    if (size > request_limit)
        return core::error{"the request is too large"};
    // Views of the fields themselves: a temporary string here would be gone before the loop reads it.
    const std::string_view argument = request.argument ? std::string_view(*request.argument) : std::string_view();
    for (std::string_view text : {argument, std::string_view(request.display), std::string_view(request.startup_id)}) {
        if (text.find('\0') != std::string_view::npos)
            return core::error{"a field of the request holds a NUL byte"};
    }

    std::string out(magic);
    // Holds the place of the body's length, which is known only once the fields are written.
    put_u32(out, 0);
    // An empty argument is still written, as a field of length 0, so the reader can tell it from
    // none. An empty startup id is simply left out.
    if (request.argument)
        put_field(out, tag_argument, *request.argument);
    put_field(out, tag_display, request.display);
    if (!request.startup_id.empty())
        put_field(out, tag_startup_id, request.startup_id);
    // The header does not count. The argument "a.png" and the display "w+x%3A0+b" take 5 + 5 and 5
    // + 9 bytes, so the body is 24 and the placeholder becomes 18 00 00 00.
    const auto body = static_cast<std::uint32_t>(out.size() - request_header_size);
    for (int i = 0; i < 4; ++i)
        out[magic.size() + static_cast<std::size_t>(i)] = static_cast<char>(body >> (8 * i));
    return out;
}

core::result<std::size_t> request_size(std::string_view header) {
    if (header.size() != request_header_size || header.substr(0, magic.size()) != magic) {
        return core::error{"not a hand-off request"};
    }
    // Added in 64 bits: a claimed length near the 32-bit maximum would otherwise wrap to a small
    // number and pass the limit.
    const std::uint64_t size = std::uint64_t{get_u32(header.substr(magic.size()))} + request_header_size;
    if (size > request_limit)
        return core::error{"the request is too large"};
    return static_cast<std::size_t>(size);
}

core::result<Request> decode_request(std::string_view bytes) {
    if (bytes.size() < request_header_size)
        return core::error{"the request is cut short"};
    auto size = request_size(bytes.substr(0, request_header_size));
    if (!size)
        return core::error{size.message()};
    // Extra bytes are refused as well as missing ones, so one buffer holds exactly one request.
    if (size.value() != bytes.size())
        return core::error{"the request's length does not match its header"};

    Request request;
    std::array<bool, 3> seen{};
    std::string_view rest = bytes.substr(request_header_size);
    while (!rest.empty()) {
        if (rest.size() < field_header_size)
            return core::error{"a field is cut short"};
        const char tag = rest[0];
        const std::uint32_t length = get_u32(rest.substr(1));
        rest.remove_prefix(field_header_size);
        // Compared with what remains after the field's own header, before substr, which would
        // quietly shorten a value that is too long.
        if (length > rest.size())
            return core::error{"a field runs past the end of the request"};
        const std::string_view value = rest.substr(0, length);
        rest.remove_prefix(length);
        if (value.find('\0') != std::string_view::npos)
            return core::error{"a field holds a NUL byte"};

        // The slot is the field's place in seen; a new tag needs its own slot and a larger array.
        std::size_t slot = 0;
        switch (tag) {
        case tag_argument:
            slot = 0;
            request.argument.emplace(value);
            break;
        case tag_display:
            slot = 1;
            request.display.assign(value);
            break;
        case tag_startup_id:
            slot = 2;
            request.startup_id.assign(value);
            break;
        default:
            return core::error{"unknown field in the request"};
        }
        // The repeated value has already replaced the first one, which does no harm because the
        // request is discarded.
        if (seen[slot])
            return core::error{"a field appears twice in the request"};
        seen[slot] = true;
    }
    // Asks for the field, not for text in it: an empty display passes here. The argument and the
    // startup id may be absent.
    if (!seen[1])
        return core::error{"the request names no display"};
    return request;
}

std::string encode_outcome(const Outcome& outcome) {
    std::string out(1, static_cast<char>(outcome.status));
    // The message is cut to leave room for the status byte, so the result never exceeds the limit
    // that decode_outcome enforces.
    out.append(std::string_view(outcome.message).substr(0, outcome_limit - 1));
    return out;
}

core::result<Outcome> decode_outcome(std::string_view bytes) {
    if (bytes.empty())
        return core::error{"the preview instance ended without an answer"};
    if (bytes.size() > outcome_limit)
        return core::error{"the preview instance's answer is too long"};
    // The cast keeps a status above 127 positive. A lone status byte is a complete answer with an
    // empty message.
    return Outcome{static_cast<std::uint8_t>(bytes[0]), std::string(bytes.substr(1))};
}

}  // namespace brevora::handoff
