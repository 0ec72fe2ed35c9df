#pragma once
// The order in which a folder's entries stand: the order the arrow keys step through images in, the order a folder's
// listing and an archive's tree show their entries in. One definition, so that all three agree.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text_case.hpp"
#include "core/text/utf8_decode.hpp"

namespace brevora::core {

// The key a name sorts by: its full Unicode lower-case form, compared bytewise (code-point order, a prefix first).
// A name that is not valid UTF-8 keys by its bytes as they are.
[[nodiscard]] inline std::string name_order_key(std::string_view name) {
    return is_valid_utf8(name) ? to_lower_unicode(name) : std::string(name);
}

// Sorts items stably into name order: first by group_of(item) (a small number, lower first: folders before files),
// then by name_order_key(name_of(item)). Items whose keys are equal keep their order. Each key is formed once.
template <class T, class NameOf, class GroupOf>
void sort_in_name_order(std::vector<T>& items, NameOf name_of, GroupOf group_of) {
    struct keyed {
        int group;
        std::string key;
        std::size_t index;
    };
    std::vector<keyed> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        keys.push_back({static_cast<int>(group_of(items[i])), name_order_key(name_of(items[i])), i});
    std::stable_sort(keys.begin(), keys.end(), [](const keyed& a, const keyed& b) {
        return a.group != b.group ? a.group < b.group : a.key < b.key;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const keyed& k : keys)
        sorted.push_back(std::move(items[k.index]));
    items = std::move(sorted);
}

template <class T, class NameOf>
void sort_in_name_order(std::vector<T>& items, NameOf name_of) {
    sort_in_name_order(items, name_of, [](const T&) { return 0; });
}

}  // namespace brevora::core
