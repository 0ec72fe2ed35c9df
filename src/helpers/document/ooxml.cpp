// Office Open XML: word-processing text (.docx), spreadsheets (.xlsx) and presentations (.pptx), each read from the
// parts that hold what is shown, with their relationships resolved inside the document only.

#include <algorithm>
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

using id_map = std::map<std::string, std::string, std::less<>>;

// A source at the package's root has no slash, so its folder is empty and "book.xml" gives
// "_rels/book.xml.rels". The result is looked up as a key of the part_map, so the name filters of
// the readers have to let these parts through.
std::string relationships_part(std::string_view source) {
    const auto slash = source.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view{} : source.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? source : source.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

// Id to the full name of the target part; links to anything outside the document are left out.
id_map relationships(const part_map& parts, std::string_view source) {
    id_map targets;
    const auto found = parts.find(relationships_part(source));
    // An empty map is a normal result: the text can still be read without relationships, and only
    // what needs a target is missing.
    if (found == parts.end())
        return targets;
    (void)each_node(found->second, "relationships", [&](xml_reader& xml) {
        if (!xml.is_start("Relationship") || xml.attribute("TargetMode") == std::optional<std::string>("External"))
            return;
        const auto id = xml.attribute("Id");
        const auto target = xml.attribute("Target");
        if (id && target) {
            std::string resolved = resolve_target(source, *target);
            if (!resolved.empty())
                targets[*id] = std::move(resolved);
        }
    });
    return targets;
}

// The element's presence alone turns a property on, so a missing value counts as true, and only
// "0", "false" and "off" turn it off.
bool on_value(const std::optional<std::string>& value) {
    return !value || (*value != "0" && *value != "false" && *value != "off");
}

// Reads the digits at the start and ignores what follows, so "12.xml" gives 12. Text that is
// empty, has no leading digits or overflows std::size_t gives fallback; a caller that must tell
// these from a real 0 passes a fallback outside its valid range.
std::size_t number_of(std::string_view text, std::size_t fallback = 0) {
    std::size_t value = fallback;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    return parsed.ec == std::errc{} ? value : fallback;
}

// A picture named by a relationship: its place in the Markdown.
void add_picture(markdown_writer& out, const id_map& targets, const std::optional<std::string>& id,
                 std::string_view description) {
    if (!id)
        return;
    const auto target = targets.find(*id);
    if (target == targets.end())
        return;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is used.
    const std::string name = target->second.substr(target->second.rfind('/') + 1);
    out.picture(std::string(picture_address_prefix) + target->second, description.empty() ? name : description);
}

// Tables of text documents and slides: rows of cells, each cell its paragraphs' Markdown.
struct table_builder {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> cell;
};

// A Markdown table row is a single line, so paragraphs are joined by an HTML break and not by a
// line end. Empty paragraphs at the start add no break.
std::string joined_cell(const std::vector<std::string>& paragraphs) {
    std::string out;
    for (const std::string& text : paragraphs) {
        if (!out.empty())
            out += "<br>";
        out += text;
    }
    return out;
}

struct word_styles {
    std::map<std::string, int, std::less<>> heading_levels;  // style id to heading level
};

// Walks the style definitions, with style holding the id of the one being read, so that name and
// outlineLvl are credited to it. The name decides first ("Title" gives 1, "heading 3" gives 3);
// the outline level only fills in where the name gave none, whichever of the two comes first in
// the XML.
word_styles read_word_styles(const part_map& parts) {
    word_styles styles;
    const auto found = parts.find("word/styles.xml");
    if (found == parts.end())
        return styles;
    std::string style;
    (void)each_node(found->second, "styles", [&](xml_reader& xml) {
        if (xml.is_start("style")) {
            style = xml.attribute("styleId").value_or("");
        } else if (xml.is_start("name") && !style.empty()) {
            std::string name = xml.attribute("val").value_or("");
            std::ranges::transform(name, name.begin(),
                                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name == "title")
                styles.heading_levels[style] = 1;
            else if (name.starts_with("heading ") && name.size() == 9 && name[8] >= '1' && name[8] <= '9')
                styles.heading_levels[style] = name[8] - '0';
        } else if (xml.is_start("outlineLvl") && !style.empty() && !styles.heading_levels.contains(style)) {
            // Outline levels count from 0, so 2 becomes heading 3. The fallback of 9 makes an
            // unreadable value fail the test below, where 0 would have made it a heading 1.
            const std::size_t level = number_of(xml.attribute("val").value_or(""), 9);
            if (level < 6)
                styles.heading_levels[style] = static_cast<int>(level) + 1;
        }
    });
    return styles;
}

// Whether each list (numId) at each level counts its items.
using numbering_map = std::map<std::pair<std::string, std::size_t>, bool>;

// A paragraph names a num, the num names an abstractNum, and the abstractNum holds the format of
// each level. Both links are collected first and joined after the walk. For example, abstractNum
// "0" with level 1 as "decimal" and a num "3" that points to "0" give {"3", 1} as true.
numbering_map read_word_numbering(const part_map& parts) {
    numbering_map ordered;
    const auto found = parts.find("word/numbering.xml");
    if (found == parts.end())
        return ordered;
    std::map<std::pair<std::string, std::size_t>, bool> abstract_levels;
    std::map<std::string, std::string> num_to_abstract;
    std::string abstract;
    std::string num;
    std::size_t level = 0;
    (void)each_node(found->second, "numbering", [&](xml_reader& xml) {
        if (xml.is_start("abstractNum")) {
            abstract = xml.attribute("abstractNumId").value_or("");
            // Only one of abstract and num is set at a time: numFmt counts only after an
            // abstractNum, and abstractNumId only after a num. A level overridden inside a num is
            // thereby ignored.
            num.clear();
        } else if (xml.is_start("lvl")) {
            level = number_of(xml.attribute("ilvl").value_or(""));
        } else if (xml.is_start("numFmt") && !abstract.empty()) {
            const std::string format = xml.attribute("val").value_or("bullet");
            abstract_levels[{abstract, level}] = format != "bullet" && format != "none";
        } else if (xml.is_start("num")) {
            num = xml.attribute("numId").value_or("");
            abstract.clear();
        } else if (xml.is_start("abstractNumId") && !num.empty()) {
            num_to_abstract[num] = xml.attribute("val").value_or("");
        }
    });
    for (const auto& [key, is_ordered] : abstract_levels) {
        for (const auto& [num_id, abstract_id] : num_to_abstract) {
            if (abstract_id == key.first)
                ordered[{num_id, key.second}] = is_ordered;
        }
    }
    return ordered;
}

}  // namespace

