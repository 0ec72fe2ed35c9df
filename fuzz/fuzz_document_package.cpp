// The document helper's whole path over any bytes: the first line is the MIME type the viewer classified the file
// as, the rest the file, a memory file handed in by descriptor as the helper's input is; the zip file is read
// through libarchive as in the helper, and then the pictures' path with the first part the answer names.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "helpers/document/document.hpp"

using brevora::fuzz::check;
namespace document = brevora::document;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("fuzz-document", MFD_CLOEXEC);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string format(brevora::fuzz::take_line(input));
    check(fd >= 0 && ::ftruncate(fd, 0) == 0 &&
              ::pwrite(fd, input.data(), input.size(), 0) == static_cast<ssize_t>(input.size()),
          "writing the memory file");

    const auto answer = document::read_document(fd, format, 0);
    if (!answer) {
        check(!answer.message().empty(), "a failure says why");
        return 0;
    }
    check(answer->starts_with("{\"form\":"), "an answer opens with its JSON line");
    const auto picture = answer->find(document::picture_address_prefix);
    if (picture != std::string::npos) {
        const auto name_start = picture + document::picture_address_prefix.size();
        const auto name_end = answer->find_first_of(">\n", name_start);
        (void)document::read_picture(fd, std::string_view(answer.value()).substr(name_start, name_end - name_start));
    }
    return 0;
}
