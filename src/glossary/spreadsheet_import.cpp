/*
 * Reads a file's first sheet, turns its rows into terms and pairs them with a file record that
 * carries the same id and name.
 */
#include "glossary/spreadsheet_import.hpp"

#include "glossary/sheet_terms.hpp"
#include "glossary/spreadsheet_reader.hpp"

namespace sorvantide::glossary {

GlossaryImport import_glossary_spreadsheet(const std::filesystem::path& path, const std::string& name,
                                           const std::string& file_id, std::int64_t now_ms,
                                           const SpreadsheetLimits& limits, const std::vector<std::string>& languages) {
  const auto sheet = read_first_sheet(path, name, limits, languages);
  // A sheet without rows does not throw; it gives an import with no terms.
  if (!sheet) throw SpreadsheetError("Empty spreadsheet");
  GlossaryImport result;
  result.terms = terms_from_sheet(*sheet, file_id, name);
  std::error_code ignored;
  const auto size = std::filesystem::file_size(path, ignored);
  // A failed size query records 0 instead of losing the terms already read. The count is of kept
  // terms, not of rows.
  result.file_info = TermFile{file_id, name, ignored ? 0 : size, result.terms.size(), now_ms};
  return result;
}

OrderedJson to_json(const GlossaryImport& result) {
  OrderedJson terms = OrderedJson::array();
  for (const auto& term : result.terms) terms.push_back(to_json(term));
  return OrderedJson{{"fileInfo", to_json(result.file_info)}, {"terms", std::move(terms)}};
}

}  // namespace sorvantide::glossary