// Loads just the parts that word_text_answer looks up, so a part newly needed there must be let
// through here too. Only word/document.xml is required; the others may be absent.
core::result<std::string> read_word_text(int fd) {
    auto parts = read_parts(fd, [](std::string_view name) {
        return name == "word/document.xml" || name == "word/styles.xml" || name == "word/numbering.xml" ||
               name == "word/_rels/document.xml.rels";
    });
    if (!parts)
        return core::error{parts.message()};
    return word_text_answer(parts.value());
}

// One pass over the body drives a state machine: the start of p resets the paragraph, its
// properties set style and list, its runs add text, and the end of p decides where it goes. An
// open table takes it first, then a heading style, then a list, and otherwise it is a plain
// paragraph. Styles, numbering and relationships are read beforehand because that decision and the
// pictures need them.
core::result<std::string> word_text_answer(const part_map& parts) {
    const auto body = parts.find("word/document.xml");
    if (body == parts.end())
        return core::error{"the document has no text part (word/document.xml)"};
    const id_map targets = relationships(parts, "word/document.xml");
    const word_styles styles = read_word_styles(parts);
    const numbering_map numbering = read_word_numbering(parts);

    markdown_writer out;
    paragraph_text paragraph;
    // A stack, since tables can nest: the last entry is the innermost open table, and when it is
    // empty, paragraphs go straight to out.
    std::vector<table_builder> tables;
    std::vector<std::pair<std::optional<std::string>, std::string>> pictures;
    std::string style;
    std::string list;
    std::size_t list_level = 0;
    std::string description;
    bool in_run = false;
    bool in_text = false;
    bool in_run_properties = false;
    bool bold = false;
    bool italic = false;

    auto read = each_node(body->second, "the document's text", [&](xml_reader& xml) {
        // Once the output is cut it takes nothing more, so each later node is passed over.
        if (out.cut())
            return;
        if (xml.is_text()) {
            // Only text inside t counts, which leaves out white space between elements and the
            // field codes in instrText.
            if (in_text)
                paragraph.add(xml.text(), bold, italic);
            return;
        }
        const std::string_view name = xml.local_name();
        if (xml.is_start(name) && name == "p") {
            paragraph.clear();
            style.clear();
            list.clear();
            list_level = 0;
            pictures.clear();
        } else if (xml.is_start("pStyle")) {
            style = xml.attribute("val").value_or("");
        } else if (xml.is_start("numId")) {
            list = xml.attribute("val").value_or("");
        } else if (xml.is_start("ilvl")) {
            list_level = number_of(xml.attribute("val").value_or(""));
        } else if (xml.is_start("r")) {
            // The flag is raised only for an element with content, since an empty one brings no
            // end that would lower it again. The same holds for rPr and t below.
            in_run = !xml.is_empty();
            // Emphasis belongs to a single run, so each run starts plain and only its own rPr can
            // change that.
            bold = italic = false;
        } else if (xml.is_end("r")) {
            in_run = false;
        } else if (xml.is_start("rPr")) {
            // A paragraph's properties can hold an rPr as well, for the paragraph mark. No run is
            // open there, so its b and i are not taken for the text's.
            in_run_properties = in_run && !xml.is_empty();
        } else if (xml.is_end("rPr")) {
            in_run_properties = false;
        } else if (in_run_properties && xml.is_start("b")) {
            bold = on_value(xml.attribute("val"));
        } else if (in_run_properties && xml.is_start("i")) {
            italic = on_value(xml.attribute("val"));
        } else if (xml.is_start("t")) {
            in_text = in_run && !xml.is_empty();
        } else if (xml.is_end("t")) {
            in_text = false;
        } else if (in_run && xml.is_start("tab")) {
            paragraph.add(" ", bold, italic);
        } else if (in_run && (xml.is_start("br") || xml.is_start("cr"))) {
            paragraph.line_break();
        } else if (xml.is_start("docPr")) {
            description = xml.attribute("descr").value_or("");
        } else if (xml.is_start("blip")) {
            pictures.emplace_back(xml.attribute("embed"), description);
        } else if (xml.is_start("imagedata")) {
            pictures.emplace_back(xml.attribute("id"), description);
        } else if (xml.is_start("tbl")) {
            tables.emplace_back();
        } else if (xml.is_start("tr") && !tables.empty()) {
            tables.back().rows.emplace_back();
        } else if (xml.is_start("tc") && !tables.empty()) {
            tables.back().cell.clear();
        } else if (xml.is_end("tc") && !tables.empty() && !tables.back().rows.empty()) {
            tables.back().rows.back().push_back(joined_cell(tables.back().cell));
        } else if (xml.is_end("tbl") && !tables.empty()) {
            table_builder done = std::move(tables.back());
            tables.pop_back();
            if (tables.empty()) {
                out.table(done.rows);
            } else {
                // A table inside a cell: its text, row by row, in the outer cell.
                for (const auto& row : done.rows)
                    tables.back().cell.push_back(joined_cell(row));
            }
        } else if (xml.is_end("p")) {
            if (!tables.empty()) {
                // Cell text has to fit on one table line, so the paragraph is kept as plain
                // Markdown text and the return skips the heading and list forms, which need lines
                // of their own.
                if (!paragraph.empty())
                    tables.back().cell.push_back(paragraph.markdown());
                return;
            }
            const auto heading = styles.heading_levels.find(style);
            if (heading != styles.heading_levels.end()) {
                out.heading(heading->second, paragraph);
            } else if (!list.empty() && list != "0") {
                // A list or level that the numbering does not define is written with bullets. The
                // numId "0" stands for no list and does not get here.
                const auto ordered = numbering.find({list, list_level});
                out.list_item(static_cast<int>(list_level), ordered != numbering.end() && ordered->second, paragraph);
            } else {
                out.paragraph(paragraph);
            }
            // Each picture is a block of its own, so it follows the paragraph's text. This also
            // covers a paragraph that holds nothing but a picture, for which out.paragraph writes
            // nothing.
            for (const auto& [id, text] : pictures)
                add_picture(out, targets, id, text);
            pictures.clear();
        }
    });
    if (!read)
        return core::error{read.message()};
    return markdown_answer("text", 0, out);
}

