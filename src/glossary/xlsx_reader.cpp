// The first sheet of an xlsx package. Parts are unpacked with libarchive under per-part
// and per-package byte limits (a zip bomb stops at the limit, not at the end of memory);
// the XML is parsed by pugixml, which never expands entities, and a part that declares a
// DOCTYPE is refused outright. Cells give their cached values: formulas are not evaluated.
#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>

#include "glossary/archive_message.hpp"
#include "glossary/spreadsheet_reader.hpp"

namespace sorvantide::glossary {
namespace {

constexpr const char* kWorkbookPart = "xl/workbook.xml";
constexpr const char* kWorkbookRelsPart = "xl/_rels/workbook.xml.rels";
constexpr const char* kDefaultSharedStrings = "xl/sharedStrings.xml";

struct ArchiveCloser {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// Strips leading slashes so that "/xl/workbook.xml" and "xl/workbook.xml" compare equal; used both
// for archive entries and for absolute relationship targets.
std::string normalize_part_name(std::string name) {
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  return name;
}

// Reads chosen parts of one package into memory. The file is opened afresh for each read_parts
// call, but the unpacked byte count belongs to the object, so the package limit covers the calls
// together.
class PackageReader {
 public:
  PackageReader(std::filesystem::path path, const SpreadsheetLimits& limits) : path_(std::move(path)), limits_(limits) {}

