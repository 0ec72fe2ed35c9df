// OpenDocument: text (.odt), spreadsheets (.ods) and presentations (.odp), all read from the package's content.xml.

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helpers/document/answer.hpp"
#include "helpers/document/document.hpp"
#include "helpers/document/markdown.hpp"
#include "helpers/document/parts.hpp"
#include "helpers/document/readers.hpp"
#include "helpers/document/sheet_dates.hpp"
#include "helpers/document/xml.hpp"

namespace brevora::document {
namespace {

// Turns a document's content.xml into an answer: Markdown for texts and slides, cells for one
// chosen sheet. Texts and slides load the whole part, then walk its nodes once. Each node first
// passes the check for asides, then feeds the style tables, then goes to the paragraph reader, and
// only nodes that reader declines reach the handling of lists, tables, frames and pages. Styles
// are collected on that same pass, so a style affects only text that comes after it. Sheets take a
// separate path that streams the part, ignores styles and tracks row and column positions itself.
constexpr std::string_view content_part = "content.xml";

// Reads a leading run of digits and ignores what follows, so "12abc" gives 12. Missing text, no
// leading digit, a minus sign or a number too large for the type all give the fallback.
std::size_t number_of(const std::optional<std::string>& text, std::size_t fallback) {
    if (!text)
        return fallback;
    std::size_t value = fallback;
    const auto parsed = std::from_chars(text->data(), text->data() + text->size(), value);
    return parsed.ec == std::errc{} ? value : fallback;
}

struct emphasis {
    bool bold = false;
    bool italic = false;
};

// The automatic styles' emphasis, and which list styles count their items.
struct open_styles {
    std::map<std::string, emphasis, std::less<>> text;
    std::map<std::string, bool, std::less<>> ordered_lists;
};

// Called for every node outside an aside. The two strings belong to the caller and carry the last
// style name and list style name seen from one call to the next, because the properties arrive as
// later nodes than the style they describe.
void read_style_node(xml_reader& xml, open_styles& styles, std::string& style, std::string& list_style) {
    if (xml.is_start("style")) {
        style = xml.attribute("name").value_or("");
    } else if (xml.is_start("text-properties") && !style.empty()) {
        // Both flags are set afresh from this node, so a second set of text properties under the
        // same style name replaces the first.
        emphasis& e = styles.text[style];
        const auto weight = xml.attribute("font-weight");
        e.bold = weight && (*weight == "bold" || *weight == "600" || *weight == "700" || *weight == "800");
        e.italic = xml.attribute("font-style").value_or("normal") == "italic";
    } else if (xml.is_start("list-style")) {
        list_style = xml.attribute("name").value_or("");
    } else if ((xml.is_start("list-level-style-number") || xml.is_start("list-level-style-bullet")) &&
               !list_style.empty() && !styles.ordered_lists.contains(list_style)) {
        // The first number or bullet level seen for a list style decides for the whole style; the
        // contains test above keeps deeper levels from changing it.
        styles.ordered_lists[list_style] = xml.local_name() == "list-level-style-number";
    }
}

// What a text document, a slide's frame and a table cell share: paragraphs of spans with their emphasis.
class open_text {
public:
    // Keeps a reference, not a copy: the styles must outlive this object, and entries added after
    // construction are seen by later lookups.
    explicit open_text(const open_styles& styles) : m_styles(styles) {}