namespace {

// The column of a cell reference such as "BC12", from 0; nothing for a reference without letters.
std::optional<std::size_t> column_of(std::string_view reference) {
    // The letters are digits from 1 to 26 of a number in base 26: for "BC12", B gives 2, C gives 2
    // * 26 + 3 = 55, and the result is 54.
    std::size_t column = 0;
    std::size_t letters = 0;
    for (const char c : reference) {
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
        // Three letters cover the format's last column, XFD. A fourth is refused, which also keeps
        // column from overflowing.
        if (++letters > 3)
            return std::nullopt;
    }
    if (letters == 0)
        return std::nullopt;
    return column - 1;
}

// The last row of a dimension such as "A1:C1048576".
std::size_t last_row_of(std::string_view dimension) {
    const auto colon = dimension.rfind(':');
    std::string_view last = colon == std::string_view::npos ? dimension : dimension.substr(colon + 1);
    // "C1048576" loses its letter and gives 1048576, which is also the number of rows, as the
    // format counts them from 1. A reference without digits gives 0, which leaves the total in
    // saw_rows as it was.
    while (!last.empty() && last.front() >= 'A' && last.front() <= 'Z')
        last.remove_prefix(1);
    return number_of(last);
}

constexpr std::size_t shared_string_limit = 4'000'000;

// Cells name a string by its position, so an empty si has to take a place in the list too. An
// entry can hold several t elements, one for each run of formatting, and their text is joined
// without the formatting.
std::vector<std::string> read_shared_strings(const part_map& parts, std::string_view name) {
    std::vector<std::string> strings;
    const auto found = parts.find(name);
    if (found == parts.end())
        return strings;
    bool in_text = false;
    bool in_phonetic = false;
    (void)each_node(found->second, "shared strings", [&](xml_reader& xml) {
        if (xml.is_text()) {
            // A phonetic guide (rPh) has a t of its own, and its reading aid would otherwise be
            // added to the string.
            if (in_text && !in_phonetic && !strings.empty())
                strings.back() += xml.text();
        } else if (xml.is_start("si")) {
            if (strings.size() < shared_string_limit)
                strings.emplace_back();
        } else if (xml.is_start("rPh")) {
            in_phonetic = !xml.is_empty();
        } else if (xml.is_end("rPh")) {
            in_phonetic = false;
        } else if (xml.is_start("t")) {
            in_text = !xml.is_empty();
        } else if (xml.is_end("t")) {
            in_text = false;
        }
    });
    return strings;
}

// The form in which each cell style shows numbers: cellXfs in xl/styles.xml, in the order that a cell's s attribute
// counts them, each naming a number format built in or defined in numFmts.
std::vector<number_form> read_number_forms(const part_map& parts) {
    std::vector<number_form> forms;
    const auto found = parts.find("xl/styles.xml");
    if (found == parts.end())
        return forms;
    // Codes and ids are gathered first and matched after the walk, so the place of numFmts in the
    // part does not matter.
    std::map<std::size_t, std::string> codes;
    std::vector<std::size_t> format_ids;
    bool in_cell_styles = false;
    (void)each_node(found->second, "styles", [&](xml_reader& xml) {
        if (xml.is_start("numFmt")) {
            codes[number_of(xml.attribute("numFmtId").value_or(""))] = xml.attribute("formatCode").value_or("");
        } else if (xml.is_start("cellXfs")) {
            // cellStyleXfs holds xf elements as well; counting those would shift the positions
            // that the cells' s attributes refer to.
            in_cell_styles = !xml.is_empty();
        } else if (xml.is_end("cellXfs")) {
            in_cell_styles = false;
        } else if (in_cell_styles && xml.is_start("xf")) {
            format_ids.push_back(number_of(xml.attribute("numFmtId").value_or("")));
        }
    });
    forms.reserve(format_ids.size());
    for (const std::size_t id : format_ids) {
        const auto code = codes.find(id);
        forms.push_back(code != codes.end() ? format_code_form(code->second) : builtin_format_form(id));
    }
    return forms;
}

}  // namespace

