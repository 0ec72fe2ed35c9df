#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <map>
#include <string>

#include "decoder/decoder.hpp"

namespace brevora::decoder {
namespace {

// The most text that all entity references of one document may stand for together. Real documents declare a few
// short names (namespace URIs, style snippets); a nested "billion laughs" declaration goes far beyond.
constexpr std::size_t max_entity_expansion = 1 << 20;

// Owns a parsed document.
struct document_ref {
    xmlDocPtr doc = nullptr;
    ~document_ref() {
        if (doc != nullptr)
            xmlFreeDoc(doc);
    }
};

// Measures how much text each entity reference would become, without expanding anything.
class expansion_meter {
public:
    explicit expansion_meter(xmlDocPtr doc) : m_doc(doc) {}

    // Text that the entity called name becomes, counting references inside it; saturates above the bound.
    std::size_t entity_size(const xmlChar* name, int depth) {
        const std::string key(reinterpret_cast<const char*>(name));
        if (const auto known = m_sizes.find(key); known != m_sizes.end())
            return known->second;
        xmlEntityPtr entity = xmlGetDocEntity(m_doc, name);
        if (entity == nullptr || entity->content == nullptr || depth > 40)
            return 0;
        std::size_t size = 0;
        const char* text = reinterpret_cast<const char*>(entity->content);
        while (*text != '\0' && size <= max_entity_expansion) {
            const char* semicolon = text[0] == '&' && text[1] != '#' ? std::strchr(text, ';') : nullptr;
            if (semicolon == nullptr) {
                ++size;
                ++text;
                continue;
            }
            const std::string inner(text + 1, semicolon);
            size += entity_size(reinterpret_cast<const xmlChar*>(inner.c_str()), depth + 1);
            text = semicolon + 1;
        }
        m_sizes.emplace(key, size);
        return size;
    }

    // Total text that every entity reference in the tree under node stands for, attributes included.
    std::size_t tree_size(xmlNodePtr node) {
        std::size_t total = 0;
        for (; node != nullptr && total <= max_entity_expansion; node = node->next) {
            if (node->type == XML_ENTITY_REF_NODE) {
                total += entity_size(node->name, 0);
                continue;
            }
            if (node->type == XML_ELEMENT_NODE) {
                for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
                    total += tree_size(attribute->children);
                }
            }
            total += tree_size(node->children);
        }
        return total;
    }

private:
    xmlDocPtr m_doc;
    std::map<std::string, std::size_t> m_sizes;
};

}  // namespace

outcome check_svg(const char* file) {
    // No entity substitution, no external DTD or entity, no network; libxml2's own amplification checks stay on
    // (no XML_PARSE_HUGE). Compressed SVG is unpacked by the parser as it reads.
    constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    document_ref parsed{xmlReadFile(file, nullptr, options)};
    if (parsed.doc == nullptr) {
        const xmlError* failed = xmlGetLastError();
        std::string reason = "not a well-formed SVG document";
        if (failed != nullptr && failed->message != nullptr) {
            std::string detail = failed->message;
            while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' '))
                detail.pop_back();
            reason += " (" + detail + ")";
        }
        return failure{reason};
    }
    xmlNodePtr root = xmlDocGetRootElement(parsed.doc);
    if (root == nullptr || std::strcmp(reinterpret_cast<const char*>(root->name), "svg") != 0) {
        return failure{"not an SVG document: its root element is not svg"};
    }
    expansion_meter meter(parsed.doc);
    if (meter.tree_size(parsed.doc->children) > max_entity_expansion) {
        return failure{"the SVG document's entities expand to more than 1 MiB of text"};
    }

    // What the viewer gets is the document as parsed, written out again: uncompressed, and exactly what was checked.
    xmlChar* text = nullptr;
    int length = 0;
    xmlDocDumpMemoryEnc(parsed.doc, &text, &length, "UTF-8");
    if (text == nullptr)
        return failure{"cannot write the SVG document"};
    core::Picture checked{"image/svg+xml",
                          std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length))};
    xmlFree(text);
    return checked;
}

}  // namespace brevora::decoder
