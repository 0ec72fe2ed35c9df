#include "helpers/archive/archive_listing.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/helper/listing_protocol.hpp"
#include "core/helper/protocol.hpp"
#include "core/preview/file_preview.hpp"

namespace brevora::archive {
namespace {

namespace helper = core::helper;
using steady = std::chrono::steady_clock;

// How often a count that goes on is reported, so that a helper ended by its time limit has said how far it got.
constexpr std::chrono::milliseconds progress_interval{100};
// Entries that each go out as soon as they are listed; later ones go out in parts.
constexpr std::uint64_t flushed_entries_limit = 64;
// Bytes the reading library reads at a time.
constexpr std::size_t read_block_bytes = std::size_t{64} * 1024;
// Where a zip's end-of-central-directory record starts, at the latest: its 22 bytes and a comment of at most
// 65,535.
constexpr std::size_t zip_record_bytes = 22;

// The zip records read here: the end of central directory record (22 bytes and its comment, at most 65,535),
// the zip64 locator before it and the zip64 end record it points at, and the central directory's records.
constexpr std::size_t zip_tail_bytes = zip_record_bytes + 65535;
constexpr std::size_t zip64_locator_bytes = 20;
constexpr std::size_t zip64_record_bytes = 56;
constexpr std::size_t central_record_bytes = 46;
// Bytes of the central directory read at most: enough for the first zip_directory_entries_limit entries.
constexpr std::uint64_t central_read_limit = std::uint64_t{16} * 1024 * 1024;

std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t length) {
    std::uint64_t value = 0;
    for (std::size_t i = length; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Where the end record starts in tail, the file's last bytes: the last signature whose comment reaches the end.
std::optional<std::size_t> end_record_at(std::string_view tail) {
    if (tail.size() < zip_record_bytes)
        return std::nullopt;
    for (std::size_t at = tail.size() - zip_record_bytes + 1; at-- > 0;) {
        if (tail.substr(at, 4) == "PK\x05\x06" &&
            little_endian(tail, at + 20, 2) <= tail.size() - at - zip_record_bytes)
            return at;
    }
    return std::nullopt;
}

struct reader_free {
    void operator()(struct archive* reader) const noexcept { archive_read_free(reader); }
};
using reader_ptr = std::unique_ptr<struct archive, reader_free>;

// Every format and filter the library reads, and "raw" for a compressed file with no archive inside: the library
// tries raw only when no archive format recognises the data.
reader_ptr new_reader() {
    reader_ptr reader(archive_read_new());
    if (reader) {
        archive_read_support_filter_all(reader.get());
        archive_read_support_format_all(reader.get());
        archive_read_support_format_raw(reader.get());
    }
    return reader;
}

std::string reason_of(struct archive* reader, std::string_view fallback) {
    const char* text = archive_error_string(reader);
    std::string reason = text != nullptr && *text != '\0' ? std::string(text) : std::string(fallback);
    // The library asks for a passphrase when the list of entries itself is encrypted.
    if (reason.find("assphrase") != std::string::npos)
        reason = "the archive's list of entries is encrypted";
    return helper::escape_field(reason);
}

std::string_view kind_of(struct archive_entry* entry) noexcept {
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return helper::entry_kinds[0];
    case AE_IFDIR:
        return helper::entry_kinds[1];
    case AE_IFLNK:
        return helper::entry_kinds[2];
    default:
        return helper::entry_kinds[3];
    }
}

std::string path_of(struct archive_entry* entry) {
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr)
        path = archive_entry_pathname_utf8(entry);
    std::string bytes = path == nullptr ? std::string() : std::string(path);
    if (bytes.size() > helper::path_limit_bytes)
        bytes.resize(helper::path_limit_bytes);
    return bytes;
}

std::string entry_line(struct archive_entry* entry, const ZipDirectory& directory) {
    std::string line = "entry\t";
    line += kind_of(entry);
    line += '\t';
    line += archive_entry_size_is_set(entry) != 0 ? std::to_string(archive_entry_size(entry)) : "-";
    line += '\t';
    const char* stored = archive_entry_pathname(entry);
    const auto packed = stored != nullptr ? directory.packed.find(stored) : directory.packed.end();
    line += packed != directory.packed.end() && kind_of(entry) == helper::entry_kinds[0]
                ? std::to_string(packed->second)
                : "-";
    line += '\t';
    line += archive_entry_mtime_is_set(entry) != 0 ? std::to_string(archive_entry_mtime(entry)) : "-";
    line += '\t';
    line += archive_entry_is_encrypted(entry) != 0 ? "e" : "-";
    line += '\t';
    line += helper::escape_field(path_of(entry));
    line += '\n';
    return line;
}

std::string count_line(std::string_view tag, std::uint64_t entries, std::uint64_t bytes) {
    return std::string(tag) + '\t' + std::to_string(entries) + '\t' + std::to_string(bytes);
}

// A compressed file with no archive inside: its first bytes, decompressed, as far as a text view shows them.
std::string send_content(struct archive* reader, const AnswerSink& sink) {
    sink(helper::answer_line(helper::content_type), false);
    std::string block(read_block_bytes, '\0');
    std::uint64_t sent = 0;
    const std::uint64_t wanted = core::text_limit_bytes + 1;
    while (sent < wanted) {
        const auto asked = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), wanted - sent));
        const la_ssize_t got = archive_read_data(reader, block.data(), asked);
        if (got < 0)
            return sent == 0 ? reason_of(reader, "the compressed data is damaged") : std::string();
        if (got == 0)
            break;
        sink(std::string_view(block.data(), static_cast<std::size_t>(got)), false);
        sent += static_cast<std::uint64_t>(got);
    }
    sink({}, true);
    return {};
}