    // Reads one node of a paragraph's text; true when the node was one (its text, its spans and spaces, its start
    // and its end). At the end, paragraph() and level() (0 for a paragraph, the heading's level) say what it was.
    bool read(xml_reader& xml) {
        // Reset on every call, so ended() holds only until the next node is read. A caller has to
        // take the paragraph before reading on.
        m_ended = false;
        if (xml.is_text()) {
            // Text outside a paragraph or heading, such as the white space between elements, is
            // declined and left out of the result.
            if (m_in_paragraph)
                m_paragraph.add(xml.text(), bold(), italic());
            return m_in_paragraph;
        }
        if (xml.is_start("p") || xml.is_start("h")) {
            m_paragraph.clear();
            // A heading without a readable outline level counts as level 1; 0 is what marks a
            // plain paragraph for the caller.
            m_level = xml.local_name() == "h" ? static_cast<int>(number_of(xml.attribute("outline-level"), 1)) : 0;
            // Cleared before style_of runs, since that starts from the last entry and would
            // otherwise carry the previous paragraph's emphasis into this one.
            m_spans.clear();
            m_spans.push_back(style_of(xml));
            // An empty element is expected to bring no end node, so it starts and ends here in one
            // step and is reported as a finished, empty paragraph.
            m_in_paragraph = !xml.is_empty();
            m_ended = xml.is_empty();
            return true;
        }
        if (!m_in_paragraph)
            return false;
        if (xml.is_end("p") || xml.is_end("h")) {
            m_in_paragraph = false;
            m_ended = true;
        } else if (xml.is_start("span")) {
            // An empty span holds no text and has no end node to pop it; pushing it would leave
            // its emphasis on the rest of the paragraph.
            if (!xml.is_empty())
                m_spans.push_back(style_of(xml));
        } else if (xml.is_end("span")) {
            // The bottom entry is the paragraph's own style and has to stay until the next
            // paragraph starts.
            if (m_spans.size() > 1)
                m_spans.pop_back();
        } else if (xml.is_start("s")) {
            // The count defaults to 1 and is capped at 64, so a count of 5000 in the file adds 64
            // spaces rather than a huge string.
            m_paragraph.add(std::string(std::min<std::size_t>(number_of(xml.attribute("c"), 1), 64), ' '), bold(),
                            italic());
        } else if (xml.is_start("tab")) {
            m_paragraph.add(" ", bold(), italic());
        } else if (xml.is_start("line-break")) {
            m_paragraph.line_break();
        } else {
            // Other nodes are declined even inside a paragraph, which is how an image or a frame
            // placed within one still reaches the caller.
            return false;
        }
        return true;
    }

    // True when the node just read ended a paragraph or heading.
    [[nodiscard]] bool ended() const noexcept { return m_ended; }
    [[nodiscard]] const paragraph_text& paragraph() const noexcept { return m_paragraph; }
    [[nodiscard]] int level() const noexcept { return m_level; }

private:
    // Works out the full emphasis for a new paragraph or span: what surrounds it plus what its own
    // style adds. A style can switch emphasis on but not off, so an italic span in a bold
    // paragraph is both. An unknown or missing style name leaves the surrounding emphasis as it
    // is.
    emphasis style_of(const xml_reader& xml) const {
        emphasis inherited = m_spans.empty() ? emphasis{} : m_spans.back();
        const auto found = m_styles.text.find(xml.attribute("style-name").value_or(""));
        if (found != m_styles.text.end()) {
            inherited.bold = inherited.bold || found->second.bold;
            inherited.italic = inherited.italic || found->second.italic;
        }
        return inherited;
    }
    bool bold() const noexcept { return !m_spans.empty() && m_spans.back().bold; }
    bool italic() const noexcept { return !m_spans.empty() && m_spans.back().italic; }

