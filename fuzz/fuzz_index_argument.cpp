// A page call's arguments as the bridge passes them on: JSON text, parsed and decoded as load_image_by_index's
// index, through the dispatcher of a preview started without a file (so no file is ever read).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/preview/commands.hpp"
#include "core/preview/index_argument.hpp"
#include "fuzz_check.hpp"

using namespace brevora;
using brevora::fuzz::check;

namespace {

// Passes the input as the argument text of one load_image_by_index call through the dispatcher,
// then decodes the same text directly and compares the two outcomes. The responder keeps resolves
// and rejections in one list, a resolve marked by its prefix, so the list's length counts answers
// of both sorts. Text that is not a JSON object ends the run after that count.
class keep_answer : public core::Responder {
public:
    void resolve(const std::string& json_value) override { answers.push_back("resolve " + json_value); }
    void reject(std::string message) override { answers.push_back(std::move(message)); }
    std::vector<std::string> answers;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view args(reinterpret_cast<const char*>(data), size);
    static const core::PreviewState nothing_open{core::FileState(core::StartupRecord()), core::FilePath(std::nullopt)};

    keep_answer responder;
    check(core::dispatch_command(nothing_open, "load_image_by_index", args, responder), "the command is known");
    check(responder.answers.size() == 1, "every call is answered once");

    // The false turns exceptions off: malformed text gives a discarded value instead of a throw
    // that would end the run.
    const nlohmann::json parsed = nlohmann::json::parse(args, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return 0;
    const auto index = core::decode_i32_argument(parsed, "load_image_by_index", "index");
    if (index) {
        // On a missing key this operator inserts null, which then fails the integer check.
        const nlohmann::json& value = parsed["index"];
        // The type is tested first because get would turn 2.5 into 2. Comparing in 64 bits exposes
        // a wrapped index: 4294967297 decoded as 1 would fail.
        check(value.is_number_integer() && value.get<std::int64_t>() == index.value(), "the index is the number");
        check(responder.answers[0] == "No file path stored", "a good index then asks for the stored path");
    } else {
        check(responder.answers[0] == index.message(), "the bridge answers the decoder's reason");
        check(index.message().find("`index`") != std::string::npos, "the reason names the argument");
    }
    return 0;
}
