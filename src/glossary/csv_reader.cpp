// A csv glossary: the text's encoding as csv_encoding.hpp tells it, fields as RFC 4180
// has them (quotes, doubled quotes, line breaks inside quotes); the separator is named by
// a first "sep=" line, else the most frequent of comma, semicolon, tab and "|" on the
// first line. Values are kept as written.
#include "glossary/csv_encoding.hpp"
#include "glossary/spreadsheet_reader.hpp"

namespace sorvantide::glossary {
namespace {

char choose_separator(std::string_view& text) {
  if (text.size() >= 5 && (text.substr(0, 4) == "sep=" || text.substr(0, 4) == "SEP=")) {
    const char separator = text[4];
    auto line_end = text.find('\n');
    text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 1);
    return separator;
  }
  std::size_t counts[4] = {0, 0, 0, 0};
  constexpr char candidates[4] = {',', ';', '\t', '|'};
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '\n' || c == '\r')) break;
    if (quoted) continue;
    for (int k = 0; k < 4; ++k) {
      if (c == candidates[k]) ++counts[k];
    }
  }
  int best = 0;
  for (int k = 1; k < 4; ++k) {
    if (counts[k] > counts[best]) best = k;
  }
  return candidates[best];
}

}  // namespace

Sheet read_csv_sheet(std::string_view bytes, const SpreadsheetLimits& limits, const std::vector<std::string>& languages) {
  const std::string decoded = decode_csv_text(bytes, languages);
  std::string_view text = decoded;
  const char separator = choose_separator(text);

  Sheet sheet;
  SheetRow row;
  std::string field;
  std::uint32_t column = 0;
  SheetTally tally;
  bool quoted = false;
  bool field_was_quoted = false;

  const auto end_field = [&] {
    if (!field.empty()) add_cell(row, column, field, tally, limits);
    field.clear();
    field_was_quoted = false;
    ++column;
  };
  const auto end_row = [&] {
    end_field();
    if (!row.empty()) sheet.rows.push_back(std::move(row));
    row.clear();
    column = 0;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field.push_back(c);
      }
      continue;
    }
    if (c == '"' && field.empty() && !field_was_quoted) {
      quoted = true;
      field_was_quoted = true;
    } else if (c == separator) {
      end_field();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
    } else {
      field.push_back(c);
    }
  }
  if (!field.empty() || !row.empty()) end_row();
  return sheet;
}

}  // namespace sorvantide::glossary
