// The warm instance's reading of a hand-off request and the caller's reading of its outcome, from the bytes a
// stranger on the socket may send.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "handoff/request.hpp"

using namespace brevora;
using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (bytes.size() >= handoff::request_header_size) {
        const auto announced = handoff::request_size(bytes.substr(0, handoff::request_header_size));
        if (announced)
            check(announced.value() >= handoff::request_header_size && announced.value() <= handoff::request_limit,
                  "an announced size is within the limit");
    }

    const auto request = handoff::decode_request(bytes);
    if (request) {
        // What was read can be written again, and reads back as the same request.
        const auto encoded = handoff::encode_request(request.value());
        check(encoded.ok(), "a request that was read can be written");
        check(encoded->size() <= bytes.size(), "writing a request adds nothing");
        const auto again = handoff::decode_request(encoded.value());
        check(again.ok() && again->argument == request->argument && again->display == request->display &&
                  again->startup_id == request->startup_id,
              "a written request reads back the same");
    }

    const auto outcome = handoff::decode_outcome(bytes);
    check(outcome.ok() == (!bytes.empty() && bytes.size() <= handoff::outcome_limit), "an outcome fits");
    if (outcome)
        check(handoff::encode_outcome(outcome.value()) == bytes, "an outcome writes back the same bytes");
    return 0;
}