std::string list_opened(struct archive* reader, const ZipDirectory& directory, const AnswerSink& sink) {
    const auto deadline = steady::now() + helper::counting_time;
    struct archive_entry* entry = nullptr;
    int status = archive_read_next_header(reader, &entry);
    if (status < ARCHIVE_WARN)
        return reason_of(reader, "not an archive that can be read");
    if (status != ARCHIVE_EOF && archive_format(reader) == ARCHIVE_FORMAT_RAW) {
        // Raw takes any bytes at all: only a compressed stream makes them a compressed file's content.
        if (archive_filter_code(reader, 0) == ARCHIVE_FILTER_NONE)
            return "not an archive that can be read";
        return send_content(reader, sink);
    }

    sink(helper::answer_line(helper::listing_type), false);
    const char* format = archive_format_name(reader);
    sink("format\t" + helper::escape_field(format != nullptr ? format : "") + "\n", false);
    const bool zip = (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
    const ZipDirectory none;
    const ZipDirectory& zip_directory = zip ? directory : none;
    if (!zip_directory.comment.empty())
        sink("comment\t" + helper::escape_field(zip_directory.comment) + "\n", false);

    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    auto next_report = steady::now() + progress_interval;
    bool complete = true;
    while (status != ARCHIVE_EOF) {
        ++entries;
        if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size_is_set(entry) != 0 &&
            archive_entry_size(entry) > 0)
            bytes += static_cast<std::uint64_t>(archive_entry_size(entry));
        const auto now = steady::now();
        if (entries <= helper::listed_entries_limit) {
            // The next header may lie behind gigabytes to decompress: what is listed goes out before that, at
            // once for the first entries and then now and then.
            const bool flush =
                entries == helper::listed_entries_limit || entries <= flushed_entries_limit || now >= next_report;
            sink(entry_line(entry, zip_directory), flush);
            if (flush)
                next_report = now + progress_interval;
        }
        if (now >= deadline) {
            complete = false;
            break;
        }
        if (entries > helper::listed_entries_limit && now >= next_report) {
            sink(count_line("counted", entries, bytes) + "\n", true);
            next_report = now + progress_interval;
        }
        status = archive_read_next_header(reader, &entry);
        if (status < ARCHIVE_WARN) {
            sink("damaged\t" + reason_of(reader, "the archive is damaged") + "\n", false);
            complete = false;
            break;
        }
    }
    sink(count_line("end", entries, bytes) + (complete ? "\tcomplete\n" : "\tpartial\n"), true);
    return {};
}

}  // namespace

