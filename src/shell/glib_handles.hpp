#pragma once
// Owning handles for what GLib hands out: g_free'd memory, GObject references, GError and GBytes.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace brevora::shell {

struct GFreeDeleter {
    void operator()(void* memory) const noexcept { g_free(memory); }
};

struct GObjectDeleter {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};

struct GErrorDeleter {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};

struct GBytesDeleter {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};

// One reference to a GObject, dropped when the handle goes.
template <class T>
using gobject_ptr = std::unique_ptr<T, GObjectDeleter>;

using gchar_ptr = std::unique_ptr<gchar, GFreeDeleter>;
using gerror_ptr = std::unique_ptr<GError, GErrorDeleter>;
using gbytes_ptr = std::unique_ptr<GBytes, GBytesDeleter>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <class T>
[[nodiscard]] gobject_ptr<T> adopt(T* object) noexcept {
    return gobject_ptr<T>(object);
}

// Adds a reference of our own to an object we were only lent ("transfer none").
template <class T>
[[nodiscard]] gobject_ptr<T> retain(T* object) noexcept {
    return gobject_ptr<T>(static_cast<T*>(g_object_ref(object)));
}

// Receives a GError through a GError** out parameter and frees it when it goes out of scope.
class GErrorSlot {
public:
    GErrorSlot() = default;
    GErrorSlot(const GErrorSlot&) = delete;
    GErrorSlot& operator=(const GErrorSlot&) = delete;
    ~GErrorSlot() {
        if (m_error != nullptr) {
            g_error_free(m_error);
        }
    }

    [[nodiscard]] GError** out() noexcept { return &m_error; }
    [[nodiscard]] explicit operator bool() const noexcept { return m_error != nullptr; }
    [[nodiscard]] gerror_ptr take() noexcept { return gerror_ptr(std::exchange(m_error, nullptr)); }

private:
    GError* m_error = nullptr;
};

}  // namespace brevora::shell
