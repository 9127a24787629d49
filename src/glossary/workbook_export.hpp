#pragma once
// The glossary workbook ("Glossary.xlsx"): one sheet "Glossary" with a source and a
// target column (widths 40 and 65), a bold header row, every cell a string in DengXian
// 11 (theme minor font), and the Office theme's minor font set to DengXian for Latin,
// East Asian and simplified Chinese script. Cells are always written as strings, so a
// term that begins with "=" never becomes a formula.
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"

namespace sorvantide::glossary {

struct GlossaryWorkbookRow {
  std::string source;
  std::string target;
};

struct GlossaryWorkbook {
  std::string source_header;
  std::string target_header;
  std::vector<GlossaryWorkbookRow> rows;
};

void from_json(const Json& json, GlossaryWorkbookRow& row);

// The workbook's bytes; throws std::runtime_error when the writer fails.
std::string build_glossary_workbook(const GlossaryWorkbook& workbook);

}  // namespace sorvantide::glossary