// Works in two steps: the workbook's shared parts are held in memory to find the sheet's part, its
// strings and its number forms, and then the sheet itself, which can be large, is streamed.
// word_sheet_answer can so stop at the limits without asking for the rest.
core::result<std::string> read_word_sheet(int fd, std::size_t sheet) {
    auto parts = read_parts(fd, [](std::string_view name) {
        return name == "xl/workbook.xml" || name == "xl/_rels/workbook.xml.rels" || name == "xl/sharedStrings.xml" ||
               name == "xl/styles.xml";
    });
    if (!parts)
        return core::error{parts.message()};
    const auto workbook = read_word_workbook(parts.value(), sheet);
    if (!workbook)
        return core::error{workbook.message()};
    auto stream = part_stream::open(fd, workbook->part);
    if (!stream)
        return core::error{stream.message()};
    // The reader pulls its bytes through a reference to stream, so stream has to outlive it.
    xml_reader xml([&stream] { return stream->next(); });
    auto answer = word_sheet_answer(workbook.value(), sheet, xml);
    // To the XML reader a stream that breaks off looks like the end of its input, so the stream's
    // own reason is checked first and replaces any answer or parse error.
    if (!stream->failure().empty())
        return core::error{stream->failure()};
    return answer;
}

// Lists the sheets in the workbook's order and gathers what is needed before the chosen one is
// read. names and sheet_parts grow together, so one index serves both.
core::result<word_sheet_source> read_word_workbook(const part_map& parts, std::size_t sheet) {
    const auto workbook = parts.find("xl/workbook.xml");
    if (workbook == parts.end())
        return core::error{"the workbook has no list of sheets (xl/workbook.xml)"};
    const id_map targets = relationships(parts, "xl/workbook.xml");
    word_sheet_source source;
    std::vector<std::string> sheet_parts;
    bool date1904 = false;
    auto listed = each_node(workbook->second, "the workbook", [&](xml_reader& xml) {
        if (xml.is_start("workbookPr")) {
            const auto system = xml.attribute("date1904");
            date1904 = system == std::optional<std::string>("1") || system == std::optional<std::string>("true");
        }
        if (!xml.is_start("sheet"))
            return;
        const auto target = targets.find(xml.attribute("id").value_or(""));
        source.names.push_back(xml.attribute("name").value_or("Sheet " + std::to_string(source.names.size() + 1)));
        // A sheet without a known target keeps its place with an empty part name, so the positions
        // stay right. It is an error only when that sheet is the one asked for.
        sheet_parts.push_back(target != targets.end() ? target->second : std::string());
    });
    if (!listed)
        return core::error{listed.message()};
    if (source.names.empty())
        return core::error{"the workbook has no sheets"};
    // sheet counts from 0 and the message from 1: with three sheets, asking for 3 reports that
    // there is no sheet 4.
    if (sheet >= source.names.size())
        return core::error{"the workbook has no sheet " + std::to_string(sheet + 1)};
    if (sheet_parts[sheet].empty())
        return core::error{"the sheet " + source.names[sheet] + " has no part of its own"};
    source.part = std::move(sheet_parts[sheet]);
    source.strings = read_shared_strings(parts, "xl/sharedStrings.xml");
    source.forms = read_number_forms(parts);
    source.date1904 = date1904;
    return source;
}

