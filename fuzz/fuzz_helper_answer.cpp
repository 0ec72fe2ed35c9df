// The viewer's reading of a helper's output: the first screen that may come ahead of the answer, read as the
// output arrives, and the picture of the answer itself.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/helper/protocol.hpp"
#include "fuzz_check.hpp"

using namespace brevora;
using brevora::fuzz::check;
using core::helper::FirstScreenState;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view out(reinterpret_cast<const char*>(data), size);
    const core::helper::FirstScreenPart whole = core::helper::first_screen_part(out);
    if (whole.state == FirstScreenState::Whole) {
        check(whole.length <= out.size(), "a first screen lies within the output");
        check(core::helper::is_first_screen_type(whole.picture.mime_type), "a first screen has a picture type");
        check(out.substr(whole.length - whole.picture.bytes.size(), whole.picture.bytes.size()) == whole.picture.bytes,
              "a first screen's bytes end where its part ends");
        check(out.starts_with(core::helper::first_screen_line(whole.picture.mime_type, whole.picture.bytes.size())) ||
                  out.starts_with(core::helper::first_screen_tag),
              "a first screen starts with its line");
    }

    // The output arrives in pieces: once its first part is decided, more output never changes the decision.
    for (std::size_t cut = 0; cut <= out.size(); cut += 1 + cut / 4) {
        const core::helper::FirstScreenPart early = core::helper::first_screen_part(out.substr(0, cut));
        if (early.state == FirstScreenState::Absent)
            check(whole.state == FirstScreenState::Absent, "an absent first screen stays absent");
        if (early.state == FirstScreenState::Whole) {
            check(whole.state == FirstScreenState::Whole && whole.length == early.length &&
                      whole.picture.bytes == early.picture.bytes,
                  "a whole first screen stays the same");
        }
    }

    const std::string_view rest = whole.state == FirstScreenState::Whole ? out.substr(whole.length) : out;
    // The mode the answer is read for: its type must be one that mode answers with.
    const auto& modes = core::helper::detail::mode_rows;
    const core::helper::Mode mode = modes[size % modes.size()].mode;
    const auto picture = core::helper::picture_answer(mode, std::string(rest));
    if (picture) {
        check(core::helper::is_answer_type_for(mode, picture->mime_type), "an answer has its mode's picture type");
        check(rest == core::helper::answer_line(picture->mime_type) + picture->bytes,
              "an answer is its line and bytes");
    }
    return 0;
}