    const open_styles& m_styles;
    paragraph_text m_paragraph;
    // The emphasis in force at each open level, already combined with the levels below it, so the
    // last entry alone decides how text is added.
    std::vector<emphasis> m_spans;
    bool m_in_paragraph = false;
    bool m_ended = false;
    int m_level = 0;
};

// One table being read: its rows so far, and the paragraphs of the cell now open, which are joined
// into a row entry when that cell ends.
struct table_builder {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> cell;
};

// Puts a cell's paragraphs on one line, since a Markdown table row can't span several: "a" and "b"
// become "a<br>b".
std::string joined_cell(const std::vector<std::string>& paragraphs) {
    std::string out;
    for (const std::string& text : paragraphs)
        out += (out.empty() ? "" : "<br>") + text;
    return out;
}

void add_picture(markdown_writer& out, const std::optional<std::string>& href, std::string_view description) {
    // Only pictures inside the package: a link to anywhere else is not followed.
    if (!href)
        return;
    const std::string part = resolve_target("", *href);
    // An href with a leading slash, or one that resolves to no part name, is dropped without an
    // error and the rest of the document goes on.
    if (part.empty() || href->starts_with('/'))
        return;
    // The file name stands in when there is no description: "Pictures/a.png" gives "a.png". With
    // no slash, rfind returns npos, and adding 1 wraps to 0, so the whole name is kept.
    const std::string name = part.substr(part.rfind('/') + 1);
    out.picture(std::string(picture_address_prefix) + part, description.empty() ? name : description);
}

result<part_map> read_content(int fd) {
    auto parts = read_parts(fd, [](std::string_view name) { return name == content_part; });
    if (!parts)
        return parts;
    // Checked here so that the callers can use at() on the map without it throwing.
    if (!parts->contains(content_part))
        return error{"the document has no content part (content.xml)"};
    return parts;
}

// Elements whose text is not the document's own: comments, tracked changes, speaker notes.
bool is_aside(const xml_reader& xml) {
    const std::string_view name = xml.local_name();
    return name == "annotation" || name == "tracked-changes" || name == "notes" || name == "note-citation";
}

}  // namespace

core::result<std::string> read_open_text(int fd) {
    auto parts = read_content(fd);
    if (!parts)
        return core::error{parts.message()};
    return open_text_answer(parts->at(std::string(content_part)));
}

core::result<std::string> open_text_answer(std::string_view content) {
    open_styles styles;
    std::string style;
    std::string list_style;
    markdown_writer out;
    open_text text(styles);
    // A stack, because a cell can hold another table. The last entry is the innermost open table
    // and the one that rows, cells and paragraphs go to.
    std::vector<table_builder> tables;
    std::vector<bool> lists;  // each open list: whether it counts its items
    std::string description;
    // The depth at which a skipped element began, or -1 when nothing is being skipped.
    int aside_depth = -1;
    auto read = each_node(content, "the document's text", [&](xml_reader& xml) {
        // Once the writer reports that it was cut, the remaining nodes are passed over without any
        // work.
        if (out.cut())
            return;
        if (aside_depth >= 0) {
            // Skipping stops at the first end node no deeper than the aside's start. End nodes of
            // elements nested inside it lie deeper and don't stop it.
            if (xml.depth() <= aside_depth && !xml.is_text() && !xml.is_start(xml.local_name()))
                aside_depth = -1;
            return;
        }
        // Testing a node against its own local name asks whether it is a start node of any kind.
        // An empty aside is not entered, as no end node would follow to leave it.
        if (xml.is_start(xml.local_name()) && is_aside(xml) && !xml.is_empty()) {
            aside_depth = xml.depth();
            return;
        }
        read_style_node(xml, styles, style, list_style);
        if (text.read(xml)) {
            if (!text.ended())
                return;
            const paragraph_text& paragraph = text.paragraph();
            // An open table comes before headings and lists: a heading or list item inside a cell
            // becomes plain cell text, as the cell must stay on one line.
            if (!tables.empty()) {
                if (!paragraph.empty())
                    tables.back().cell.push_back(paragraph.markdown());
            } else if (text.level() > 0) {
                out.heading(text.level(), paragraph);
            } else if (!lists.empty() && !paragraph.empty()) {
                // List levels count from 0, so an item with two lists open is written at level 1.
                out.list_item(static_cast<int>(lists.size()) - 1, lists.back(), paragraph);
            } else {
                out.paragraph(paragraph);
            }
            return;
        }
        if (xml.is_start("list")) {
            const auto found = styles.ordered_lists.find(xml.attribute("style-name").value_or(""));
            // A list with a known style uses it. One without takes the setting of the list around
            // it, and an outermost one is bulleted.
            lists.push_back(found != styles.ordered_lists.end() ? found->second : !lists.empty() && lists.back());
        } else if (xml.is_end("list") && !lists.empty()) {
            lists.pop_back();
        } else if (xml.is_start("frame")) {
            // Kept for the image node that follows inside the frame, where it becomes the
            // picture's description.
            description = xml.attribute("name").value_or("");
        } else if (xml.is_start("image")) {
            add_picture(out, xml.attribute("href"), description);
        } else if (xml.is_start("table")) {
            tables.emplace_back();
        } else if (xml.is_start("table-row") && !tables.empty()) {
            tables.back().rows.emplace_back();
        } else if ((xml.is_start("table-cell") || xml.is_start("covered-table-cell")) && !tables.empty()) {
            tables.back().cell.clear();
            // An empty cell gets no end node, so its blank entry is added here; without it the
            // later cells of the row would move one column to the left.
            if (xml.is_empty() && !tables.back().rows.empty())
                tables.back().rows.back().emplace_back();
        } else if ((xml.is_end("table-cell") || xml.is_end("covered-table-cell")) && !tables.empty() &&
                   !tables.back().rows.empty()) {
            tables.back().rows.back().push_back(joined_cell(tables.back().cell));
        } else if (xml.is_end("table") && !tables.empty()) {
            // Taken off the stack before it is written, so that back() below is the table around
            // it.
            table_builder done = std::move(tables.back());
            tables.pop_back();
            if (tables.empty()) {
                out.table(done.rows);
            } else {
                // A nested table is flattened into the cell that holds it, one paragraph for each
                // row. Rows of a, b and c, d end up in the outer cell as "a<br>b<br>c<br>d".
                for (const auto& row : done.rows)
                    tables.back().cell.push_back(joined_cell(row));
            }
        }
    });
    if (!read)
        return core::error{read.message()};
    return markdown_answer("text", 0, out);
}

core::result<std::string> read_open_sheet(int fd, std::size_t sheet) {
    auto stream = part_stream::open(fd, content_part);
    if (!stream)
        return core::error{stream.message()};
    // The reader pulls chunks through a reference to the stream, so the stream has to stay alive
    // until parsing is done.
    xml_reader xml([&stream] { return stream->next(); });
    auto answer = open_sheet_answer(xml, sheet);
    // Looked at after parsing and ahead of the answer, so a stream that failed part way is
    // reported as such and not hidden by a result built from what had arrived.
    if (!stream->failure().empty())
        return core::error{stream->failure()};
    return answer;
}

// Collects the cells of one sheet, counted from 0, while still walking all the others, because the
// answer needs every sheet's name. Row and column advance by the repeat counts, so a cell's
// position is the sum of all the repeats before it.
core::result<std::string> open_sheet_answer(xml_reader& xml, std::size_t sheet) {
    std::vector<std::string> names;
    sheet_cells cells;
    bool in_sheet = false;
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t row_repeat = 1;
    std::size_t cell_repeat = 1;
    std::string value;
    bool value_first = false;  // the value rather than the cell's text
    std::string cell_text;
    bool in_text = false;
    std::size_t paragraphs = 0;
    bool row_filled = false;
    std::vector<std::pair<std::size_t, std::string>> row_cells;  // the row's cells, for its repeats
    while (xml.next()) {
        if (xml.is_text()) {
            if (in_sheet && in_text)
                cell_text += xml.text();
            continue;
        }
        if (xml.is_start("table")) {
            // A sheet without a name is called by its place, counted from 1: the second one
            // becomes "Sheet 2".
            names.push_back(xml.attribute("name").value_or("Sheet " + std::to_string(names.size() + 1)));
            // The name was just added, so sheet 1 matches when the list holds two names.
            in_sheet = names.size() == sheet + 1;
            row = 0;
        } else if (xml.is_end("table")) {
            in_sheet = false;
        } else if (!in_sheet || cells.full()) {
            // A full grid stops the work on cells but not the walk, so later sheets still get
            // their names into the list.
            continue;
        } else if (xml.is_start("table-row")) {
            // A repeat of 0 is raised to 1, as every row element takes up at least one row.
            row_repeat = std::max<std::size_t>(number_of(xml.attribute("number-rows-repeated"), 1), 1);
            column = 0;
            row_filled = false;
            row_cells.clear();
            if (xml.is_empty())
                row += row_repeat;
        } else if (xml.is_end("table-row")) {
            // A repeated row with cells is shown as often as it repeats, within the limits; an empty one only
            // counts, however often it repeats (a sheet's unused rows are one such row).
            if (row_filled) {
                // Starts at 1 because the row itself was stored as its cells ended. With row at 4
                // and a repeat of 3, the copies go to rows 5 and 6, and row then moves on to 7.
                for (std::size_t copy = 1; copy < row_repeat && !cells.full(); ++copy) {
                    for (const auto& [at, cell] : row_cells)
                        (void)cells.set(row + copy, at, cell);
                }
            }
            row += row_repeat;
            // Only rows with content are reported, so a long empty stretch at the end of a sheet
            // doesn't count towards its size.
            if (row_filled)
                cells.saw_rows(row);
        } else if (xml.is_start("table-cell") || xml.is_start("covered-table-cell")) {
            cell_repeat = std::max<std::size_t>(number_of(xml.attribute("number-columns-repeated"), 1), 1);
            // A date or a time shows as ISO text, whatever the text the cell's style wrote for it.
            const std::string value_type = xml.attribute("value-type").value_or("");
            if (value_type == "date")
                value = open_date_text(xml.attribute("date-value").value_or(""));
            else if (value_type == "time")
                value = open_time_text(xml.attribute("time-value").value_or("")).value_or("");
            else
                value = value_type == "string" ? std::string() : xml.attribute("value").value_or("");
            // A date or time that gave no ISO text leaves this false, and the cell falls back to
            // its written text.
            value_first = (value_type == "date" || value_type == "time") && !value.empty();
            cell_text.clear();
            paragraphs = 0;
            if (xml.is_empty())
                column += cell_repeat;
        } else if (xml.is_start("p")) {
            // Paragraphs of one cell are separated by a line break, with none before the first.
            if (paragraphs++ > 0)
                cell_text += '\n';
            in_text = !xml.is_empty();
        } else if (xml.is_end("p")) {
            in_text = false;
        } else if (xml.is_start("s")) {
            if (in_text)
                cell_text += ' ';
        } else if (xml.is_end("table-cell") || xml.is_end("covered-table-cell")) {
            // The written text wins over the stored value except for dates and times: a cell with
            // value 0.5 and text "50%" shows "50%", and the same cell without text shows "0.5".
            const std::string& text = cell_text.empty() || value_first ? value : cell_text;
            // A cell with nothing to show is not stored but still moves the column: at column 2
            // with a repeat of 1000, the next cell is at 1002.
            if (!text.empty()) {
                row_filled = true;
                for (std::size_t copy = 0; copy < cell_repeat && !cells.full(); ++copy) {
                    (void)cells.set(row, column + copy, text);
                    row_cells.emplace_back(column + copy, text);
                }
            }
            column += cell_repeat;
        }
    }
    // A parse failure is reported before the checks on names, since a document that broke off
    // early may simply not have reached the sheet asked for.
    if (xml.failure())
        return core::error{"the sheet: " + *xml.failure()};
    if (names.empty())
        return core::error{"the spreadsheet has no sheets"};
    if (sheet >= names.size())
        return core::error{"the spreadsheet has no sheet " + std::to_string(sheet + 1)};
    return cells.answer(names, sheet);
}

core::result<std::string> read_open_slides(int fd) {
    auto parts = read_content(fd);
    if (!parts)
        return core::error{parts.message()};
    return open_slides_answer(parts->at(std::string(content_part)));
}

core::result<std::string> open_slides_answer(std::string_view content) {
    open_styles styles;
    std::string style;
    std::string list_style;
    markdown_writer out;
    open_text text(styles);
    // Holds the current slide's content apart from the output, because the heading has to be
    // written first and the title may come after other frames.
    markdown_writer body;
    paragraph_text title;
    std::string page_name;
    std::string frame_class;
    std::size_t lists = 0;
    std::size_t shown = 0;
    int aside_depth = -1;
    // Runs at each page's end: numbers the slide, writes its heading and then its body, and resets
    // both for the next. The heading uses the title, else the page's name, else the number, so a
    // third slide with neither becomes "3. Slide 3".
    const auto end_slide = [&] {
        ++shown;
        paragraph_text heading;
        const std::string name = !title.empty()      ? title.plain()
                                 : page_name.empty() ? "Slide " + std::to_string(shown)
                                                     : page_name;
        heading.add(std::to_string(shown) + ". " + name, false, false);
        if (shown > 1)
            out.rule();
        out.heading(2, heading);
        out.block(body.take());
        // A fresh writer, so nothing of this slide carries over into the next.
        body = markdown_writer{};
        title.clear();
    };
    auto read = each_node(content, "the presentation", [&](xml_reader& xml) {
        if (aside_depth >= 0) {
            if (xml.depth() <= aside_depth && !xml.is_text() && !xml.is_start(xml.local_name()))
                aside_depth = -1;
            return;
        }
        if (xml.is_start(xml.local_name()) && is_aside(xml) && !xml.is_empty()) {
            aside_depth = xml.depth();
            return;
        }
        read_style_node(xml, styles, style, list_style);
        if (text.read(xml)) {
            if (!text.ended())
                return;
            const paragraph_text& paragraph = text.paragraph();
            // Every paragraph in a title frame goes to the heading and not to the body; several
            // are joined with a space, since a heading is one line.
            if (frame_class == "title") {
                if (!title.empty())
                    title.add(" ", false, false);
                title.add(paragraph.plain(), false, false);
            } else if (lists > 0 && !paragraph.empty()) {
                body.list_item(static_cast<int>(lists) - 1, false, paragraph);
            } else {
                body.paragraph(paragraph);
            }
            return;
        }
        if (xml.is_start("page")) {
            page_name = xml.attribute("name").value_or("");
        } else if (xml.is_end("page")) {
            end_slide();
        } else if (xml.is_start("frame")) {
            frame_class = xml.attribute("class").value_or("");
        } else if (xml.is_end("frame")) {
            // Without this, paragraphs outside any frame would still be taken for title text after
            // a title frame.
            frame_class.clear();
        } else if (xml.is_start("list")) {
            ++lists;
        } else if (xml.is_end("list") && lists > 0) {
            --lists;
        } else if (xml.is_start("image")) {
            // No description is passed, so pictures on slides are labelled with their file name.
            add_picture(body, xml.attribute("href"), "");
        }
    });
    if (!read)
        return core::error{read.message()};
    if (shown == 0)
        return core::error{"the presentation has no slides"};
    return markdown_answer("slides", shown, out);
}

}  // namespace brevora::document
