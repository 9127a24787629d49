// The glossary's spreadsheet reader on arbitrary bytes: a csv text, or a file that starts
// like a zip package (xlsx) or a compound file (xls). Any input must end in a sheet or a
// SpreadsheetError, within the reader's limits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "glossary/spreadsheet_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sorvantide::glossary::SpreadsheetLimits limits;
  limits.max_part_bytes = 4 << 20;
  limits.max_unpacked_bytes = 8 << 20;
  limits.max_cells = 100'000;
  limits.max_cell_text_bytes = 8 << 20;
  const auto path = std::filesystem::temp_directory_path() / ("sorvantide-fuzz-sheet-" + std::to_string(::getpid()));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    // Languages of three scripts, so that a csv in a legacy encoding goes through the
    // encoding's whole judgement.
    (void)sorvantide::glossary::read_first_sheet(path, "glossary", limits, {"de", "zh-CN", "ja"});
  } catch (const sorvantide::glossary::SpreadsheetError&) {
    // a refused file is a correct answer
  }
  return 0;
}
