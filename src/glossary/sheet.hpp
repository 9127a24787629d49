#pragma once
// The first sheet of a workbook as the glossary reads it: rows in order, each with the
// cells that hold a value, by column position. Values are the cached text the file
// carries; formulas are never evaluated.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvantide::glossary {

struct SheetCell {
  std::uint32_t column = 0;  // 0-based
  std::string text;
};

// Cells in ascending column order; a row without cells is not kept.
using SheetRow = std::vector<SheetCell>;

struct Sheet {
  std::vector<SheetRow> rows;
};

// What a reader will take from one file before it gives up: a hostile or runaway file
// fails with a clear message instead of exhausting memory.
struct SpreadsheetLimits {
  std::uint64_t max_file_bytes = 64ull << 20;        // the file as stored
  std::uint64_t max_part_bytes = 128ull << 20;       // one unpacked part of an xlsx package
  std::uint64_t max_unpacked_bytes = 256ull << 20;   // all parts read from one package
  std::uint64_t max_cells = 2'000'000;               // cells with a value in the first sheet
  // The text of all cells together, counted as the cells hold it: a shared string that
  // many cells repeat counts once for each of them.
  std::uint64_t max_cell_text_bytes = 64ull << 20;
  std::uint32_t max_columns = 16'384;                // Excel's own column limit
};

// A file that cannot be read as a spreadsheet; `what()` is the message the user sees.
class SpreadsheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of the cell in `column`, or nothing when the row has no such cell.
const std::string* cell_at(const SheetRow& row, std::uint32_t column);

}  // namespace sorvantide::glossary
