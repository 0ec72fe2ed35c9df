#include "core/preview/local_images.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <string_view>
#include <vector>

#include "core/file_reader.hpp"
#include "core/opened_file.hpp"
#include "core/preview/local_image.hpp"
#include "core/preview/mime_table.hpp"
#include "core/text/path_text.hpp"

namespace brevora::core {
namespace {

// File systems whose files live elsewhere or behind a program of their own (statfs f_type values).
constexpr std::array<std::int64_t, 16> remote_file_systems = {
    NFS_SUPER_MAGIC,  // NFS
    SMB_SUPER_MAGIC,  // SMB
    0xFF534D42,       // CIFS
    0xFE534D42,       // SMB2
    0x65735546,       // FUSE, which gvfs, sshfs and the like mount
    0x73757245,       // Coda
    AFS_SUPER_MAGIC,  // AFS
    0x6B414653,       // kAFS
    0x00C36400,       // Ceph
    V9FS_MAGIC,       // 9P
    NCP_SUPER_MAGIC,  // NetWare
    AUTOFS_SUPER_MAGIC,
    0x01161970,  // GFS2
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
    0x19830326,  // FhGFS / BeeGFS
};

// Links followed while a name is opened; more is a loop.
constexpr int links_allowed = 8;

// The components of a relative path with "." dropped and ".." taking the one before it away; nothing when a ".."
// would leave the folder it is relative to.
std::optional<std::vector<std::string>> components_of(std::string_view path) {
    std::vector<std::string> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part != "..") {
            parts.emplace_back(part);
        } else if (parts.empty()) {
            return std::nullopt;
        } else {
            parts.pop_back();
        }
    }
    return parts;
}

result<unique_fd> open_at(int folder, const std::string& name, std::uint64_t flags) {
    open_how how{};
    how.flags = flags | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
        if (fd >= 0)
            return unique_fd(static_cast<int>(fd));
        if (errno != EAGAIN && errno != EINTR)
            return error{os_error_text(errno)};
    }
}

// Opens name (relative, without "..") beneath folder for reading, as open_for_reading opens. It is walked one
// component at a time, each looked at without setting off an automount and refused when it is on another file
// system than folder (a mount point, or an automount point not yet mounted), before it is entered: a path in the
// tree can never reach a network share, a user-space file system, or a mount that waits for ever. Relative
// symbolic links are followed within the tree; absolute ones, and any that lead out of it, are refused.
result<unique_fd> open_beneath(int folder, const std::string& name) {
    struct stat root {};
    if (::fstat(folder, &root) != 0)
        return error{os_error_text(errno)};
    auto parts = components_of(name);
    for (int links = 0; parts && !parts->empty() && links <= links_allowed;) {
        unique_fd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        if (!current)
            return error{os_error_text(errno)};
        bool relinked = false;
        for (std::size_t at = 0; at < parts->size() && !relinked; ++at) {
            const std::string& part = (*parts)[at];
            struct stat entry {};
            if (::fstatat(current.get(), part.c_str(), &entry, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                return error{os_error_text(errno)};
            if (entry.st_dev != root.st_dev)
                return error{"it is on another file system than the document"};
            if (S_ISLNK(entry.st_mode)) {
                std::string target(PATH_MAX, '\0');
                const ssize_t length = ::readlinkat(current.get(), part.c_str(), target.data(), target.size());
                if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
                    return error{"a symbolic link that cannot be read"};
                target.resize(static_cast<std::size_t>(length));
                if (target.starts_with('/') || ++links > links_allowed)
                    return error{"a symbolic link that leads out of the document's folder"};
                std::string rest;
                for (std::size_t i = 0; i < at; ++i)
                    rest += (*parts)[i] + "/";
                rest += target;
                for (std::size_t i = at + 1; i < parts->size(); ++i)
                    rest += "/" + (*parts)[i];
                parts = components_of(rest);
                if (!parts)
                    return error{"a symbolic link that leads out of the document's folder"};
                relinked = true;
                continue;
            }
            if (at + 1 == parts->size())
                return open_at(current.get(), part, O_RDONLY | O_NONBLOCK | O_NOCTTY);
            result<unique_fd> next = open_at(current.get(), part, O_PATH | O_DIRECTORY);
            if (!next)
                return error{next.message()};
            current = std::move(next).value();
        }
    }
    return error{"not a file in the document's folder"};
}

bool has_image_extension(const std::string& name) {
    const auto extension = extension_of_name(last_component(name).value_or(""));
    if (!extension || extension->empty())
        return false;
    const auto mime_type = mime_type_for_extension(*extension);
    return mime_type && mime_type->starts_with("image/");
}

}  // namespace

bool is_local_file_system(std::int64_t type) noexcept {
    return std::find(remote_file_systems.begin(), remote_file_systems.end(), type) == remote_file_systems.end();
}

result<int> LocalImages::folder_descriptor() {
    // Under m_lock. The folder is looked at once per document.
    if (!m_folder_checked) {
        m_folder_checked = true;
        unique_fd folder(::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct statfs file_system {};
        if (!folder)
            m_folder_fd = error{os_error_text(errno)};
        else if (::fstatfs(folder.get(), &file_system) != 0)
            m_folder_fd = error{os_error_text(errno)};
        else if (!is_local_file_system(static_cast<std::int64_t>(file_system.f_type)))
            m_folder_fd = error{"the document's folder is not on this computer"};
        else
            m_folder_fd = std::move(folder);
    }
    if (!m_folder_fd)
        return error{m_folder_fd.message()};
    return m_folder_fd->get();
}

result<SharedPicture> LocalImages::load(const std::string& name, const std::atomic<bool>* cancelled) {
    if (!has_image_extension(name))
        return error{"'" + name + "' is not named as an image"};
    std::unique_lock guard(m_lock);
    const result<int> folder = folder_descriptor();
    if (!folder)
        return error{"Cannot read '" + name + "': " + folder.message()};
    guard.unlock();

    result<unique_fd> opened = open_beneath(folder.value(), name);
    if (!opened)
        return error{"Cannot read '" + name + "': " + opened.message()};
    OpenedFile file = OpenedFile::adopt(name, std::move(opened).value());
    const auto& info = file.metadata();
    if (!info)
        return error{"Cannot read '" + name + "': " + info.message()};
    const Identity identity{info->st_dev, info->st_ino};

    guard.lock();
    if (const auto known = m_files.find(identity); known != m_files.end()) {
        std::shared_future<result<SharedPicture>> made = known->second;
        guard.unlock();
        return made.get();
    }
    if (m_files.size() >= local_image_count_limit) {
        return error{"'" + name + "' not shown: a document shows at most " + std::to_string(local_image_count_limit) +
                     " images"};
    }
    const auto file_bytes = static_cast<std::uint64_t>(std::max<off_t>(info->st_size, 0));
    if (m_bytes + std::min(file_bytes, local_image_limit_bytes) > local_image_total_bytes)
        return error{"'" + name + "' not shown: the document's images are too large together"};
    std::promise<result<SharedPicture>> promise;
    m_files.emplace(identity, promise.get_future().share());
    m_bytes += std::min(file_bytes, local_image_limit_bytes);
    ++m_reads;
    guard.unlock();

    result<Picture> picture = local_image_for_page(file, name, cancelled);
    result<SharedPicture> made = error{""};
    if (picture)
        made = SharedPicture(std::make_shared<const Picture>(std::move(picture).value()));
    else
        made = error{picture.message()};
    promise.set_value(made);
    return made;
}

std::size_t LocalImages::files_read() const {
    std::lock_guard guard(m_lock);
    return m_reads;
}

}  // namespace brevora::core
