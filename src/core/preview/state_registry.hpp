#pragma once
// Finds the process's shared state objects by their type. Filled once at start-up, then only read.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace brevora::core {

class StateRegistry {
public:
    // Registers value under its type, replacing nothing: a second object of the same type is a programmer error.
    template <class T>
    void manage(std::shared_ptr<T> value);

    // The registered object of type T, or nullptr when none was registered. The registry's own lock is held
    // only for the lookup.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> find() const;

private:
    mutable std::mutex m_lock;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_objects;
};

template <class T>
void StateRegistry::manage(std::shared_ptr<T> value) {
    std::lock_guard guard(m_lock);
    m_objects.emplace(std::type_index(typeid(T)), std::move(value));
}

template <class T>
std::shared_ptr<T> StateRegistry::find() const {
    std::lock_guard guard(m_lock);
    auto found = m_objects.find(std::type_index(typeid(T)));
    return found == m_objects.end() ? nullptr : std::static_pointer_cast<T>(found->second);
}

}  // namespace brevora::core
