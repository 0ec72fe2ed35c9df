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

// Opens name beneath folder for reading, as open_for_reading opens: never above folder, never onto another file
// system, never through /proc's links to other files.
result<unique_fd> open_beneath(int folder, const std::string& name) {
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
        if (fd >= 0)
            return unique_fd(static_cast<int>(fd));
        if (errno != EAGAIN && errno != EINTR)
            return error{os_error_text(errno)};
    }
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

result<SharedPicture> LocalImages::load(const std::string& name) {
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

    result<Picture> picture = local_image_for_page(file, name);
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
