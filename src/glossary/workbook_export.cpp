/*
 * Builds a two-column glossary workbook and returns its bytes. libxlsxwriter first writes an xlsx
 * to a scratch file; that package is then read back with libarchive and copied entry by entry into
 * a string, with the theme and styles parts edited as text on the way. This second pass sets the
 * theme's minor font and ties the cell fonts to it. The edits search for the XML as the writer
 * lays it out, so the two passes have to stay in step.
 */
#include "glossary/workbook_export.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <xlsxwriter.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>

#include "glossary/archive_message.hpp"
#include "util/uuid.hpp"

namespace sorvantide::glossary {
namespace {

constexpr const char* kFont = "DengXian";
constexpr const char* kThemePart = "xl/theme/theme1.xml";
constexpr const char* kStylesPart = "xl/styles.xml";

// A temporary file the writer fills, removed however the export ends.
class ScratchFile {
 public:
  // This only picks a name; the writer creates the file. The random id keeps exports running at
  // the same time apart.
  ScratchFile()
      : path_(std::filesystem::temp_directory_path() / ("sorvantide-glossary-" + util::random_uuid_v4() + ".xlsx")) {}
  // The error_code overload reports filesystem errors without throwing, which a destructor must
  // not do, and a file that was never created is no error.
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void check(lxw_error error, const char* step) {
  if (error != LXW_NO_ERROR) throw std::runtime_error(std::string(step) + ": " + lxw_strerror(error));
}

void write_with_libxlsxwriter(const GlossaryWorkbook& book, const std::filesystem::path& path) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  if (workbook == nullptr) throw std::runtime_error("Could not create the workbook.");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Glossary");
  lxw_format* header = workbook_add_format(workbook);
  lxw_format* body = workbook_add_format(workbook);
  for (lxw_format* format : {header, body}) {
    format_set_font_name(format, kFont);
    format_set_font_size(format, 11);
    format_set_font_scheme(format, "minor");
  }
  format_set_bold(header);
  worksheet_set_column(sheet, 0, 0, 40, body);
  worksheet_set_column(sheet, 1, 1, 65, body);
  // The writer leaves a cell out when it refuses a text (longer than a cell may hold,
  // a row beyond the sheet); a term must never go missing from the file unnoticed.
  lxw_error refused = LXW_NO_ERROR;
  std::string refused_where;
  // Keeps the first refusal and lets the loop go on. Rows count from 0 here and from 1 in the
  // message: row 5, column 0 is reported as "row 6, source".
  const auto write = [&](lxw_row_t row, lxw_col_t column, const std::string& text, lxw_format* format) {
    const lxw_error error = worksheet_write_string(sheet, row, column, text.c_str(), format);
    if (error != LXW_NO_ERROR && refused == LXW_NO_ERROR) {
      refused = error;
      refused_where = "row " + std::to_string(row + 1) + (column == 0 ? ", source" : ", target");
    }
  };
  write(0, 0, book.source_header, header);
  write(0, 1, book.target_header, header);
  lxw_row_t row = 1;
  for (const auto& item : book.rows) {
    write(row, 0, item.source, body);
    write(row, 1, item.target, body);
    ++row;
  }
  // Closing writes the file and frees the workbook, so it has to come before the throw for a
  // refused text.
  const lxw_error closed = workbook_close(workbook);
  if (refused != LXW_NO_ERROR) {
    throw std::runtime_error("Could not write the workbook (" + refused_where + "): " + lxw_strerror(refused));
  }
  check(closed, "Could not write the workbook");
}

// The theme's minor font: DengXian for Latin, East Asian and the Hans script.
std::string with_dengxian_minor_font(const std::string& theme) {
  // The edits stay inside the minorFont element, so the major font keeps its typefaces. The slice
  // stops just before the closing tag, which `theme.substr(end)` puts back; a font appended to the
  // slice therefore becomes the last child.
  const auto start = theme.find("<a:minorFont>");
  const auto end = theme.find("</a:minorFont>", start);
  if (start == std::string::npos || end == std::string::npos) throw std::runtime_error("The workbook theme has no minor font.");
  std::string minor = theme.substr(start, end - start);
  // Goes into regex_replace replacements, where "$" has a special meaning; a font name containing
  // one would have to be escaped.
  const std::string face = std::string("typeface=\"") + kFont + "\"";
  minor = std::regex_replace(minor, std::regex(R"(<a:latin typeface="[^"]*")"), "<a:latin " + face);
  minor = std::regex_replace(minor, std::regex(R"(<a:ea typeface="[^"]*")"), "<a:ea " + face);
  const std::regex hans(R"(<a:font script="Hans" typeface="[^"]*")");
  if (std::regex_search(minor, hans)) {
    minor = std::regex_replace(minor, hans, "<a:font script=\"Hans\" " + face);
  } else {
    minor += "<a:font script=\"Hans\" " + face + "/>";
  }
  return theme.substr(0, start) + minor + theme.substr(end);
}

struct ReadCloser {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
struct WriteCloser {
  void operator()(archive* handle) const { archive_write_free(handle); }
};

// The writer names the theme's scheme only on its default font; the glossary's fonts are
// the theme's minor font too.
std::string with_minor_scheme_fonts(std::string styles) {
  // Matches the writer's exact text, with family directly before the closing tag. A font that
  // already has a scheme does not match and so gets no second one.
  const std::string plain = std::string("<name val=\"") + kFont + "\"/><family val=\"2\"/></font>";
  const std::string schemed = std::string("<name val=\"") + kFont + "\"/><family val=\"2\"/><scheme val=\"minor\"/></font>";
  for (auto at = styles.find(plain); at != std::string::npos; at = styles.find(plain, at + schemed.size())) {
    styles.replace(at, plain.size(), schemed);
  }
  return styles;
}

// Copies the package entry by entry, replacing the theme part.
std::string repack_with_theme(const std::filesystem::path& path) {
  std::unique_ptr<archive, ReadCloser> in(archive_read_new());
  archive_read_support_format_zip(in.get());
  if (archive_read_open_filename(in.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    throw std::runtime_error(std::string("Could not reopen the workbook: ") + archive_message(in.get()));
  }
  // Declared before `out` because freeing a writer that is still open may flush through `append`:
  // on a throw the string must outlive the writer.
  std::string output;
  std::unique_ptr<archive, WriteCloser> out(archive_write_new());
  archive_write_set_format_zip(out.get());
  // Stops the last block from being padded to the full block size, which would leave extra bytes
  // after the end of the zip.
  archive_write_set_bytes_in_last_block(out.get(), 1);
  // Having no captures, the lambda converts to the C callback type; `client` is the address of
  // `output`. Returning the full length reports the bytes as taken.
  const auto append = [](archive*, void* client, const void* buffer, std::size_t length) -> la_ssize_t {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
  };
  if (archive_write_open(out.get(), &output, nullptr, append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(std::string("Could not write the workbook: ") + archive_message(out.get()));
  }
  bool themed = false;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(in.get(), &entry) == ARCHIVE_OK) {
    std::string data;
    std::array<char, 64 * 1024> buffer{};
    la_ssize_t got = 0;
    while ((got = archive_read_data(in.get(), buffer.data(), buffer.size())) > 0) data.append(buffer.data(), static_cast<std::size_t>(got));
    if (got < 0) throw std::runtime_error(std::string("Could not reread the workbook: ") + archive_message(in.get()));
    const std::string name = archive_entry_pathname(entry);
    if (name == kThemePart) {
      data = with_dengxian_minor_font(data);
      themed = true;
    } else if (name == kStylesPart) {
      data = with_minor_scheme_fonts(data);
    }
    // The edited parts have changed length, so the copy gets a fresh entry whose size is that of
    // the data after editing.
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> copy(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(copy.get(), name.c_str());
    archive_entry_set_filetype(copy.get(), AE_IFREG);
    archive_entry_set_perm(copy.get(), 0644);
    archive_entry_set_size(copy.get(), static_cast<la_int64_t>(data.size()));
    archive_entry_set_mtime(copy.get(), archive_entry_mtime(entry), 0);
    if (archive_write_header(out.get(), copy.get()) != ARCHIVE_OK ||
        archive_write_data(out.get(), data.data(), data.size()) != static_cast<la_ssize_t>(data.size())) {
      throw std::runtime_error(std::string("Could not write the workbook: ") + archive_message(out.get()));
    }
  }
  if (!themed) throw std::runtime_error("The workbook has no theme part.");
  // Closing writes the zip's central directory; until then `output` is not a complete package.
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    throw std::runtime_error(std::string("Could not finish the workbook: ") + archive_message(out.get()));
  }
  return output;
}

}  // namespace

// Accepts a pair such as ["cat", "Katze"]. Both items are checked before either is assigned, so a
// row of the wrong shape leaves `row` unchanged.
void from_json(const Json& json, GlossaryWorkbookRow& row) {
  if (!json.is_array() || json.size() != 2 || !json[0].is_string() || !json[1].is_string()) {
    throw std::invalid_argument("a row must be a list of two texts");
  }
  row.source = json[0].get<std::string>();
  row.target = json[1].get<std::string>();
}

// `scratch` must outlive both steps, since the second reopens the file the first wrote; its
// destructor also runs when either one throws.
std::string build_glossary_workbook(const GlossaryWorkbook& workbook) {
  ScratchFile scratch;
  write_with_libxlsxwriter(workbook, scratch.path());
  return repack_with_theme(scratch.path());
}

}  // namespace sorvantide::glossary
