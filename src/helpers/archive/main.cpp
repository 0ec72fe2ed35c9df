// brevora-archive list FORMAT, the archive on the standard input
// Lists an archive's entries without extracting any, or sends a compressed file's text, as the helpers' protocol
// (core/helper/protocol.hpp) and its listing answer (core/helper/listing_protocol.hpp) say. The viewer starts this
// program with resource limits already set; it confines itself before it reads anything.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <string>
#include <string_view>

#include "core/helper/helper_output.hpp"
#include "core/helper/protocol.hpp"
#include "helpers/archive/archive_listing.hpp"
#include "helpers/archive/confinement_profile.hpp"

namespace {

namespace helper = brevora::core::helper;

// Output is sent in parts of at least this size unless the listing asks for it sooner.
constexpr std::size_t output_block_bytes = std::size_t{64} * 1024;

using helper::fail;
using helper::write_all;

std::uint64_t input_size() {
    struct stat info {};
    return ::fstat(helper::input_descriptor, &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size)
                                                                             : 0;
}

// Reads the input at an offset, without moving the offset the reading library reads from (it has its own).
std::string read_input_at(std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    std::size_t filled = 0;
    while (filled < length) {
        const ssize_t got = ::pread(helper::input_descriptor, bytes.data() + filled, length - filled,
                                    static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || helper::mode_named(argv[1]) != helper::Mode::List)
        return fail("usage: brevora-archive list MIME-TYPE < FILE");
    // Names come out as the archive holds them, as UTF-8 where it says which encoding they are in. The locale's
    // file is read before confinement; the library later reads only the character-set cache and the time zone.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (!brevora::decoder::confine_process(brevora::helpers::archive::archive_profile))
        return fail("the archive reader could not restrict itself");

    std::string pending;
    bool sent = true;
    const brevora::archive::AnswerSink sink = [&pending, &sent](std::string_view part, bool flush) {
        pending += part;
        if (flush || pending.size() >= output_block_bytes) {
            sent = sent && write_all(STDOUT_FILENO, pending);
            pending.clear();
        }
    };
    const std::string reason =
        brevora::archive::list_archive_file(helper::input_path, input_size(), read_input_at, sink);
    if (!reason.empty())
        return fail(reason);
    if (!sent || !write_all(STDOUT_FILENO, pending))
        return fail("cannot send the listing");
    return 0;
}
