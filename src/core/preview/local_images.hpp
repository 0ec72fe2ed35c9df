#pragma once
// The images that one Markdown document shows from the disk, as one preview serves them: only files in the
// document's folder tree and on a file system of this computer, each file read (and decoded) once however often and
// under however many names the document refers to it, and no more files than a document may show.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/picture.hpp"
#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace brevora::core {

// Most files one document shows from the disk, and most bytes their pictures take together; the rest are refused,
// and the page shows placeholders for them.
inline constexpr std::size_t local_image_count_limit = 64;  // also the page's LOCAL_IMAGE_LIMIT
inline constexpr std::uint64_t local_image_total_bytes = 256ULL * 1024 * 1024;

using SharedPicture = std::shared_ptr<const Picture>;

// Whether a file system of type (statfs's f_type) lives on this computer. Network file systems, user-space ones
// (whose server may be remote, or may never answer) and automount points are not: opening a file there can tell
// another host that the document was opened, or wait for ever.
[[nodiscard]] bool is_local_file_system(std::int64_t type) noexcept;

class LocalImages {
public:
    // folder: document_folder of the previewed document.
    explicit LocalImages(std::string folder) : m_folder(std::move(folder)) {}
    LocalImages(const LocalImages&) = delete;
    LocalImages& operator=(const LocalImages&) = delete;

    // The picture for the page of the file name (name_below the folder) as local_image_for_page makes it, or why
    // not. Opened beneath the folder without leaving its file system (so no symbolic link leads out of the tree
    // and no automount is set off), and only when the folder's file system is local and name has an image
    // extension. A file that was read before, under any name, is not read again. Thread-safe; may take seconds.
    // A decoder helper that runs for it is ended once cancelled is set (its view has gone).
    [[nodiscard]] result<SharedPicture> load(const std::string& name, const std::atomic<bool>* cancelled = nullptr);

    // How many files have been read so far.
    [[nodiscard]] std::size_t files_read() const;

private:
    [[nodiscard]] result<int> folder_descriptor();

    using Identity = std::pair<dev_t, ino_t>;
    const std::string m_folder;
    mutable std::mutex m_lock;
    bool m_folder_checked = false;
    result<unique_fd> m_folder_fd = error{"not opened"};
    std::map<Identity, std::shared_future<result<SharedPicture>>> m_files;
    std::uint64_t m_bytes = 0;
    std::size_t m_reads = 0;
};

}  // namespace brevora::core
