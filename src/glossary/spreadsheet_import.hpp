#pragma once
// One spreadsheet glossary file read into terms (`importGlossarySpreadsheet`).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "glossary/sheet.hpp"
#include "glossary/term_entry.hpp"

namespace sorvantide::glossary {

struct GlossaryImport {
  TermFile file_info;
  std::vector<TermEntry> terms;
};

// Reads the first sheet of the file at `path` and turns it into terms named after
// `file_id` and `name`; `languages` (codes) tell a csv file's encoding. Throws
// SpreadsheetError: "Empty spreadsheet" for a workbook without a sheet, else the
// reader's reason.
GlossaryImport import_glossary_spreadsheet(const std::filesystem::path& path, const std::string& name,
                                           const std::string& file_id, std::int64_t now_ms,
                                           const SpreadsheetLimits& limits = {},
                                           const std::vector<std::string>& languages = {});

OrderedJson to_json(const GlossaryImport& result);

}  // namespace sorvantide::glossary
