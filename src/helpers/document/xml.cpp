#include "helpers/document/xml.hpp"

#include <algorithm>
#include <cstring>

namespace brevora::document {
namespace {

// No network, no substitution of entities, no loading of external subsets, no messages on the standard error.
constexpr int reader_options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

std::string_view view_of(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view{};
}

constexpr std::string_view doctype_refusal = "the XML declares a document type, which office documents never do";

// True when the XML's prolog (what comes before its first element) declares a document type. Checked before
// libxml2 sees the text: an entity bomb's declarations and its first references fit in the parser's first chunk.
bool declares_document_type(std::string_view xml) {
    std::size_t at = 0;
    for (;;) {
        at = xml.find('<', at);
        if (at == std::string_view::npos || at + 1 >= xml.size())
            return false;
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("<?")) {
            at = xml.find("?>", at);
        } else if (rest.starts_with("<!--")) {
            at = xml.find("-->", at);
        } else {
            return rest.size() >= 9 && (rest.substr(0, 9) == "<!DOCTYPE" || rest.substr(0, 9) == "<!doctype");
        }
        if (at == std::string_view::npos)
            return false;
    }
}

void ignore_message(void*, const char*, ...) {}

// XML_PARSE_NOERROR quiets the parser, but libxml2 reports a part that does not decode in its declared encoding
// through its generic handler, which writes to the standard error: that is the helper's line of reason.
void quiet_libxml() {
    xmlSetGenericErrorFunc(nullptr, ignore_message);
}

}  // namespace

xml_reader::xml_reader(std::string_view xml) {
    quiet_libxml();
    if (declares_document_type(xml)) {
        m_failure = std::string(doctype_refusal);
        return;
    }
    const int size = static_cast<int>(std::min<std::size_t>(xml.size(), 0x7fffffff));
    m_reader = xmlReaderForMemory(xml.data(), size, nullptr, nullptr, reader_options);
}

xml_reader::xml_reader(std::function<std::string_view()> pull) : m_pull(std::move(pull)) {
    quiet_libxml();
    m_reader = xmlReaderForIO(&xml_reader::read_block, nullptr, this, nullptr, nullptr, reader_options);
}

xml_reader::~xml_reader() {
    if (m_reader != nullptr)
        xmlFreeTextReader(m_reader);
}

int xml_reader::read_block(void* context, char* buffer, int length) {
    auto* self = static_cast<xml_reader*>(context);
    if (self->m_pending.empty()) {
        self->m_pending = self->m_pull();
        // The prolog is at the start of the first block (a block is far longer than any real prolog).
        if (!self->m_started && declares_document_type(self->m_pending)) {
            self->m_failure = std::string(doctype_refusal);
            self->m_pending = {};
            return -1;
        }
        self->m_started = true;
    }
    // An empty block (the end, or an empty part) has no bytes to copy, and may have no address.
    if (self->m_pending.empty())
        return 0;
    const std::size_t size = std::min(self->m_pending.size(), static_cast<std::size_t>(length));
    std::memcpy(buffer, self->m_pending.data(), size);
    self->m_pending.remove_prefix(size);
    return static_cast<int>(size);
}

bool xml_reader::next() {
    if (m_failure)
        return false;
    if (m_reader == nullptr) {
        m_failure = "the XML cannot be read";
        return false;
    }
    const int status = xmlTextReaderRead(m_reader);
    if (status == 0)
        return false;
    if (status < 0) {
        if (m_failure)
            return false;
        const xmlError* last = xmlGetLastError();
        std::string reason = "the XML is not well-formed";
        if (last != nullptr && last->message != nullptr) {
            std::string message = last->message;
            while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
                message.pop_back();
            reason += " (" + message + ")";
        }
        m_failure = std::move(reason);
        return false;
    }
    if (xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_DOCUMENT_TYPE) {
        m_failure = std::string(doctype_refusal);
        return false;
    }
    if (xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_ENTITY_REFERENCE) {
        m_failure = "the XML refers to entities of its own";
        return false;
    }
    return true;
}

bool xml_reader::is_start(std::string_view name) const noexcept {
    return xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_ELEMENT && local_name() == name;
}

bool xml_reader::is_end(std::string_view name) const noexcept {
    return xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_END_ELEMENT && local_name() == name;
}

bool xml_reader::is_empty() const noexcept {
    return xmlTextReaderIsEmptyElement(m_reader) == 1;
}

bool xml_reader::is_text() const noexcept {
    const int type = xmlTextReaderNodeType(m_reader);
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
           type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_CDATA;
}

std::string_view xml_reader::local_name() const noexcept {
    return view_of(xmlTextReaderConstLocalName(m_reader));
}

std::string_view xml_reader::text() const noexcept {
    return view_of(xmlTextReaderConstValue(m_reader));
}

int xml_reader::depth() const noexcept {
    return xmlTextReaderDepth(m_reader);
}

std::optional<std::string> xml_reader::attribute(std::string_view name) const {
    std::optional<std::string> value;
    if (xmlTextReaderMoveToFirstAttribute(m_reader) != 1)
        return value;
    do {
        if (view_of(xmlTextReaderConstLocalName(m_reader)) == name) {
            value = std::string(view_of(xmlTextReaderConstValue(m_reader)));
            break;
        }
    } while (xmlTextReaderMoveToNextAttribute(m_reader) == 1);
    xmlTextReaderMoveToElement(m_reader);
    return value;
}

core::result<bool> each_node(std::string_view xml, std::string_view what,
                             const std::function<void(xml_reader&)>& visit) {
    xml_reader reader(xml);
    while (reader.next())
        visit(reader);
    if (reader.failure())
        return core::error{std::string(what) + ": " + *reader.failure()};
    return true;
}

}  // namespace brevora::document