// Pulls the nodes itself and not through each_node, so that it can stop as soon as cells is full.
// The start of c sets column, type and form, its v or inline t fills value, and its end turns
// value into the text to store. Strings and number forms are looked up in source by position.
core::result<std::string> word_sheet_answer(const word_sheet_source& source, std::size_t sheet, xml_reader& xml) {
    const std::vector<std::string>& strings = source.strings;
    const std::vector<number_form>& forms = source.forms;
    const bool date1904 = source.date1904;
    sheet_cells cells;
    std::size_t row = 0;
    bool row_seen = false;
    std::size_t column = 0;
    std::string type;
    number_form form = number_form::number;
    std::string value;
    bool in_value = false;
    while (!cells.full() && xml.next()) {
        if (xml.is_text()) {
            if (in_value)
                value += xml.text();
        } else if (xml.is_start("dimension")) {
            cells.saw_rows(last_row_of(xml.attribute("ref").value_or("")));
        } else if (xml.is_start("row")) {
            const std::size_t number = number_of(xml.attribute("r").value_or(""));
            // The row number may be absent, and the row then follows the one before: after a row
            // numbered 5, kept as 4, comes 5. row_seen lets a first row without a number start at
            // 0.
            row = number > 0 ? number - 1 : (row_seen ? row + 1 : 0);
            row_seen = true;
            column = 0;
        } else if (xml.is_start("c")) {
            column = column_of(xml.attribute("r").value_or("")).value_or(column);
            type = xml.attribute("t").value_or("n");
            const std::size_t style = number_of(xml.attribute("s").value_or(""));
            form = style < forms.size() ? forms[style] : number_form::number;
            value.clear();
            // An empty c brings no end node, where column is otherwise moved on for a next cell
            // that has no reference.
            if (xml.is_empty())
                ++column;
        } else if (xml.is_start("v") || (xml.is_start("t") && type == "inlineStr")) {
            in_value = !xml.is_empty();
        } else if (xml.is_end("v") || xml.is_end("t")) {
            in_value = false;
        } else if (xml.is_end("c")) {
            std::string text = value;
            if (type == "s") {
                // The fallback is out of range on purpose: an unreadable index gives an empty
                // cell, where 0 would show the first string.
                const std::size_t index = number_of(value, strings.size());
                text = index < strings.size() ? strings[index] : std::string();
            } else if (type == "b") {
                text = value == "1" ? "TRUE" : "FALSE";
            } else if (type == "n") {
                if (auto date = serial_text(value, form, date1904))
                    text = std::move(*date);
            }
            (void)cells.set(row, column, text);
            ++column;
        }
    }
    // Broken XML fails the sheet, unless the limits were reached first; the cells kept by then
    // already make the answer.
    if (xml.failure() && !cells.full())
        return core::error{"the sheet: " + *xml.failure()};
    return cells.answer(source.names, sheet);
}