ZipDirectory read_zip_directory(std::uint64_t file_size, const ReadAt& read_at) {
    ZipDirectory directory;
    const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, zip_tail_bytes));
    const std::string tail = read_at(file_size - tail_size, tail_size);
    const std::optional<std::size_t> end = end_record_at(tail);
    if (!end)
        return directory;
    const std::string_view record = std::string_view(tail).substr(*end);
    directory.comment = std::string(record.substr(zip_record_bytes, little_endian(record, 20, 2)));

    std::uint64_t entries = little_endian(record, 10, 2);
    std::uint64_t size = little_endian(record, 12, 4);
    std::uint64_t offset = little_endian(record, 16, 4);
    // A zip64 archive points, from just before its end record, to a larger record with the real figures.
    if ((entries == 0xFFFF || offset == 0xFFFFFFFF) && *end >= zip64_locator_bytes) {
        const std::string_view locator = std::string_view(tail).substr(*end - zip64_locator_bytes);
        if (locator.starts_with("PK\x06\x07")) {
            const std::string zip64 = read_at(little_endian(locator, 8, 8), zip64_record_bytes);
            if (zip64.size() == zip64_record_bytes && zip64.starts_with("PK\x06\x06")) {
                entries = little_endian(zip64, 32, 8);
                size = little_endian(zip64, 40, 8);
                offset = little_endian(zip64, 48, 8);
            }
        }
    }
    const std::string central = read_at(offset, static_cast<std::size_t>(std::min(size, central_read_limit)));
    std::string_view rest = central;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(entries, zip_directory_entries_limit); ++i) {
        if (rest.size() < central_record_bytes || !rest.starts_with("PK\x01\x02"))
            break;
        const std::size_t name_length = little_endian(rest, 28, 2);
        const std::size_t record_length =
            central_record_bytes + name_length + little_endian(rest, 30, 2) + little_endian(rest, 32, 2);
        if (rest.size() < record_length)
            break;
        // A packed size of 0xFFFFFFFF is in a zip64 field; it is left unknown.
        if (const std::uint64_t packed = little_endian(rest, 20, 4); packed != 0xFFFFFFFF)
            directory.packed.emplace(std::string(rest.substr(central_record_bytes, name_length)), packed);
        rest.remove_prefix(record_length);
    }
    return directory;
}

std::string list_archive_file(const char* path, std::uint64_t file_size, const ReadAt& read_at,
                              const AnswerSink& sink) {
    const reader_ptr reader = new_reader();
    if (!reader)
        return "the archive reader could not start";
    if (archive_read_open_filename(reader.get(), path, read_block_bytes) != ARCHIVE_OK)
        return reason_of(reader.get(), "the archive cannot be opened");
    return list_opened(reader.get(), read_zip_directory(file_size, read_at), sink);
}

std::string list_archive_bytes(std::string_view bytes) {
    std::string answer;
    const AnswerSink sink = [&answer](std::string_view part, bool) { answer += part; };
    const reader_ptr reader = new_reader();
    if (!reader)
        return "error: the archive reader could not start";
    std::string reason;
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        reason = reason_of(reader.get(), "the archive cannot be opened");
    } else {
        const ReadAt read_at = [bytes](std::uint64_t offset, std::size_t length) {
            return offset >= bytes.size() ? std::string() : std::string(bytes.substr(offset, length));
        };
        reason = list_opened(reader.get(), read_zip_directory(bytes.size(), read_at), sink);
    }
    return reason.empty() ? answer : "error: " + reason;
}

}  // namespace brevora::archive
