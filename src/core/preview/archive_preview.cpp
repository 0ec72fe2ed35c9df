#include "core/preview/archive_preview.hpp"

#include <charconv>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "core/helper/listing_protocol.hpp"
#include "core/helper/process.hpp"
#include "core/own_programs.hpp"
#include "core/preview/name_order.hpp"
#include "core/text/json_writer.hpp"
#include "core/text/path_text.hpp"
#include "core/text/utf8_decode.hpp"
#include "core/text/visible_name.hpp"

namespace brevora::core {
namespace {

using namespace std::string_view_literals;

// What the helper may use: a listing of the first entries is a few megabytes at most; the rest is counted within
// the helper's own time, well inside the wall time.
helper::Limits listing_limits() {
    helper::Limits limits;
    limits.output_bytes = std::uint64_t{32} * 1024 * 1024;
    return limits;
}

// Levels of the tree below the archive's top; the parts of a deeper path are shown joined at the last level.
constexpr std::size_t tree_depth_limit = 64;

// Bytes of a compressed file's text that a zero byte in them makes binary, as the text probe says of any file.
constexpr std::size_t zero_byte_window = 8192;

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

template <class Number>
std::optional<Number> number_of(std::string_view field) {
    Number value{};
    const auto [end, failure] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (failure != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

bool is_entry_kind(std::string_view kind) {
    return std::ranges::find(helper::entry_kinds, kind) != helper::entry_kinds.end();
}

// One node of the tree the rows are made from: an entry, or a folder that only the paths below it name.
struct node {
    std::string name;
    std::string path;  // the entry's whole path; empty for a folder that only the paths below it name
    std::string kind = "folder";
    const ArchiveEntry* entry = nullptr;
    std::string warning;
    std::vector<std::size_t> children;
    std::unordered_map<std::string, std::size_t> folders;  // children that are folders, by name
};

std::vector<std::string_view> components_of(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != "."sv)
            parts.push_back(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string warning_of(std::string_view path, const std::vector<std::string_view>& parts) {
    if (path.starts_with('/'))
        return "absolute path";
    if (std::ranges::find(parts, ".."sv) != parts.end())
        return "path climbs out of the archive";
    return {};
}

std::vector<node> tree_of(const std::vector<ArchiveEntry>& entries) {
    std::vector<node> nodes(1);
    const auto child_folder = [&nodes](std::size_t parent, std::string_view name) {
        const std::string key(name);
        if (const auto found = nodes[parent].folders.find(key); found != nodes[parent].folders.end())
            return found->second;
        node made;
        made.name = key;
        if (name == ".."sv)
            made.warning = "path climbs out of the archive";
        nodes.push_back(std::move(made));
        const std::size_t index = nodes.size() - 1;
        nodes[parent].children.push_back(index);
        nodes[parent].folders.emplace(key, index);
        return index;
    };
    for (const ArchiveEntry& entry : entries) {
        std::vector<std::string_view> parts = components_of(entry.path);
        if (parts.empty())
            parts.push_back(entry.path);
        // Deeper parts are shown joined, as the last part's name: the tree stays within tree_depth_limit levels
        // whatever the paths, and so within that many nodes an entry.
        std::string last(parts.back());
        if (parts.size() > tree_depth_limit) {
            last = std::string(parts[tree_depth_limit - 1]);
            for (std::size_t i = tree_depth_limit; i < parts.size(); ++i)
                last.append("/").append(parts[i]);
            parts.resize(tree_depth_limit);
        }
        std::size_t parent = 0;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            parent = child_folder(parent, parts[i]);
        std::size_t at = 0;
        if (entry.kind == "folder") {
            at = child_folder(parent, last);
        } else {
            node made;
            made.name = std::move(last);
            nodes.push_back(std::move(made));
            at = nodes.size() - 1;
            nodes[parent].children.push_back(at);
        }
        nodes[at].entry = &entry;
        nodes[at].kind = entry.kind;
        nodes[at].path = entry.path;
        if (std::string warning = warning_of(entry.path, parts); !warning.empty())
            nodes[at].warning = std::move(warning);
    }
    for (node& each : nodes) {
        sort_in_name_order(
            each.children, [&nodes](std::size_t i) -> std::string_view { return nodes[i].name; },
            [&nodes](std::size_t i) { return nodes[i].kind == "folder" ? 0 : 1; });
    }
    return nodes;
}

void append_row(std::string& out, const node& row, std::size_t depth) {
    const VisibleName name = visible_name(row.name);
    out += '{';
    append_json_key(out, "depth");
    append_json_uint(out, depth);
    out += ',';
    append_json_key(out, "kind");
    append_json_string(out, row.kind);
    out += ',';
    append_json_key(out, "name");
    append_json_string(out, name.text);
    out += ',';
    append_json_key(out, "path");
    append_json_string(out, row.path.empty() ? name.text : visible_name(row.path).text);
    out += ',';
    const ArchiveEntry* entry = row.entry;
    append_json_key(out, "size");
    append_json_int(out, entry != nullptr && entry->size ? static_cast<std::int64_t>(*entry->size) : -1);
    out += ',';
    append_json_key(out, "packed");
    append_json_int(out, entry != nullptr && entry->packed ? static_cast<std::int64_t>(*entry->packed) : -1);
    out += ',';
    append_json_key(out, "modified");
    append_json_int(out, entry != nullptr && entry->modified ? *entry->modified : -1);
    out += ',';
    append_json_key(out, "encrypted");
    append_json_bool(out, entry != nullptr && entry->encrypted);
    out += ',';
    append_json_key(out, "escaped");
    append_json_bool(out, name.altered);
    out += ',';
    append_json_key(out, "warning");
    append_json_string(out, row.warning);
    out += '}';
}

// The rows of the tree in order, depth first; without recursion, for a path of any depth.
void append_rows(std::string& out, const std::vector<node>& nodes) {
    out += '[';
    std::vector<std::pair<std::size_t, std::size_t>> pending;  // node, depth
    for (auto child = nodes[0].children.rbegin(); child != nodes[0].children.rend(); ++child)
        pending.emplace_back(*child, 0);
    bool first = true;
    while (!pending.empty()) {
        const auto [index, depth] = pending.back();
        pending.pop_back();
        if (!first)
            out += ',';
        first = false;
        append_row(out, nodes[index], depth);
        for (auto child = nodes[index].children.rbegin(); child != nodes[index].children.rend(); ++child)
            pending.emplace_back(*child, depth + 1);
    }
    out += ']';
}

// A comment as text to show: its lines kept, everything else made visible as a name is.
std::string visible_comment(std::string_view comment) {
    std::string shown;
    for (;;) {
        const std::size_t end = comment.find('\n');
        shown += visible_name(comment.substr(0, end)).text;
        if (end == std::string_view::npos)
            return shown;
        shown += '\n';
        comment.remove_prefix(end + 1);
    }
}

// The record of a compressed file that holds no archive: its text, or a listing of its one entry when it is not
// text.
FilePreview content_preview(FilePreview fields, std::string bytes) {
    const bool truncated = bytes.size() > text_limit_bytes;
    if (std::string_view(bytes).substr(0, zero_byte_window).find('\0') == std::string_view::npos) {
        if (truncated)
            bytes.resize(text_limit_bytes);
        fields.file_type = "text";
        fields.content = decode_utf8_lossy_owned(std::move(bytes));
        fields.truncated = truncated;
        return fields;
    }
    ArchiveListing listing;
    listing.format = "compressed file";
    const std::string_view name = fields.file_name;
    const std::size_t dot = name.rfind('.');
    ArchiveEntry entry{std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot)),
                       "file",
                       truncated ? std::nullopt : std::optional<std::uint64_t>(bytes.size()),
                       std::nullopt,
                       std::nullopt,
                       false};
    listing.entries.push_back(std::move(entry));
    listing.counted = 1;
    listing.counted_bytes = truncated ? 0 : bytes.size();
    listing.complete = !truncated;
    fields.content = archive_content_json(listing, fields.file_size);
    return fields;
}

FilePreview refused(FilePreview fields, std::string_view reason) {
    fields.file_type = "unsupported";
    fields.content = "Error: Cannot list the archive: " + std::string(reason);
    return fields;
}

}  // namespace

ArchiveListing parse_listing(std::string_view lines) {
    ArchiveListing listing;
    bool ended = false;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        if (end == std::string_view::npos)
            break;  // a line cut off by the helper's end
        const std::vector<std::string_view> fields = fields_of(lines.substr(0, end));
        lines.remove_prefix(end + 1);
        const std::string_view tag = fields[0];
        if (tag == "entry"sv && fields.size() == 7 && is_entry_kind(fields[1]) &&
            listing.entries.size() < helper::listed_entries_limit) {
            ArchiveEntry entry;
            entry.kind = std::string(fields[1]);
            entry.size = number_of<std::uint64_t>(fields[2]);
            entry.packed = number_of<std::uint64_t>(fields[3]);
            entry.modified = number_of<std::int64_t>(fields[4]);
            entry.encrypted = fields[5] == "e"sv;
            entry.path = helper::unescape_field(fields[6]);
            listing.entries.push_back(std::move(entry));
        } else if (tag == "format"sv && fields.size() == 2) {
            listing.format = decode_utf8_lossy(helper::unescape_field(fields[1]));
        } else if (tag == "comment"sv && fields.size() == 2) {
            listing.comment = helper::unescape_field(fields[1]);
        } else if (tag == "damaged"sv && fields.size() == 2) {
            listing.damage = decode_utf8_lossy(helper::unescape_field(fields[1]));
        } else if ((tag == "counted"sv && fields.size() == 3) || (tag == "end"sv && fields.size() == 4)) {
            listing.counted = number_of<std::uint64_t>(fields[1]).value_or(listing.counted);
            listing.counted_bytes = number_of<std::uint64_t>(fields[2]).value_or(listing.counted_bytes);
            if (tag == "end"sv) {
                ended = true;
                listing.complete = fields[3] == "complete"sv;
            }
        }
    }
    if (!ended) {
        // Cut off: what was listed is the least there is.
        listing.complete = false;
        if (listing.counted < listing.entries.size()) {
            listing.counted = listing.entries.size();
            listing.counted_bytes = 0;
            for (const ArchiveEntry& entry : listing.entries)
                listing.counted_bytes += entry.size.value_or(0);
        }
    }
    return listing;
}

std::string archive_content_json(const ArchiveListing& listing, std::uint64_t packed_size) {
    std::size_t encrypted = 0;
    for (const ArchiveEntry& entry : listing.entries)
        encrypted += entry.encrypted ? 1 : 0;
    std::string out;
    out += '{';
    append_json_key(out, "format");
    append_json_string(out, listing.format);
    out += ',';
    append_json_key(out, "comment");
    append_json_string(out, visible_comment(listing.comment));
    out += ',';
    append_json_key(out, "entries");
    append_json_uint(out, listing.counted);
    out += ',';
    append_json_key(out, "complete");
    append_json_bool(out, listing.complete);
    out += ',';
    append_json_key(out, "listed");
    append_json_uint(out, listing.entries.size());
    out += ',';
    append_json_key(out, "size");
    append_json_uint(out, listing.counted_bytes);
    out += ',';
    append_json_key(out, "packed");
    append_json_uint(out, packed_size);
    out += ',';
    append_json_key(out, "encrypted");
    append_json_uint(out, encrypted);
    out += ',';
    append_json_key(out, "damage");
    append_json_string(out, listing.damage);
    out += ',';
    append_json_key(out, "rows");
    append_rows(out, tree_of(listing.entries));
    out += '}';
    return out;
}

result<FilePreview> archive_preview(FilePreview fields, OpenedFile& file) {
    // A card needs nothing read: one that may not be read says why, as any card does.
    if (auto readable = file.prefix(1); !readable) {
        fields.file_type = "unsupported";
        fields.content = "Error: Cannot read file: " + readable.message();
        return fields;
    }
    helper::Call call{own_program_path(helper::archive_program),
                      helper::Mode::List,
                      fields.mime_type,
                      false,
                      {file.fd(), file.path()},
                      listing_limits(),
                      {}};
    call.role = "archive reader";

    // The listing's complete lines are taken as they come, so that a helper ended by its limits leaves them. Past
    // the output limit they stay where they are, and the limit ends the helper.
    const std::string listing_line = helper::answer_line(helper::listing_type);
    std::string taken;
    const auto take_lines = [&](std::string& out) {
        if ((taken.empty() && !out.starts_with(listing_line)) || taken.size() > call.limits.output_bytes)
            return false;
        const std::size_t last = out.rfind('\n');
        if (last != std::string::npos) {
            taken.append(out, 0, last + 1);
            out.erase(0, last + 1);
        }
        return false;
    };
    result<std::string> answer = helper::run_helper(call, take_lines);
    if (!answer && taken.empty())
        return refused(std::move(fields), answer.message());
    if (taken.empty()) {
        std::string& bytes = answer.value();
        const std::string content_line = helper::answer_line(helper::content_type);
        if (!bytes.starts_with(content_line))
            return refused(std::move(fields), "the archive reader's answer is malformed");
        bytes.erase(0, content_line.size());
        return content_preview(std::move(fields), std::move(bytes));
    }
    if (answer)
        taken += answer.value();
    ArchiveListing listing = parse_listing(std::string_view(taken).substr(listing_line.size()));
    if (!answer)
        listing.damage = answer.message();
    fields.content = archive_content_json(listing, fields.file_size);
    return fields;
}

}  // namespace brevora::core