// The prefix also lets through the slides' _rels parts, which word_slides_answer needs to find
// their pictures.
core::result<std::string> read_word_slides(int fd) {
    auto parts = read_parts(fd, [](std::string_view name) { return name.starts_with("ppt/slides/"); });
    if (!parts)
        return core::error{parts.message()};
    return word_slides_answer(parts.value());
}

// Each slide is read in one pass into a title and a body writer of its own, and only then written
// to out, because the title has to head the slide wherever it stands in the XML. A slide whose XML
// cannot be read fails the whole answer.
core::result<std::string> word_slides_answer(const part_map& parts) {
    // Slides in the order of their numbers: ppt/slides/slide1.xml, slide2.xml, ...
    std::vector<std::pair<std::size_t, std::string>> slides;
    for (const auto& [name, bytes] : parts) {
        constexpr std::string_view prefix = "ppt/slides/slide";
        // number_of reads "10.xml" as 10, so slide10 sorts after slide2, where the map's order by
        // name would put it before. The test for a further slash leaves out parts in subfolders.
        if (name.starts_with(prefix) && name.ends_with(".xml") && name.find('/', prefix.size()) == std::string::npos)
            slides.emplace_back(number_of(std::string_view(name).substr(prefix.size())), name);
    }
    std::ranges::sort(slides);

    markdown_writer out;
    std::size_t shown = 0;
    for (const auto& [number, name] : slides) {
        const auto found = parts.find(name);
        if (found == parts.end() || out.cut())
            continue;
        const id_map targets = relationships(parts, name);
        paragraph_text title;
        markdown_writer body;
        paragraph_text paragraph;
        std::vector<table_builder> tables;
        bool is_title = false;
        bool is_body = false;
        bool in_text = false;
        bool bold = false;
        bool italic = false;
        std::size_t level = 0;
        std::string description;
        auto read = each_node(found->second, "slide " + std::to_string(shown + 1), [&](xml_reader& xml) {
            if (xml.is_text()) {
                if (in_text)
                    paragraph.add(xml.text(), bold, italic);
                return;
            }
            if (xml.is_start("sp")) {
                // Both flags last for one shape. A shape without a ph is neither title nor body,
                // so its paragraphs become plain text and not list items; a ph without a type
                // counts as body.
                is_title = is_body = false;
            } else if (xml.is_start("ph")) {
                const std::string type = xml.attribute("type").value_or("body");
                is_title = type == "title" || type == "ctrTitle";
                is_body = type == "body" || type == "obj";
            } else if (xml.is_start("p")) {
                paragraph.clear();
                level = 0;
            } else if (xml.is_start("pPr")) {
                level = number_of(xml.attribute("lvl").value_or(""));
            } else if (xml.is_start("rPr")) {
                // On slides, emphasis is an attribute of rPr. The start of r comes before it and
                // resets both flags, so a run without an rPr is plain.
                bold = xml.attribute("b") == std::optional<std::string>("1");
                italic = xml.attribute("i") == std::optional<std::string>("1");
            } else if (xml.is_start("r")) {
                bold = italic = false;
            } else if (xml.is_start("t")) {
                in_text = !xml.is_empty();
            } else if (xml.is_end("t")) {
                in_text = false;
            } else if (xml.is_start("br")) {
                paragraph.line_break();
            } else if (xml.is_start("cNvPr")) {
                description = xml.attribute("descr").value_or("");
            } else if (xml.is_start("blip")) {
                add_picture(body, targets, xml.attribute("embed"), description);
            } else if (xml.is_start("tbl")) {
                tables.emplace_back();
            } else if (xml.is_start("tr") && !tables.empty()) {
                tables.back().rows.emplace_back();
            } else if (xml.is_start("tc") && !tables.empty()) {
                tables.back().cell.clear();
            } else if (xml.is_end("tc") && !tables.empty() && !tables.back().rows.empty()) {
                tables.back().rows.back().push_back(joined_cell(tables.back().cell));
            } else if (xml.is_end("tbl") && !tables.empty()) {
                body.table(tables.back().rows);
                tables.pop_back();
            } else if (xml.is_end("p")) {
                if (!tables.empty()) {
                    if (!paragraph.empty())
                        tables.back().cell.push_back(paragraph.markdown());
                } else if (is_title) {
                    if (!title.empty() && !paragraph.empty())
                        title.add(" ", false, false);
                    // The plain text is taken because heading escapes it later; text escaped twice
                    // would show its backslashes. A line break in the title becomes a space at
                    // that point.
                    title.add(paragraph.plain(), false, false);
                } else if (is_body && !paragraph.empty()) {
                    body.list_item(static_cast<int>(level), false, paragraph);
                } else {
                    body.paragraph(paragraph);
                }
            }
        });
        if (!read)
            return core::error{read.message()};
        ++shown;
        paragraph_text heading;
        // The number is the slide's place in the answer, not the one in its part's name. A third
        // slide without a title gives "3. Slide 3", whose dot markdown() escapes so that it does
        // not read as a list item.
        heading.add(std::to_string(shown) + ". " + (title.empty() ? "Slide " + std::to_string(shown) : title.plain()),
                    false, false);
        if (shown > 1)
            out.rule();
        out.heading(2, heading);
        out.block(body.take());
    }
    if (shown == 0)
        return core::error{"the presentation has no slides"};
    return markdown_answer("slides", shown, out);
}

}  // namespace brevora::document
