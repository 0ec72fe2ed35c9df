#pragma once
// The one place that says how a fallible operation reports failure: a value or an owned English message.
// Kept as a tiny class so it can turn into std::expected<T, std::string> once the compiler offers it.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace brevora::core {

struct error {
    std::string message;
};

template <class T>
class [[nodiscard]] result {
public:
    result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    result(error failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    [[nodiscard]] bool ok() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    [[nodiscard]] T& value() & {
        assert(ok());
        return std::get<0>(m_state);
    }
    [[nodiscard]] const T& value() const& {
        assert(ok());
        return std::get<0>(m_state);
    }
    [[nodiscard]] T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    [[nodiscard]] const std::string& message() const {
        assert(!ok());
        return std::get<1>(m_state).message;
    }
    [[nodiscard]] std::string&& take_message() && {
        assert(!ok());
        return std::move(std::get<1>(m_state).message);
    }

private:
    std::variant<T, error> m_state;
};

}  // namespace brevora::core