  // The named parts that exist in the package (one pass over it).
  std::map<std::string, std::string> read_parts(const std::set<std::string>& wanted) {
    ArchivePtr handle(archive_read_new());
    archive_read_support_format_zip(handle.get());
    if (archive_read_open_filename(handle.get(), path_.c_str(), 64 * 1024) != ARCHIVE_OK) {
      throw SpreadsheetError(std::string("The file is not a readable xlsx workbook: ") +
                             archive_message(handle.get()));
    }
    std::map<std::string, std::string> parts;
    archive_entry* entry = nullptr;
    for (;;) {
      const int status = archive_read_next_header(handle.get(), &entry);
      if (status == ARCHIVE_EOF) break;
      // An entry that comes with a mere warning is still used; only failed and fatal results stop
      // here.
      if (status < ARCHIVE_WARN) {
        throw SpreadsheetError(std::string("The file is not a readable xlsx workbook: ") +
                               archive_message(handle.get()));
      }
      const char* raw_name = archive_entry_pathname(entry);
      if (raw_name == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
      const auto name = normalize_part_name(raw_name);
      // When a name occurs twice, the first entry wins; the later one is not read and does not
      // count against the limits.
      if (!wanted.count(name) || parts.count(name)) continue;
      parts.emplace(name, read_entry(handle.get()));
    }
    return parts;
  }

 private:
  std::string read_entry(archive* handle) {
    std::string data;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
      const auto got = archive_read_data(handle, buffer.data(), buffer.size());
      if (got < 0) {
        throw SpreadsheetError(std::string("The file is not a readable xlsx workbook: ") + archive_message(handle));
      }
      if (got == 0) break;
      unpacked_ += static_cast<std::uint64_t>(got);
      // Checked before the append, so data never grows past max_part_bytes; the count comes from
      // bytes actually unpacked, not from a size the archive declares.
      if (data.size() + static_cast<std::size_t>(got) > limits_.max_part_bytes || unpacked_ > limits_.max_unpacked_bytes) {
        throw SpreadsheetError("The workbook unpacks to more data than a glossary can hold.");
      }
      data.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return data;
  }

  std::filesystem::path path_;
  SpreadsheetLimits limits_;
  std::uint64_t unpacked_ = 0;
};

// Parses in place: the document points into text and rewrites it, so the caller must keep that
// string alive and unchanged for as long as it uses the document.
pugi::xml_document parse_part(std::string& text, const char* part) {
  pugi::xml_document document;
  // parse_doctype makes a DOCTYPE show up as a node; without it pugixml would skip the declaration
  // silently and the check below would find nothing. parse_ws_pcdata_single keeps text that is
  // only whitespace, such as a t element holding one space.
  const auto flags = (pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single);
  const auto result = document.load_buffer_inplace(text.data(), text.size(), flags, pugi::encoding_auto);
  if (!result) throw SpreadsheetError(std::string("The workbook part ") + part + " is not well-formed XML.");
  for (const auto& node : document.children()) {
    if (node.type() == pugi::node_doctype) {
      throw SpreadsheetError(std::string("The workbook part ") + part + " declares a DOCTYPE, which is not allowed.");
    }
  }
  return document;
}

// Element names without their namespace prefix (packages may use any prefix).
std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Gives the first matching child or an empty node. Looking into an empty node gives an empty node
// again, so calls can be nested and checked once at the end.
pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
  for (const auto& item : node.children()) {
    if (item.type() == pugi::node_element && local_name(item) == name) return item;
  }
  return {};
}

template <typename Visit>
void each_child(const pugi::xml_node& node, std::string_view name, Visit visit) {
  for (const auto& item : node.children()) {
    if (item.type() == pugi::node_element && local_name(item) == name) visit(item);
  }
}

// The attribute of that local name (r:id is written with any prefix).
pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view name) {
  for (const auto& item : node.attributes()) {
    std::string_view full = item.name();
    const auto colon = full.find(':');
    if ((colon == std::string_view::npos ? full : full.substr(colon + 1)) == name) return item;
  }
  return {};
}

// Text of a shared or inline string: its <t>, or its runs' <t>s; phonetic runs are left out.
std::string rich_text(const pugi::xml_node& item) {
  // A direct t child wins. Otherwise the runs are joined in document order, so "Glos" and "sary"
  // give "Glossary"; a run without a t adds nothing.
  if (auto t = child(item, "t")) return t.text().get();
  std::string text;
  each_child(item, "r", [&](const pugi::xml_node& run) { text += child(run, "t").text().get(); });
  return text;
}

// Turns a relationship target into a package part name. "worksheets/sheet1.xml" becomes
// "xl/worksheets/sheet1.xml", "../data/a.xml" becomes "data/a.xml", and a target with a leading
// slash is taken from the package root as it stands.
std::string resolve_target(std::string_view target) {
  if (!target.empty() && target.front() == '/') return normalize_part_name(std::string(target));
  std::string path = "xl/" + std::string(target);
  // Resolve "../" segments against xl/.
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment == "..") {
      // A ".." that would climb above the package root is ignored.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const auto& segment : segments) out += (out.empty() ? "" : "/") + segment;
  return out;
}

// "BC12" → column 54 (0-based); nothing when the reference has no letters.
std::optional<std::uint32_t> column_of(std::string_view reference) {
  std::uint64_t column = 0;
  std::size_t letters = 0;
  for (char c : reference) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    // Base 26 with A as 1, not 0: for BC, B gives 2, then 2 * 26 + 3 = 55, and the final
    // subtraction makes it 54.
    column = column * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    // Ends at the fifth letter, so the number stays small however long the reference is.
    if (++letters > 4) return std::numeric_limits<std::uint32_t>::max();
  }
  if (letters == 0) return std::nullopt;
  return static_cast<std::uint32_t>(column - 1);
}

// The cell's text, or nothing for a cell without a value. A shared string is answered in
// place (many cells may name the same one); other texts are made in `scratch`.
std::optional<std::string_view> cell_value(const pugi::xml_node& cell, const std::vector<std::string>& shared,
                                           std::string& scratch) {
  const std::string_view type = cell.attribute("t").value();
  const auto value = child(cell, "v");
  if (type == "inlineStr") {
    // The returned view points into scratch and holds until the next call that writes to it.
    if (auto is = child(cell, "is")) return scratch = rich_text(is);
    return std::nullopt;
  }
  if (!value) return std::nullopt;
  const char* text = value.text().get();
  if (type == "s") {
    char* end = nullptr;
    const auto index = std::strtoull(text, &end, 10);
    // An index that is not a number or lies past the table yields no cell, not an error; with
    // three strings, 2 is the last usable index.
    if (end == text || index >= shared.size()) return std::nullopt;
    return shared[index];
  }
  if (type == "b") return std::string_view(text) == "1" || std::string_view(text) == "true" ? "true" : "false";
  if (type == "str" || type == "e" || type == "d") return text;
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  // Text that is not a number from start to end is returned as written; only a full match is
  // reformatted through number_text.
  if (end == text || *end != '\0') return text;
  return scratch = number_text(number);
}

}  // namespace

