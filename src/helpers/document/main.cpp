// brevora-document MODE FORMAT [ARGUMENT], the file on the standard input
// MODE "document" reads the office document (FORMAT its MIME type) into what the page shows, a spreadsheet's sheet
// numbered ARGUMENT (from 0, the first when absent); MODE "picture" sends the document's picture stored as the part
// named ARGUMENT. Command line, input and answer follow the helpers' protocol (core/helper/protocol.hpp): on success
// one line with the answer's MIME type, then the answer, and exit status 0; on failure one line of reason on the
// standard error and exit status 1. The viewer starts this program with resource limits already set.

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "core/helper/helper_output.hpp"
#include "core/helper/protocol.hpp"
#include "helpers/document/confinement_profile.hpp"
#include "helpers/document/document.hpp"

namespace {

namespace helper = brevora::core::helper;

using helper::fail;
using helper::write_all;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4)
        return fail("usage: brevora-document document|picture MIME-TYPE [SHEET|PART] < FILE");
    if (!brevora::decoder::confine_process(brevora::helpers::document::document_profile))
        return fail("the document reader could not restrict itself");
    const std::optional<helper::Mode> mode = helper::mode_named(argv[1]);
    const std::string_view format = argv[2];
    const std::string_view argument = argc == 4 ? argv[3] : "";
    brevora::core::result<std::string> answer = brevora::core::error{"unknown mode"};
    std::string_view answer_type = helper::document_answer_type;
    if (mode == helper::Mode::Document) {
        std::size_t sheet = 0;
        if (!argument.empty()) {
            const auto parsed = std::from_chars(argument.data(), argument.data() + argument.size(), sheet);
            if (parsed.ec != std::errc{} || parsed.ptr != argument.data() + argument.size())
                return fail("the sheet must be a number");
        }
        answer = brevora::document::read_document(helper::input_descriptor, format, sheet);
    } else if (mode == helper::Mode::DocumentPicture) {
        answer = brevora::document::read_picture(helper::input_descriptor, argument);
        answer_type = {};
    }
    if (!answer)
        return fail(answer.message());
    if ((!answer_type.empty() && !write_all(STDOUT_FILENO, helper::answer_line(answer_type))) ||
        !write_all(STDOUT_FILENO, answer.value())) {
        return fail(std::string("cannot send the answer: ") + std::strerror(errno));
    }
    return 0;
}
