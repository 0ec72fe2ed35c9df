#pragma once
// A document part's XML read node by node with libxml2's reader, never reaching out: no network, no external
// entities, no entity substitution, and a part that declares a document type (which office formats never do, and
// which is how an entity bomb begins) is refused before anything of it is expanded.

#include <libxml/xmlreader.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace brevora::document {

class xml_reader {
public:
    // Reads XML held in memory, which must outlive the reader.
    explicit xml_reader(std::string_view xml);
    // Reads XML that pull passes on in blocks; pull returns an empty block at the end.
    explicit xml_reader(std::function<std::string_view()> pull);
    xml_reader(const xml_reader&) = delete;
    xml_reader& operator=(const xml_reader&) = delete;
    ~xml_reader();

    // Steps to the next node; false at the end, or on a failure that failure() then names.
    [[nodiscard]] bool next();
    [[nodiscard]] const std::optional<std::string>& failure() const noexcept { return m_failure; }

    [[nodiscard]] bool is_start(std::string_view local_name) const noexcept;
    [[nodiscard]] bool is_end(std::string_view local_name) const noexcept;
    // A start tag that is also its own end (<a/>): no end node follows it.
    [[nodiscard]] bool is_empty() const noexcept;
    [[nodiscard]] bool is_text() const noexcept;
    [[nodiscard]] std::string_view local_name() const noexcept;
    [[nodiscard]] std::string_view text() const noexcept;
    [[nodiscard]] int depth() const noexcept;
    // The value of the current element's attribute whose local name is name (whatever its prefix).
    [[nodiscard]] std::optional<std::string> attribute(std::string_view name) const;

private:
    static int read_block(void* context, char* buffer, int length);

    xmlTextReaderPtr m_reader = nullptr;
    std::function<std::string_view()> m_pull;
    std::string_view m_pending;
    bool m_started = false;
    std::optional<std::string> m_failure;
};

// Reads a whole part with visit(reader) called at each node; fails with the reader's failure, prefixed by what.
[[nodiscard]] core::result<bool> each_node(std::string_view xml, std::string_view what,
                                           const std::function<void(xml_reader&)>& visit);

}  // namespace brevora::document
