/*
 * Finds out which format a glossary file has and hands it to the matching reader.
 * `read_first_sheet` checks file type and size before opening anything, then looks at the first
 * eight bytes, and falls back to csv when there is neither a workbook signature nor a workbook
 * extension. `add_cell` puts a cell into a row: it charges the caller's tally against the limits
 * and keeps the columns ascending, which `cell_at` depends on.
 */
#include "glossary/spreadsheet_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>

#include "glossary/glossary_text.hpp"

namespace sorvantide::glossary {
namespace {

constexpr std::array<unsigned char, 4> kZipMagic = {'P', 'K', 0x03, 0x04};
constexpr std::array<unsigned char, 8> kCompoundFileMagic = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Compared as unsigned: where char is signed, the byte 0xD0 is negative and would not equal 208.
bool starts_with_bytes(std::string_view bytes, const auto& magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](unsigned char want, char have) { return want == static_cast<unsigned char>(have); });
}

std::string read_whole_file(const std::filesystem::path& path, std::uint64_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SpreadsheetError("Could not open the file.");
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // The file may have shrunk since its size was taken; if it grew, the rest is left unread and the
  // size limit still holds.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::string extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : lower_text(name.substr(dot + 1));
}

// "64 MB" for the limits as shipped; a limit that is no whole number of megabytes in bytes.
std::string size_text(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Catches -0.0 too, which to_chars would print as "-0".
  if (value == 0) return "0";
  std::array<char, 64> buffer{};
  if (std::trunc(value) == value && std::fabs(value) < 1e21) {
    const auto result = std::to_chars(buffer.begin(), buffer.end(), value, std::chars_format::fixed, 0);
    return std::string(buffer.begin(), result.ptr);
  }
  if (std::fabs(value) >= 1e-6 && std::fabs(value) < 1e21) {
    const auto result = std::to_chars(buffer.begin(), buffer.end(), value, std::chars_format::fixed);
    return std::string(buffer.begin(), result.ptr);
  }
  const auto result = std::to_chars(buffer.begin(), buffer.end(), value, std::chars_format::scientific);
  std::string text(buffer.begin(), result.ptr);
  // JavaScript writes 1e+21 and 1e-7: no leading zeros in the exponent, always a sign.
  const auto e = text.find('e');
  if (e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    char sign = '+';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      sign = exponent[0];
      exponent.erase(0, 1);
    }
    // to_chars pads the exponent to two digits: 1e-7 arrives as "1e-07", the exponent "07" loses
    // its zero and the text becomes "1e-7". The minimum keeps at least one digit.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    text = mantissa + "e" + sign + exponent;
  }
  return text;
}

void add_cell(SheetRow& row, std::uint32_t column, std::string_view text, SheetTally& tally,
              const SpreadsheetLimits& limits) {
  // Columns are 0-based, so a limit of 16,384 admits 0 to 16,383.
  if (column >= limits.max_columns) throw SpreadsheetError("The spreadsheet has more columns than a glossary can hold.");
  // A cell that replaces an earlier one still counts, and so does its text: writing column 3 twice
  // costs two cells.
  if (++tally.cells > limits.max_cells) {
    throw SpreadsheetError("The spreadsheet has more than " + std::to_string(limits.max_cells) + " cells.");
  }
  tally.text_bytes += text.size();
  if (tally.text_bytes > limits.max_cell_text_bytes) {
    throw SpreadsheetError("The spreadsheet's cells hold more text than the " + size_text(limits.max_cell_text_bytes) +
                           " a glossary can hold.");
  }
  if (!row.empty() && row.back().column >= column) {
    // Out-of-order or repeated cells: keep the last value for a position, in column order.
    const auto at = std::lower_bound(row.begin(), row.end(), column,
                                     [](const SheetCell& cell, std::uint32_t wanted) { return cell.column < wanted; });
    if (at != row.end() && at->column == column) {
      at->text = text;
    } else {
      row.insert(at, SheetCell{column, std::string(text)});
    }
    return;
  }
  row.push_back(SheetCell{column, std::string(text)});
}

std::optional<Sheet> read_first_sheet(const std::filesystem::path& path, std::string_view name,
                                      const SpreadsheetLimits& limits, const std::vector<std::string>& languages) {
  std::error_code error;
  // A missing file ends here as well, since the query then returns false.
  if (!std::filesystem::is_regular_file(path, error)) throw SpreadsheetError("The file is not a regular file.");
  const auto size = std::filesystem::file_size(path, error);
  if (error) throw SpreadsheetError("Could not read the file: " + error.message());
  if (size > limits.max_file_bytes) {
    throw SpreadsheetError("The file is larger than the " + size_text(limits.max_file_bytes) + " spreadsheet limit.");
  }

  // Eight bytes cover the longer signature. A shorter file leaves a shorter head, and the size
  // check in `starts_with_bytes` keeps the comparison within it.
  std::string head(8, '\0');
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SpreadsheetError("Could not open the file.");
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
  }
  const auto extension = extension_of(name);
  // Content goes before the name: a zip package named .xls is read as xlsx. The extension matters
  // only once both signatures have failed to match.
  if (starts_with_bytes(head, kZipMagic)) return read_xlsx_first_sheet(path, limits);
  if (starts_with_bytes(head, kCompoundFileMagic)) return read_xls_first_sheet(path, limits);
  if (extension == "xlsx" || extension == "xls") {
    throw SpreadsheetError("The file is not a valid ." + extension + " workbook.");
  }
  // csv is the fallback for other names, with or without an extension.
  return read_csv_sheet(read_whole_file(path, size), limits, languages);
}

}  // namespace sorvantide::glossary
