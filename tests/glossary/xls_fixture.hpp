#pragma once
// A BIFF8 (.xls) workbook written at test time: a compound file holding one "Workbook"
// stream with the given sheets, text cells through the shared string table and number
// cells as NUMBER records.
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace sorvantide::glossary::testing {

struct XlsCell {
  unsigned row = 0;
  unsigned column = 0;
  std::variant<std::string, double> value;
};

struct XlsSheet {
  std::string name;
  std::vector<XlsCell> cells;
};

void write_xls(const std::filesystem::path& path, const std::vector<XlsSheet>& sheets);

}  // namespace sorvantide::glossary::testing
