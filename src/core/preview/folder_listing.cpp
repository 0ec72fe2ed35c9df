/*
 * Reads a folder's names and types once, then describes ranges of its entries as JSON rows on
 * request. list_folder fixes the order, the counts and the total size; folder_content_json sends
 * these with the first rows, and folder_rows_json sends a later range. Both go through
 * append_rows, which reopens the folder by its stored path and asks for each entry's metadata
 * again. The order and the counts therefore date from the listing, while a row's kind, size and
 * note are those of the moment it is written.
 */
#include "core/preview/folder_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string_view>

#include "core/file_reader.hpp"
#include "core/preview/name_order.hpp"
#include "core/text/json_writer.hpp"
#include "core/text/visible_name.hpp"
#include "core/unique_fd.hpp"

namespace brevora::core {
namespace {

// closedir also closes the descriptor under the stream, so a descriptor that fdopendir has
// accepted must not be closed separately.
struct directory_closer {
    void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

// Metadata without waiting: no automount is triggered, no network file system is asked to sync, and a link is
// described as itself unless follow.
bool describe(int folder_fd, const std::string& name, bool follow, struct statx& out, int& failure) {
    const int flags = AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(folder_fd, name.c_str(), flags, STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &out) == 0)
        return true;
    // Set only on failure, and at once, before another call can change errno; callers read it only
    // after a false result.
    failure = errno;
    return false;
}

// Translates a statx mode into the DT_ values that readdir gives, so that a type from either
// source is handled alike.
unsigned char type_of_mode(mode_t mode) noexcept {
    if (S_ISDIR(mode))
        return DT_DIR;
    if (S_ISREG(mode))
        return DT_REG;
    if (S_ISLNK(mode))
        return DT_LNK;
    if (S_ISFIFO(mode))
        return DT_FIFO;
    if (S_ISSOCK(mode))
        return DT_SOCK;
    if (S_ISCHR(mode))
        return DT_CHR;
    if (S_ISBLK(mode))
        return DT_BLK;
    return DT_UNKNOWN;
}

std::string_view kind_word(unsigned char type) noexcept {
    switch (type) {
    case DT_DIR:
        return "folder";
    case DT_REG:
        return "file";
    case DT_LNK:
        return "link";
    case DT_FIFO:
        return "fifo";
    case DT_SOCK:
        return "socket";
    case DT_CHR:
    case DT_BLK:
        return "device";
    default:
        return "other";
    }
}

// Counts a sub-folder's items, at most folder_item_count_limit of them (past it, more is set). The sub-folder is
// opened without following a link and without blocking.
result<std::size_t> count_items(int folder_fd, const std::string& name, bool& more) {
    // The entry may have been replaced since it was described: O_DIRECTORY and O_NOFOLLOW make the
    // open fail if a pipe or a link now stands in its place.
    const int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return error{os_error_text(errno)};
    const std::unique_ptr<DIR, directory_closer> stream(::fdopendir(fd));
    if (!stream) {
        ::close(fd);
        return error{os_error_text(errno)};
    }
    std::size_t items = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view item(entry->d_name);
        if (item == "." || item == "..")
            continue;
        // Tested before counting, so a sub-folder with exactly the limit's number of items leaves
        // more unset; only one further item sets it.
        if (items == folder_item_count_limit) {
            more = true;
            break;
        }
        ++items;
    }
    return items;
}

// readlinkat adds no terminating NUL, so the returned length alone bounds the text. A target that
// cannot be read gives an empty string, and one longer than the buffer is cut at 4096 bytes.
std::string link_target(int folder_fd, const std::string& name) {
    std::array<char, 4096> target{};
    const ssize_t length = ::readlinkat(folder_fd, name.c_str(), target.data(), target.size());
    if (length <= 0)
        return {};
    return visible_name(std::string_view(target.data(), static_cast<std::size_t>(length))).text;
}

// In size, items and modified, -1 means unknown or not applicable, and it reaches the page as -1.
// Zero stays a real value, such as an empty file or folder.
struct row {
    unsigned char type = DT_UNKNOWN;
    std::int64_t size = -1;
    std::int64_t items = -1;
    bool more_items = false;
    std::int64_t modified = -1;
    std::string note;
};

row describe_row(int folder_fd, const FolderEntry& entry) {
    row described;
    // The listing's type stands in until fresh metadata arrives, so a row that fails early still
    // has a kind beside its note.
    described.type = entry.type;
    if (folder_fd < 0) {
        described.note = "not listed: the folder can no longer be read";
        return described;
    }
    struct statx info {};
    int failure = 0;
    if (!describe(folder_fd, entry.name, false, info, failure)) {
        described.note = os_error_text(failure);
        return described;
    }
    // An entry that has changed kind since the listing is described as what it is now, though it
    // keeps its old place in the order.
    described.type = type_of_mode(info.stx_mode);
    described.modified = info.stx_mtime.tv_sec;
    switch (described.type) {
    case DT_REG:
        described.size = static_cast<std::int64_t>(info.stx_size);
        break;
    case DT_DIR:
        // Opening the sub-folder to count its items would trigger the mount that describe took
        // care not to start.
        if ((info.stx_attributes & STATX_ATTR_AUTOMOUNT) != 0) {
            described.note = "automount point, not opened";
        } else if (result<std::size_t> items = count_items(folder_fd, entry.name, described.more_items)) {
            described.items = static_cast<std::int64_t>(items.value());
        } else {
            described.note = "cannot be read: " + items.message();
        }
        break;
    case DT_LNK: {
        std::string target = "→ " + link_target(folder_fd, entry.name);
        struct statx linked {};
        // The second look follows the link to learn what it leads to. A link to a file takes the
        // file's size but keeps its own modification time; a link to a folder "pics" gets the note
        // "→ pics (folder)".
        if (!describe(folder_fd, entry.name, true, linked, failure)) {
            target += failure == ENOENT  ? " (missing)"
                      : failure == ELOOP ? " (a loop of links)"
                                         : " (" + os_error_text(failure) + ")";
        } else if (S_ISDIR(linked.stx_mode)) {
            target += " (folder)";
        } else if (S_ISREG(linked.stx_mode)) {
            described.size = static_cast<std::int64_t>(linked.stx_size);
        }
        described.note = std::move(target);
        break;
    }
    case DT_FIFO:
        described.note = "named pipe, not opened";
        break;
    case DT_SOCK:
        described.note = "socket, not opened";
        break;
    case DT_CHR:
    case DT_BLK:
        described.note = "device, not opened";
        break;
    default:
        break;
    }
    return described;
}

void append_row(std::string& out, int folder_fd, const FolderEntry& entry) {
    const row described = describe_row(folder_fd, entry);
    const VisibleName shown = visible_name(entry.name);
    out += '{';
    append_json_key(out, "name");
    append_json_string(out, shown.text);
    out += ',';
    append_json_key(out, "kind");
    append_json_string(out, kind_word(described.type));
    out += ',';
    append_json_key(out, "size");
    append_json_int(out, described.size);
    out += ',';
    append_json_key(out, "items");
    append_json_int(out, described.items);
    out += ',';
    append_json_key(out, "more_items");
    append_json_bool(out, described.more_items);
    out += ',';
    append_json_key(out, "modified");
    append_json_int(out, described.modified);
    out += ',';
    append_json_key(out, "hidden");
    // Judged by the name as it is on disk, not by the form shown.
    append_json_bool(out, entry.name.starts_with('.'));
    out += ',';
    append_json_key(out, "escaped");
    append_json_bool(out, shown.altered);
    out += ',';
    append_json_key(out, "note");
    append_json_string(out, described.note);
    out += '}';
}

void append_rows(std::string& out, const FolderListing& listing, std::size_t start, std::size_t count) {
    out += '[';
    if (start < listing.entries.size()) {
        // Comparing count with what remains, rather than adding it to start, keeps a huge count
        // from overflowing. With 10 entries, start 8 and count 5, the end is 8 + min(5, 2) = 10.
        // The test above keeps the subtraction from wrapping; a start past the end gives an empty
        // array.
        const std::size_t end = start + std::min(count, listing.entries.size() - start);
        // Opened anew for each range: the folder's entries are described as they are when the page asks.
        const unique_fd folder(::open(listing.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
        for (std::size_t i = start; i < end; ++i) {
            if (i > start)
                out += ',';
            append_row(out, folder.get(), listing.entries[i]);
        }
    }
    out += ']';
}

}  // namespace

result<FolderListing> list_folder(int folder_fd, const std::string& directory) {
    // The stream closes this duplicate, so folder_fd stays open for the caller. The two share one
    // read position, which is why the stream is rewound before reading, and why the caller's
    // position moves too.
    const int own = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return error{os_error_text(errno)};
    const std::unique_ptr<DIR, directory_closer> stream(::fdopendir(own));
    if (!stream) {
        // Saved before close, which may change errno.
        const int failure = errno;
        ::close(own);
        return error{os_error_text(failure)};
    }
    ::rewinddir(stream.get());
    FolderListing listing;
    listing.directory = directory;
    // readdir returns null both at the end and on a failure part-way; either way the listing ends with what it has,
    // unless the very first read fails: then the folder cannot be read at all.
    int failure = 0;
    for (;;) {
        // readdir leaves errno untouched at the end of the folder, so only a value cleared
        // beforehand tells the end from a failure.
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            failure = errno;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        // Some file systems give no type. If statx fails as well, the type stays unknown and the
        // entry is counted among the files.
        if (type == DT_UNKNOWN) {
            struct statx info {};
            int ignored = 0;
            if (describe(::dirfd(stream.get()), std::string(name), false, info, ignored))
                type = type_of_mode(info.stx_mode);
        }
        listing.entries.push_back({std::string(name), type});
    }
    if (failure != 0 && listing.entries.empty())
        return error{os_error_text(failure)};

    // The second function puts folders in group 0 and everything else in group 1. A link to a
    // folder has type DT_LNK and so belongs to group 1.
    sort_in_name_order(
        listing.entries, [](const FolderEntry& entry) -> std::string_view { return entry.name; },
        [](const FolderEntry& entry) { return entry.type == DT_DIR ? 0 : 1; });
    for (const FolderEntry& entry : listing.entries)
        ++(entry.type == DT_DIR ? listing.folders : listing.files);

    // The total costs one statx for each regular file, so a folder with more entries than the
    // limit gets none. It covers the regular files directly in the folder, not the contents of
    // sub-folders or the targets of links. A file that has vanished since adds nothing.
    if (listing.entries.size() <= folder_total_size_limit) {
        std::uint64_t total = 0;
        for (const FolderEntry& entry : listing.entries) {
            struct statx info {};
            int ignored = 0;
            if (entry.type == DT_REG && describe(::dirfd(stream.get()), entry.name, false, info, ignored))
                total += info.stx_size;
        }
        listing.total_size = total;
    }
    return listing;
}

std::string folder_content_json(const FolderListing& listing) {
    std::string out;
    out += '{';
    append_json_key(out, "count");
    append_json_uint(out, listing.entries.size());
    out += ',';
    append_json_key(out, "folders");
    append_json_uint(out, listing.folders);
    out += ',';
    append_json_key(out, "files");
    append_json_uint(out, listing.files);
    out += ',';
    append_json_key(out, "total_size");
    // An unset total is sent as -1, which keeps it apart from the 0 of a folder without regular
    // files.
    append_json_int(out, listing.total_size ? static_cast<std::int64_t>(*listing.total_size) : -1);
    out += ',';
    append_json_key(out, "rows");
    append_rows(out, listing, 0, folder_first_rows);
    out += '}';
    return out;
}

std::string folder_rows_json(const FolderListing& listing, std::size_t start, std::size_t count) {
    std::string out;
    out += '{';
    append_json_key(out, "start");
    append_json_uint(out, start);
    out += ',';
    append_json_key(out, "rows");
    // The page may receive fewer rows than it asked for, because of this cap or the end of the
    // listing, so it must go on from the number received. start is sent back as given, even past
    // the end.
    append_rows(out, listing, start, std::min(count, folder_rows_per_call));
    out += '}';
    return out;
}

}  // namespace brevora::core
