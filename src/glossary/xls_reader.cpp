// The first sheet of a BIFF (.xls) workbook through libfreexl, which reads cached cell
// values only (no formula is evaluated). Password-obfuscated workbooks are refused.
#include <freexl.h>

#include <memory>

#include "glossary/spreadsheet_reader.hpp"

namespace sorvantide::glossary {
namespace {

// Closes the workbook handle when it goes out of scope, which covers each throw and early return
// in the reader.
struct FreexlCloser {
  void operator()(const void* handle) const { freexl_close(handle); }
};

std::string xls_error(int code) {
  return "The file is not a readable xls workbook (reader error " + std::to_string(code) + ").";
}

}  // namespace

std::optional<Sheet> read_xls_first_sheet(const std::filesystem::path& path, const SpreadsheetLimits& limits) {
  const void* raw = nullptr;
  // A failed open may still leave a handle in raw, so the owner is made before the result is
  // looked at; unique_ptr skips the closer when raw is null.
  const int opened = freexl_open(path.c_str(), &raw);
  // freexl_close must run even when opening failed.
  std::unique_ptr<const void, FreexlCloser> handle(raw);
  if (opened != FREEXL_OK) throw SpreadsheetError(xls_error(opened));

  unsigned int info = 0;
  if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
    throw SpreadsheetError("The xls workbook is password-protected.");
  }
  unsigned int sheet_count = 0;
  if (const int status = freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheet_count); status != FREEXL_OK) {
    throw SpreadsheetError(xls_error(status));
  }
  // No sheets gives nullopt, whereas a sheet without cells gives an empty Sheet, so the caller can
  // tell the two apart.
  if (sheet_count == 0) return std::nullopt;
  if (const int status = freexl_select_active_worksheet(raw, 0); status != FREEXL_OK) {
    throw SpreadsheetError(xls_error(status));
  }
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (const int status = freexl_worksheet_dimensions(raw, &rows, &columns); status != FREEXL_OK) {
    throw SpreadsheetError(xls_error(status));
  }

  Sheet sheet;
  // One tally goes through every add_cell call, so it spans the whole sheet and not a single row.
  SheetTally tally;
  for (unsigned int r = 0; r < rows; ++r) {
    SheetRow row;
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value{};
      // An unreadable cell is skipped on its own; later cells keep their column because c is
      // passed along with the text.
      if (freexl_get_cell_value(raw, r, c, &value) != FREEXL_OK) continue;
      switch (value.type) {
        case FREEXL_CELL_INT:
          add_cell(row, c, std::to_string(value.value.int_value), tally, limits);
          break;
        case FREEXL_CELL_DOUBLE:
          add_cell(row, c, number_text(value.value.double_value), tally, limits);
          break;
        // freexl hands dates and times over as text too, so these types share text_value; a null
        // pointer counts as an empty string.
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          add_cell(row, c, value.value.text_value ? value.value.text_value : "", tally, limits);
          break;
        default:
          break;  // empty
      }
    }
    // Rows that received no cell are dropped, so an index in sheet.rows is not a row number: with
    // data in rows 0 and 4 only, they end up at 0 and 1.
    if (!row.empty()) sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

}  // namespace sorvantide::glossary
