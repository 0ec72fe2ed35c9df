#pragma once
// The answer of get_sibling_images and its compact JSON form.

#include <cstdint>
#include <string>
#include <vector>

namespace brevora::core {

struct SiblingImages {
    std::vector<std::string> files;  // image names (last component only), in navigation order
    std::int32_t current_index = 0;  // position of the start-up file in files, 0 when it is absent
    std::string directory;           // the directory that was listed, as text

    bool operator==(const SiblingImages&) const = default;
};

// The record as one compact JSON object with the keys files, current_index, directory in that order.
[[nodiscard]] std::string to_json(const SiblingImages& siblings);

}  // namespace brevora::core
