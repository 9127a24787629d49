// The exported workbook read back: sheet, cells, widths, fonts, theme, and no formulas.
#include "glossary/workbook_export.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <pugixml.hpp>
#include <regex>

#include "glossary/spreadsheet_reader.hpp"
#include "glossary/zip_fixture.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::glossary {
namespace {

using sorvantide::testing::TestFolder;

// Builds one small workbook for each test and keeps it in two forms: the file at `path`, for
// reading through the glossary reader, and the unzipped `parts`, for looking at the raw XML. The
// constructor body can use `path` because members are initialised first, in the order they are
// declared.
class WorkbookExportTest : public ::testing::Test {
 protected:
  WorkbookExportTest() {
    // A header and three pairs, so the sheet should have 4 rows of 2 cells. The last two pairs
    // begin with `=`, `+`, `@` and `-`, which spreadsheet programs may take as the start of a
    // formula when such text is typed in.
    GlossaryWorkbook book{"English", "Chinese", {{"pump|Pump", "泵|水泵"}, {"=SUM(A1:A2)", "+1"}, {"@x", "-2"}}};
    const auto bytes = build_glossary_workbook(book);
    // The stream is a temporary, so it is flushed and closed at the end of this statement.
    // `read_zip` on the next line depends on that to find the complete file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    parts = testing::read_zip(path);
  }
  TestFolder folder{"glossary-export"};
  // Initialised from `folder`, so it has to stay declared after it.
  std::filesystem::path path = folder / "Glossary.xlsx";
  std::map<std::string, std::string> parts;
};

TEST_F(WorkbookExportTest, CellsReadBackAsWrittenAndNoneIsAFormula) {
  const auto sheet = read_first_sheet(path, "Glossary.xlsx");
  ASSERT_TRUE(sheet);
  // An assertion rather than an expectation, because the loop below indexes `rows` up to 3 and
  // must not run on a shorter sheet.
  ASSERT_EQ(sheet->rows.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"English", "Chinese"}, {"pump|Pump", "泵|水泵"}, {"=SUM(A1:A2)", "+1"}, {"@x", "-2"}};
  for (std::size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(sheet->rows[r].size(), 2u);
    EXPECT_EQ(sheet->rows[r][0].text, expected[r].first);
    EXPECT_EQ(sheet->rows[r][1].text, expected[r].second);
  }
  const auto& xml = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_EQ(xml.find("<f>"), std::string::npos);
  // Every cell is a shared string.
  const std::regex shared_string_cell(R"(<c [^>]*t="s")");
  // The distance from the first match to the default-constructed end iterator is the number of
  // matches: 4 rows times 2 columns gives 8. `[^>]*` keeps a match inside a single `<c ...>` tag,
  // so the attributes may come in any order.
  EXPECT_EQ(std::distance(std::sregex_iterator(xml.begin(), xml.end(), shared_string_cell), std::sregex_iterator()), 8);
}

TEST_F(WorkbookExportTest, SheetColumnsFontsAndThemeAreTheGlossaryLayout) {
  EXPECT_NE(parts.at("xl/workbook.xml").find(R"(<sheet name="Glossary" sheetId="1")"), std::string::npos);
  const auto& sheet = parts.at("xl/worksheets/sheet1.xml");
  // The dot is escaped to match literally, and `[^>]*` lets other attributes stand between the
  // width and `customWidth`. The streamed sheet XML is printed on a mismatch.
  EXPECT_TRUE(std::regex_search(sheet, std::regex(R"(<col min="1" max="1" width="40\.7109375" [^>]*customWidth="1"/>)"))) << sheet;
  EXPECT_TRUE(std::regex_search(sheet, std::regex(R"(<col min="2" max="2" width="65\.7109375" [^>]*customWidth="1"/>)"))) << sheet;

  const auto& styles = parts.at("xl/styles.xml");
  // Body and bold header fonts: DengXian 11, minor scheme.
  EXPECT_TRUE(std::regex_search(styles, std::regex(R"(<font><sz val="11"/><color theme="1"/><name val="DengXian"/><family val="2"/><scheme val="minor"/></font>)"))) << styles;
  EXPECT_TRUE(std::regex_search(styles, std::regex(R"(<font><b/><sz val="11"/><color theme="1"/><name val="DengXian"/><family val="2"/><scheme val="minor"/></font>)"))) << styles;

  const auto& theme = parts.at("xl/theme/theme1.xml");
  // Cuts out the text from the opening tag up to the closing one, so the checks below cannot be
  // met by the same typeface elsewhere in the theme. If the opening tag is missing, `find` returns
  // `npos`, `substr` throws and the test fails.
  const auto minor = theme.substr(theme.find("<a:minorFont>"), theme.find("</a:minorFont>") - theme.find("<a:minorFont>"));
  EXPECT_NE(minor.find(R"(<a:latin typeface="DengXian")"), std::string::npos) << minor;
  EXPECT_NE(minor.find(R"(<a:ea typeface="DengXian")"), std::string::npos) << minor;
  EXPECT_NE(minor.find(R"(<a:font script="Hans" typeface="DengXian")"), std::string::npos) << minor;
  // The major font stays the Office default.
  EXPECT_EQ(theme.substr(0, theme.find("<a:minorFont>")).find("DengXian"), std::string::npos);
}

