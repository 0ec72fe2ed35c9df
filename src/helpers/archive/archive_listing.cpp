#include "helpers/archive/archive_listing.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <cstdint>
#include <memory>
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

std::string entry_line(struct archive_entry* entry) {
    std::string line = "entry\t";
    line += kind_of(entry);
    line += '\t';
    line += archive_entry_size_is_set(entry) != 0 ? std::to_string(archive_entry_size(entry)) : "-";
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

std::string list_opened(struct archive* reader, std::string_view zip_tail, const AnswerSink& sink) {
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
    if ((archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) {
        if (const std::string comment = zip_comment(zip_tail); !comment.empty())
            sink("comment\t" + helper::escape_field(comment) + "\n", false);
    }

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
            sink(entry_line(entry), flush);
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

std::string zip_comment(std::string_view tail) {
    if (tail.size() < zip_record_bytes)
        return {};
    for (std::size_t at = tail.size() - zip_record_bytes + 1; at-- > 0;) {
        if (tail.substr(at, 4) != "PK\x05\x06")
            continue;
        const auto length = static_cast<std::size_t>(static_cast<unsigned char>(tail[at + 20]) |
                                                     static_cast<unsigned char>(tail[at + 21]) << 8);
        const std::string_view rest = tail.substr(at + zip_record_bytes);
        // The record that ends the file is the one whose comment reaches the end; an earlier match is data.
        if (length <= rest.size())
            return std::string(rest.substr(0, length));
    }
    return {};
}

std::string list_archive_file(const char* path, std::string_view zip_tail, const AnswerSink& sink) {
    const reader_ptr reader = new_reader();
    if (!reader)
        return "the archive reader could not start";
    if (archive_read_open_filename(reader.get(), path, read_block_bytes) != ARCHIVE_OK)
        return reason_of(reader.get(), "the archive cannot be opened");
    return list_opened(reader.get(), zip_tail, sink);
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
        const std::string_view tail = bytes.substr(bytes.size() - std::min(bytes.size(), zip_record_bytes + 65535));
        reason = list_opened(reader.get(), tail, sink);
    }
    return reason.empty() ? answer : "error: " + reason;
}

}  // namespace brevora::archive
