/*
 * Writes and reads zip files through libarchive and supplies the parts of a small spreadsheet
 * package. `minimal_xlsx` only builds the list of parts, so a test can alter it before `write_zip`
 * puts it on disk. Archive handles are held by `unique_ptr` with libarchive's own free functions,
 * which releases them when an open fails and throws as well.
 */
#include "glossary/zip_fixture.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace sorvantide::glossary::testing {

void write_zip(const std::filesystem::path& path, const Parts& parts) {
  std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_new(), archive_write_free);
  archive_write_set_format_zip(out.get());
  archive_write_set_options(out.get(), "zip:compression=deflate");
  if (archive_write_open_filename(out.get(), path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write zip");
  for (const auto& [name, data] : parts) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The size belongs to the entry's header, so it has to be set before the header is written,
    // and the data follows after that.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
    archive_write_header(out.get(), entry.get());
    archive_write_data(out.get(), data.data(), data.size());
  }
  // Closing writes the zip's central directory, which comes after the last part.
  archive_write_close(out.get());
}

std::map<std::string, std::string> read_zip(const std::filesystem::path& path) {
  std::unique_ptr<archive, decltype(&archive_read_free)> in(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(in.get());
  if (archive_read_open_filename(in.get(), path.c_str(), 65536) != ARCHIVE_OK) throw std::runtime_error("cannot read zip");
  std::map<std::string, std::string> parts;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(in.get(), &entry) == ARCHIVE_OK) {
    std::string data;
    std::array<char, 65536> buffer{};
    // Data arrives in pieces of at most 65,536 bytes, so a part of 150,000 bytes takes at least
    // three reads. Zero marks the end of the part.
    la_ssize_t got = 0;
    while ((got = archive_read_data(in.get(), buffer.data(), buffer.size())) > 0) data.append(buffer.data(), got);
    // The name is taken before the next header is read, because libarchive reuses the entry. If
    // two parts have the same name, the later one replaces the earlier.
    parts[archive_entry_pathname(entry)] = data;
  }
  return parts;
}

// The package separates sheet order from file names and relationship order. "Terms" comes first in
// the workbook, but its rId7 is the second relationship and leads to terms.xml through an absolute
// target, while sheet1.xml is the second sheet. A reader that simply opens sheet1.xml or follows
// the first relationship gets "second sheet" instead of `sheet_xml`.
Parts minimal_xlsx(const std::string& sheet_xml, const std::string& shared_strings_xml) {
  Parts parts = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"xl/workbook.xml",
       R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
       R"(<sheets><sheet name="Terms" sheetId="1" r:id="rId7"/><sheet name="Other" sheetId="2" r:id="rId8"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
       R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/terms.xml"/>)"
       R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>)"
       R"(</Relationships>)"},
      {"xl/worksheets/sheet1.xml",
       R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
       R"(<row r="1"><c r="A1" t="inlineStr"><is><t>second sheet</t></is></c></row></sheetData></worksheet>)"},
      {"xl/worksheets/terms.xml", sheet_xml},
  };
  // The rId9 relationship is listed in either case, so without shared strings the package refers
  // to a part it does not contain.
  if (!shared_strings_xml.empty()) parts.emplace_back("xl/strings.xml", shared_strings_xml);
  return parts;
}

}  // namespace sorvantide::glossary::testing
