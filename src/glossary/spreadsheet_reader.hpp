#pragma once
// Reading the first sheet of a glossary workbook: xlsx (a zip package of XML parts,
// read with libarchive and pugixml), xls (BIFF, read with libfreexl) and csv. The format
// is told by the file's first bytes; a name ending in .xlsx or .xls must match them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "glossary/sheet.hpp"

namespace sorvantide::glossary {

// The first sheet, or nothing when the workbook has no sheet at all. Throws
// SpreadsheetError with the reason when the file cannot be read.
std::optional<Sheet> read_first_sheet(const std::filesystem::path& path, std::string_view name,
                                      const SpreadsheetLimits& limits = {});

// The readers behind it, by format.
std::optional<Sheet> read_xlsx_first_sheet(const std::filesystem::path& path, const SpreadsheetLimits& limits);
std::optional<Sheet> read_xls_first_sheet(const std::filesystem::path& path, const SpreadsheetLimits& limits);
Sheet read_csv_sheet(std::string_view bytes, const SpreadsheetLimits& limits);

// A number as JavaScript's String(number) writes it (12 → "12", 0.5 → "0.5").
std::string number_text(double value);

// Appends a cell, enforcing the cell and column limits.
void add_cell(SheetRow& row, std::uint32_t column, std::string text, std::uint64_t& cell_count,
              const SpreadsheetLimits& limits);

}  // namespace sorvantide::glossary
