#pragma once
// Reading the first sheet of a glossary workbook: xlsx (a zip package of XML parts,
// read with libarchive and pugixml), xls (BIFF, read with libfreexl) and csv. The format
// is told by the file's first bytes; a name ending in .xlsx or .xls must match them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glossary/sheet.hpp"

namespace sorvantide::glossary {

// The first sheet, or nothing when the workbook has no sheet at all. `languages` are
// the codes of the languages the glossary is for: a csv file's encoding is judged by
// them. Throws SpreadsheetError with the reason when the file cannot be read.
std::optional<Sheet> read_first_sheet(const std::filesystem::path& path, std::string_view name,
                                      const SpreadsheetLimits& limits = {},
                                      const std::vector<std::string>& languages = {});

// The readers behind it, by format.
std::optional<Sheet> read_xlsx_first_sheet(const std::filesystem::path& path, const SpreadsheetLimits& limits);
std::optional<Sheet> read_xls_first_sheet(const std::filesystem::path& path, const SpreadsheetLimits& limits);
Sheet read_csv_sheet(std::string_view bytes, const SpreadsheetLimits& limits,
                     const std::vector<std::string>& languages = {});

// A number as JavaScript's String(number) writes it (12 → "12", 0.5 → "0.5").
std::string number_text(double value);

// What one sheet has taken so far, counted against the limits.
struct SheetTally {
  std::uint64_t cells = 0;
  std::uint64_t text_bytes = 0;
};

// Appends a copy of `text` as a cell, enforcing the cell, column and text limits before
// anything is copied.
void add_cell(SheetRow& row, std::uint32_t column, std::string_view text, SheetTally& tally,
              const SpreadsheetLimits& limits);

}  // namespace sorvantide::glossary