std::optional<Sheet> read_xlsx_first_sheet(const std::filesystem::path& path, const SpreadsheetLimits& limits) {
  PackageReader package(path, limits);
  // The workbook and its relationships come first because they name the sheet and string parts
  // that the second pass must fetch.
  auto meta = package.read_parts({kWorkbookPart, kWorkbookRelsPart});
  if (!meta.count(kWorkbookPart)) throw SpreadsheetError("The file is not an xlsx workbook (it has no xl/workbook.xml).");

  const auto workbook = parse_part(meta[kWorkbookPart], kWorkbookPart);
  const auto sheets = child(child(workbook, "workbook"), "sheets");
  const auto first = child(sheets, "sheet");
  if (!first) return std::nullopt;
  const std::string relation = attribute(first, "id").value();

  std::string sheet_part;
  std::string shared_part = kDefaultSharedStrings;
  if (meta.count(kWorkbookRelsPart)) {
    const auto rels = parse_part(meta[kWorkbookRelsPart], kWorkbookRelsPart);
    each_child(child(rels, "Relationships"), "Relationship", [&](const pugi::xml_node& rel) {
      const std::string_view type = rel.attribute("Type").value();
      const std::string target = rel.attribute("Target").value();
      // The sheet entry carries only a relationship id; its part is the target of the Relationship
      // with the same Id.
      if (relation == rel.attribute("Id").value()) sheet_part = resolve_target(target);
      // Only the last 14 characters are compared, the length of "/sharedStrings", because the
      // namespace in front differs between the transitional and strict forms of the format.
      if (type.size() >= 14 && type.substr(type.size() - 14) == "/sharedStrings") shared_part = resolve_target(target);
    });
  }
  // Falls back to the usual name when there is no relationships part or no Id matched.
  if (sheet_part.empty()) sheet_part = "xl/worksheets/sheet1.xml";

  auto parts = package.read_parts({sheet_part, shared_part});
  if (!parts.count(sheet_part)) throw SpreadsheetError("The workbook's first sheet is missing from the file.");

  std::vector<std::string> shared;
  if (parts.count(shared_part)) {
    const auto strings = parse_part(parts[shared_part], "xl/sharedStrings.xml");
    each_child(child(strings, "sst"), "si", [&](const pugi::xml_node& item) { shared.push_back(rich_text(item)); });
    // rich_text has copied the strings out, so the raw XML can go before the sheet is parsed and
    // both need not be held together.
    parts.erase(shared_part);
  }

  const auto document = parse_part(parts[sheet_part], "of the first sheet");
  Sheet sheet;
  SheetTally tally;
  std::string scratch;
  each_child(child(child(document, "worksheet"), "sheetData"), "row", [&](const pugi::xml_node& row_node) {
    SheetRow row;
    std::uint32_t next_column = 0;
    each_child(row_node, "c", [&](const pugi::xml_node& cell) {
      // The r attribute may be left out; such a cell takes the column after the previous one. B2
      // followed by a cell without r gives columns 1 and 2.
      const auto column = column_of(cell.attribute("r").value()).value_or(next_column);
      next_column = column + 1;
      if (const auto text = cell_value(cell, shared, scratch)) add_cell(row, column, *text, tally, limits);
    });
    if (!row.empty()) sheet.rows.push_back(std::move(row));
  });
  return sheet;
}

}  // namespace sorvantide::glossary