// What a spreadsheet program shows for each cell: the font its style index leads to.
TEST_F(WorkbookExportTest, EveryCellIsDengXianElevenOfTheMinorSchemeAndOnlyTheHeaderIsBold) {
  // Style lookups go by position: a cell's `s` is an index into `cellXfs`, and the `fontId` found
  // there is an index into `fonts`. Both vectors are therefore filled in document order. The nodes
  // are only handles into `styles`, which has to outlive them.
  pugi::xml_document styles;
  pugi::xml_document sheet;
  ASSERT_TRUE(styles.load_string(parts.at("xl/styles.xml").c_str()));
  ASSERT_TRUE(sheet.load_string(parts.at("xl/worksheets/sheet1.xml").c_str()));
  std::vector<pugi::xml_node> fonts;
  for (auto font : styles.child("styleSheet").child("fonts").children("font")) fonts.push_back(font);
  std::vector<unsigned> font_of_style;
  for (auto xf : styles.child("styleSheet").child("cellXfs").children("xf")) {
    font_of_style.push_back(xf.attribute("fontId").as_uint());
  }

  std::size_t cells = 0;
  for (auto row : sheet.child("worksheet").child("sheetData").children("row")) {
    for (auto cell : row.children("c")) {
      SCOPED_TRACE(cell.attribute("r").value());
      ++cells;
      // A cell without an `s` attribute reads as 0, which is also the default style index in the
      // format.
      const unsigned style = cell.attribute("s").as_uint();
      ASSERT_LT(style, font_of_style.size());
      ASSERT_LT(font_of_style[style], fonts.size());
      const auto font = fonts[font_of_style[style]];
      EXPECT_STREQ(font.child("name").attribute("val").value(), "DengXian");
      EXPECT_STREQ(font.child("sz").attribute("val").value(), "11");
      EXPECT_STREQ(font.child("scheme").attribute("val").value(), "minor");
      // A missing `<b>` gives an empty node, which converts to false. The comparison thus works
      // both ways: row 1 must be bold and the other rows must not be.
      EXPECT_EQ(static_cast<bool>(font.child("b")), row.attribute("r").as_uint() == 1);
    }
  }
  // Without this count the test would also pass on a sheet where the loops found no cells.
  EXPECT_EQ(cells, 8u);
}

TEST(WorkbookExport, ATermTheSheetCannotHoldFailsTheExportInsteadOfGoingMissing) {
  // A cell holds at most 32,767 characters.
  GlossaryWorkbook book{"English", "Chinese", {{"pump", "泵"}, {"seal", std::string(32'768, 'x')}}};
  // Caught by hand so that the message can be checked too. The long term is the second pair, and
  // with the header as row 1 it lands in row 3, in the target column.
  try {
    (void)build_glossary_workbook(book);
    ADD_FAILURE() << "the export succeeded without the long term";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("row 3, target"), std::string::npos) << error.what();
  }
  // One character shorter is exactly the limit and has to be accepted, so the two builds pin the
  // boundary from both sides. `rows[1]` counts pairs from zero, while the sheet read back includes
  // the header and has the same term in `rows[2]`.
  book.rows[1].target.resize(32'767);
  const TestFolder folder{"glossary-export-long"};
  const auto bytes = build_glossary_workbook(book);
  std::ofstream(folder / "Glossary.xlsx", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto sheet = read_first_sheet(folder / "Glossary.xlsx", "Glossary.xlsx");
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->rows.size(), 3u);
  EXPECT_EQ(sheet->rows[2][1].text.size(), 32'767u);
}

}  // namespace
}  // namespace sorvantide::glossary
