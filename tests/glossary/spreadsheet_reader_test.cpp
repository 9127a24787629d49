// The three workbook formats read from real files written at test time, and hostile
// packages that must fail with a message instead of exhausting the process.
#include "glossary/spreadsheet_reader.hpp"

#include <gtest/gtest.h>
#include <unicode/unistr.h>
#include <xlsxwriter.h>

#include <fstream>

#include "glossary/csv_encoding.hpp"
#include "glossary/spreadsheet_import.hpp"
#include "glossary/xls_fixture.hpp"
#include "glossary/zip_fixture.hpp"
#include "support/test_folder.hpp"
#include "util/utf8.hpp"

namespace sorvantide::glossary {
namespace {

namespace fs = std::filesystem;
using sorvantide::testing::TestFolder;
using testing::minimal_xlsx;
using testing::write_zip;

// "A1=text B1=text | A2=…": every row with its cells, for comparing whole sheets.
std::string describe(const Sheet& sheet) {
  std::string out;
  for (const auto& row : sheet.rows) {
    // The separator depends on text already written, so a leading row without cells would leave no
    // trace in the result.
    if (!out.empty()) out += " | ";
    std::string cells;
    for (const auto& cell : row) {
      if (!cells.empty()) cells += " ";
      // Columns are printed as numbers from 0, so a skipped column shows as a gap. Row numbers are
      // not printed, so a skipped sheet row cannot be seen.
      cells += std::to_string(cell.column) + "=" + cell.text;
    }
    out += cells;
  }
  return out;
}

// Binary mode keeps line endings as given, and the explicit size lets the bytes contain zeros. The
// stream closes when the statement ends, so the file is complete on return.
void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Catches SpreadsheetError alone. An exception of another type escapes and fails the test, which
// shows that a library's own error was not translated. The text "(no error)" also serves as an
// expected value for input that must be accepted.
std::string message_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const SpreadsheetError& error) {
    return error.what();
  }
  return "(no error)";
}

class SpreadsheetReaderTest : public ::testing::Test {
 protected:
  TestFolder folder{"glossary-reader"};
};

TEST_F(SpreadsheetReaderTest, XlsxFromAnOfficeWriterGivesCachedValuesOfTheFirstSheet) {
  const auto path = folder / "terms.xlsx";
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* first = workbook_add_worksheet(workbook, "Terms");
  lxw_worksheet* second = workbook_add_worksheet(workbook, "Other");
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);
  worksheet_write_string(first, 0, 0, "Source", bold);
  worksheet_write_string(first, 0, 1, "Target", bold);
  // Row 1 is left unwritten to make a gap, and the markup characters must come back unescaped.
  worksheet_write_string(first, 2, 0, "pump & seal <1>", nullptr);
  worksheet_write_number(first, 2, 1, 12, nullptr);
  worksheet_write_number(first, 2, 2, 0.5, nullptr);
  worksheet_write_boolean(first, 3, 0, 1, nullptr);
  // The cached result differs from what the formula would give, so the test can tell a reader that
  // takes the stored value from one that calculates.
  worksheet_write_formula_str(first, 3, 1, "=A3&\"!\"", nullptr, "cached text");
  worksheet_write_formula_num(first, 3, 3, "=1+1", nullptr, 2);
  worksheet_write_blank(first, 4, 0, bold);  // formatted but empty: no cell
  // Column 27 is written as AB: A to Z are 0 to 25, AA is 26. This covers cell references with two
  // letters.
  worksheet_write_string(first, 5, 27, "far right", nullptr);
  worksheet_write_string(second, 0, 0, "not read", nullptr);
  // The library writes the file and frees the workbook here. Until this call there is nothing to
  // read, and afterwards the sheet and format pointers are dead.
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

  const auto sheet = read_first_sheet(path, "terms.xlsx");
  ASSERT_TRUE(sheet);
  // The unwritten row 1 and the row with just a blank formatted cell are both missing. The boolean
  // is read as the word "true", and the number 12 has no decimals.
  EXPECT_EQ(describe(*sheet), "0=Source 1=Target | 0=pump & seal <1> 1=12 2=0.5 | 0=true 1=cached text 3=2 | 27=far right");
}

TEST_F(SpreadsheetReaderTest, XlsxFollowsTheWorkbookOrderRelationshipsAndRichSharedStrings) {
  const auto path = folder / "rich.xlsx";
  // The elements carry a namespace prefix, so names must be matched without it. The second cell
  // has no reference and takes the column after its neighbour: B is 1, so it gets 2. The first
  // shared string joins its two runs to "Pumpe" and leaves out the phonetic text, and the inline
  // string keeps its outer spaces.
  write_zip(path,
            minimal_xlsx(R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
                         R"(<x:row><x:c r="B1" t="s"><x:v>0</x:v></x:c><x:c t="s"><x:v>1</x:v></x:c></x:row>)"
                         R"(<x:row r="3"><x:c r="A3" t="s"><x:v>7</x:v></x:c></x:row>)"
                         R"(<x:row r="4"><x:c r="A4" t="inlineStr"><x:is><x:t xml:space="preserve"> a&amp;b </x:t></x:is></x:c></x:row>)"
                         R"(</x:sheetData></x:worksheet>)",
                         R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                         R"(<si><r><t>Pum</t></r><r><rPr><b/></rPr><t>pe</t></r><rPh><t>ポンプ</t></rPh></si>)"
                         R"(<si><t>泵</t></si></sst>)"));
  const auto sheet = read_first_sheet(path, "rich.xlsx");
  ASSERT_TRUE(sheet);
  // The shared string index 7 does not exist: that cell counts as empty, and so does its row.
  EXPECT_EQ(describe(*sheet), "1=Pumpe 2=泵 | 0= a&b ");
}

TEST_F(SpreadsheetReaderTest, XlsGivesTheFirstSheetsTextAndNumbers) {
  const auto path = folder / "terms.xls";
  // Sheet row 1 is absent, and the last row has a value in column 1 but no source, so a reading
  // gives three rows while an import gives one term.
  testing::write_xls(path, {{"Terms",
                             {{0, 0, std::string("Source")}, {0, 1, std::string("Target")},
                              {2, 0, std::string("pump")}, {2, 1, std::string("泵")}, {2, 2, 12.0},
                              {3, 1, 0.5}}},
                            {"Other", {{0, 0, std::string("not read")}}}});
  const auto sheet = read_first_sheet(path, "terms.xls");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(describe(*sheet), "0=Source 1=Target | 0=pump 1=泵 2=12 | 1=0.5");
  const auto imported = import_glossary_spreadsheet(path, "terms.xls", "f", 5);
  ASSERT_EQ(imported.terms.size(), 1u);
  EXPECT_EQ(imported.terms[0].id, "f_1");  // the empty sheet row is no data row
  EXPECT_EQ(imported.terms[0].target, "泵");

  SpreadsheetLimits few;
  // The first sheet has 2 + 3 + 1 = 6 cells, so a limit of 3 is passed within its second row.
  few.max_cells = 3;
  EXPECT_EQ(message_of([&] { read_first_sheet(path, "terms.xls", few); }), "The spreadsheet has more than 3 cells.");
}

TEST_F(SpreadsheetReaderTest, AWorkbookWithoutSheetsIsEmpty) {
  const auto path = folder / "empty.xlsx";
  write_zip(path, {{"xl/workbook.xml", R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets/></workbook>)"}});
  // The reader reports a workbook without sheets as an absent result and not as an error. It is
  // the import that turns this into a message for the user.
  EXPECT_FALSE(read_first_sheet(path, "empty.xlsx"));
  EXPECT_EQ(message_of([&] { import_glossary_spreadsheet(path, "empty.xlsx", "f", 0); }), "Empty spreadsheet");
}

TEST_F(SpreadsheetReaderTest, HostilePackagesFailWithAReason) {
  // Limits far below the size of the inputs keep the test quick: 1 MB for a part, 2 MB for the
  // whole package and 1000 cells.
  SpreadsheetLimits small;
  small.max_part_bytes = 1 << 20;
  small.max_unpacked_bytes = 2 << 20;
  small.max_cells = 1000;

  // The entities are nested, ten times ten letters here, and each further level would multiply the
  // text by ten. The expected message shows that the declaration itself is refused, whatever the
  // expansion would come to.
  const std::string laughs =
      R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
      R"(<row><c t="inlineStr"><is><t>&b;</t></is></c></row></sheetData></worksheet>)";
  std::string bomb_sheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  // 4 MB of spaces exceed both the limit for a part and the one for the package, yet they compress
  // to very little.
  bomb_sheet += std::string(4 << 20, ' ');
  bomb_sheet += "</sheetData></worksheet>";
  std::string huge_sheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  // 600 rows of two cells make 1200, so the limit of 1000 is crossed at the 501st row.
  for (int r = 0; r < 600; ++r) huge_sheet += R"(<row><c t="inlineStr"><is><t>a</t></is></c><c><v>1</v></c></row>)";
  huge_sheet += "</sheetData></worksheet>";
  // ZZZZZ is column 12,356,630 counted from one, while an Excel sheet ends at XFD, which is
  // 16,384. A reader that took it as given would pass a huge column number on to its callers.
  const std::string wide_sheet =
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
      R"(<row><c r="ZZZZZ1"><v>1</v></c></row></sheetData></worksheet>)";

  struct Case {
    const char* name;
    std::string sheet;
    std::string message;
  } cases[] = {
      {"entity expansion", laughs, "The workbook part of the first sheet declares a DOCTYPE, which is not allowed."},
      {"zip bomb", bomb_sheet, "The workbook unpacks to more data than a glossary can hold."},
      {"huge sheet", huge_sheet, "The spreadsheet has more than 1000 cells."},
      {"column beyond the sheet", wide_sheet, "The spreadsheet has more columns than a glossary can hold."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / (std::string(c.name) + ".xlsx");
    write_zip(path, minimal_xlsx(c.sheet));
    // Confirms that the package really is small on disk, so its refusal is due to what it unpacks
    // to and not to its file size.
    if (std::string(c.name) == "zip bomb") {
      EXPECT_LT(fs::file_size(path), 64u << 10);
    }
    // The whole message is compared, so a case that is refused for a different reason than the one
    // it is meant for fails.
    EXPECT_EQ(message_of([&] { read_first_sheet(path, "x.xlsx", small); }), c.message);
  }
}

// A sheet whose `cells` cells all name shared string 0, which is `text`.
testing::Parts repeated_shared_string(std::size_t cells, const std::string& text) {
  std::string sheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
  // The text is stored once in the package, and each row costs a few repetitive bytes, so a small
  // file can stand for a lot of cell text.
  for (std::size_t r = 0; r < cells; ++r) sheet += R"(<row><c t="s"><v>0</v></c></row>)";
  sheet += "</sheetData></worksheet>";
  return minimal_xlsx(sheet, R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>)" +
                                 text + "</t></si></sst>");
}

TEST_F(SpreadsheetReaderTest, TextRepeatedInManyCellsCountsForEachCellAgainstTheTextLimit) {
  SpreadsheetLimits two_mb;
  // The limit is 2,097,152 bytes. 32 cells of 65,536 bytes come to exactly that and are accepted,
  // so the limit is inclusive, and the 33rd cell goes over it.
  two_mb.max_cell_text_bytes = 2 << 20;
  const std::string chunk(64 << 10, 'x');
  const std::string refused_two_mb = "The spreadsheet's cells hold more text than the 2 MB a glossary can hold.";

  std::vector<testing::XlsCell> xls_cells;
  // 12 cells of 100 bytes make 1200, over the limit of 1000, although no single cell comes near
  // it. The sum passes 1000 at the eleventh cell.
  for (unsigned r = 0; r < 12; ++r) xls_cells.push_back({r, 0, std::string(100, 'y')});
  SpreadsheetLimits thousand_bytes;
  thousand_bytes.max_cell_text_bytes = 1000;
  std::string csv;
  // The line feeds belong to the file but not to a field, so the counted text is again 1200 bytes.
  for (int r = 0; r < 12; ++r) csv += std::string(100, 'z') + "\n";

  struct Case {
    const char* name;
    // Each case brings its own writer, so that three formats share one loop. The lambdas capture
    // local variables by reference and must run before this test returns.
    std::function<void(const fs::path&)> write;
    SpreadsheetLimits limits;
    std::string message;  // "(no error)" when the sheet is read
  };
  // The case with empty braces uses the default limits: 80 cells of 1 MB are 80 MB against 64 MB.
  // The messages also show how a limit is worded, in MB for 2 << 20 and in bytes for 1000.
  const std::vector<Case> cases = {
      {"xlsx: 32 cells of one 64 KB shared string, exactly the limit",
       [&](const fs::path& path) { write_zip(path, repeated_shared_string(32, chunk)); }, two_mb, "(no error)"},
      {"xlsx: 33 cells of it", [&](const fs::path& path) { write_zip(path, repeated_shared_string(33, chunk)); },
       two_mb, refused_two_mb},
      {"xlsx: the shipped limit against a 1 MB string in 80 cells",
       [&](const fs::path& path) { write_zip(path, repeated_shared_string(80, std::string(1 << 20, 'w'))); }, {},
       "The spreadsheet's cells hold more text than the 64 MB a glossary can hold."},
      {"xls: shared strings in 12 cells of 100 bytes",
       [&](const fs::path& path) { testing::write_xls(path, {{"Terms", xls_cells}}); }, thousand_bytes,
       "The spreadsheet's cells hold more text than the 1000 bytes a glossary can hold."},
      {"csv: 12 fields of 100 bytes", [&](const fs::path& path) { write_bytes(path, csv); }, thousand_bytes,
       "The spreadsheet's cells hold more text than the 1000 bytes a glossary can hold."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name has no extension, so the format has to be recognised from the content. Each case
    // overwrites the file of the one before.
    const auto path = folder / "repeated";
    c.write(path);
    // Shows that neither the file size nor the package limits would catch these inputs early: the
    // repeated text has to be counted cell by cell.
    EXPECT_LT(fs::file_size(path), 16u << 10) << "a small file";
    EXPECT_EQ(message_of([&] { read_first_sheet(path, "repeated", c.limits); }), c.message);
  }
}

TEST_F(SpreadsheetReaderTest, FilesThatAreNotWhatTheirNameSaysOrTooLargeAreRefused) {
  // The content would be good CSV, but the name promises a workbook. The reader refuses the
  // mismatch and does not fall back to CSV.
  write_bytes(folder / "fake.xlsx", "source,target\n");
  EXPECT_EQ(message_of([&] { read_first_sheet(folder / "fake.xlsx", "fake.xlsx"); }),
            "The file is not a valid .xlsx workbook.");
  // The bytes begin with the zip signature, so the file passes for an .xlsx at first sight and
  // fails when it is unpacked.
  write_bytes(folder / "broken.xlsx", "PK\x03\x04 not really a zip");
  // Only a part of the message is compared, which leaves room for details that come from the
  // unpacking library.
  EXPECT_NE(message_of([&] { read_first_sheet(folder / "broken.xlsx", "broken.xlsx"); }).find("not a readable xlsx"),
            std::string::npos);
  // A truncated zip header for which libarchive gives no message at all.
  write_bytes(folder / "truncated.xlsx", std::string("PK\x03\x04PuSr\x9d\x03oKNote\npump,\"\xe6\xb3\xab\x9e#\x98\x97\x04t,N", 34));
  EXPECT_NE(message_of([&] { read_first_sheet(folder / "truncated.xlsx", "truncated.xlsx"); }).find("not a readable xlsx"),
            std::string::npos);
  // The first eight bytes are the compound file signature with which .xls workbooks begin, and the
  // zeros after it are no usable header. The failure thus comes from opening the workbook, not
  // from the check of the name against the content.
  write_bytes(folder / "broken.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\0'));
  EXPECT_NE(message_of([&] { read_first_sheet(folder / "broken.xls", "broken.xls"); }).find("not a readable xls"),
            std::string::npos);
  SpreadsheetLimits tiny;
  // The file has six bytes, two more than allowed, and the message names the limit that was in
  // force.
  tiny.max_file_bytes = 4;
  write_bytes(folder / "big.csv", "a,b,c\n");
  EXPECT_EQ(message_of([&] { read_first_sheet(folder / "big.csv", "big.csv", tiny); }),
            "The file is larger than the 4 bytes spreadsheet limit.");
}

TEST(CsvReader, ReadsQuotingSeparatorsAndEncodings) {
  // Empty fields give no cell but keep their place, so "a,,c" fills columns 0 and 2, and lines
  // with nothing but separators give no row. A "sep=" line sets the separator and is not data
  // itself, after which the comma is plain text. The UTF-16 case states its length of 10 because
  // its literal contains zero bytes, and it is split after the mark because the letter "a" would
  // otherwise be read as part of the hex escape.
  struct Case {
    const char* name;
    std::string bytes;
    std::string sheet;
  } cases[] = {
      {"commas and quotes", "source,target\r\n\"a, b\",\"say \"\"hi\"\"\"\n", "0=source 1=target | 0=a, b 1=say \"hi\""},
      {"line break inside quotes", "\"x\ny\",z\n", "0=x\ny 1=z"},
      {"empty lines and fields", "a,,c\n\n,,\n,b\n", "0=a 2=c | 1=b"},
      {"semicolons", "source;target;note\nPumpe;泵;n\n", "0=source 1=target 2=note | 0=Pumpe 1=泵 2=n"},
      {"tabs", "a\tb\n", "0=a 1=b"},
      {"sep line", "sep=|\na|b,c\n", "0=a 1=b,c"},
      {"numbers stay as written", "012,1.50\n", "0=012 1=1.50"},
      {"UTF-8 BOM", "\xEF\xBB\xBFsource,target\n", "0=source 1=target"},
      {"UTF-16LE BOM", std::string("\xFF\xFE" "a\0,\0\xF5\x6C\n\0", 10), "0=a 1=泵"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The languages are passed for all cases alike, though these bytes can be decoded without such
    // a hint.
    EXPECT_EQ(describe(read_csv_sheet(c.bytes, {}, {"en", "zh-CN"})), c.sheet);
  }
}

// `text` (UTF-8) in a legacy character set, as a program that does not write UTF-8 saves it.
std::string encoded(const std::string& text, const char* charset) {
  const auto unicode = icu::UnicodeString::fromUTF8(text);
  // Four bytes for each UTF-16 unit are enough for the character sets used here, with a little
  // room for a terminator.
  std::string out(static_cast<std::size_t>(unicode.length()) * 4 + 4, '\0');
  // The conversion is an argument of resize and so runs first, into the full buffer. It returns
  // the number of bytes written without the terminator, and the string is then cut to that length.
  out.resize(static_cast<std::size_t>(
      unicode.extract(0, unicode.length(), out.data(), static_cast<std::uint32_t>(out.size()), charset)));
  return out;
}

TEST(CsvReader, ALegacyEncodingIsReadOnlyWhenTheGlossarysLanguagesClearlyPickIt) {
  const std::string german = "Quelle;Ziel\r\nGerät;device\r\nGröße;size\r\nÜbersicht;overview\r\nPrüfung;test\r\n";
  // The first line carries "EN" and "DE", so this text can be decoded although its case passes no
  // languages. The plain German text has ordinary headings there and is refused without a
  // language.
  const std::string named_german = "EN;DE\r\ndevice;Gerät\r\nsize;Größe\r\nouter diameter;Außendurchmesser\r\n";
  const std::string japanese = "source,target\r\ndevice,装置\r\nsize,サイズ\r\noverview,概要\r\nsettings,設定\r\n";
  const std::string korean = "source,target\r\ndevice,장치\r\nsize,크기\r\noverview,개요\r\nsettings,설정\r\n";
  const std::string chinese = "source,target\r\ndevice,设备\r\nsize,尺寸\r\noverview,概述\r\nsettings,设置\r\n";
  const std::string traditional = "source,target\r\ndevice,設備\r\nsize,尺寸\r\noverview,概述\r\nsettings,設定\r\n";
  const std::string russian = "source,target\r\ndevice,устройство\r\nsize,размер\r\noverview,обзор\r\n";
  // Read in ISO-8859-2 as well, with "è", "û" and "à" turned into other letters.
  const std::string french_names =
      german + "crème brûlée;Crème brûlée\r\nà la carte;à la carte\r\nbouclé;Bouclé\r\n";
  // The same text appears with different languages on purpose: the Japanese bytes are read for a
  // glossary with "ja" and refused for one with "zh-CN". The languages decide which character sets
  // are considered, and a refusal is preferred to a wrong guess that would fill the glossary with
  // garbled terms.
  struct Case {
    const char* name;
    std::string text;  // UTF-8
    const char* charset;
    std::vector<std::string> languages;
    bool read;  // false: refused
  };
  const std::vector<Case> cases = {
      {"German from Excel with the check page's default languages", german, "windows-1252", {"en", "zh-CN"}, true},
      {"German whose first line names its languages", named_german, "windows-1252", {}, true},
      {"Japanese in Shift-JIS", japanese, "Shift_JIS", {"en", "ja"}, true},
      {"Korean in EUC-KR", korean, "EUC-KR", {"en-US", "ko-KR"}, true},
      {"Chinese in GB18030", chinese, "GB18030", {"en", "zh-CN"}, true},
      {"Traditional Chinese in Big5", traditional, "Big5", {"en", "zh-TW"}, true},
      {"German with French names, which ISO-8859-2 reads otherwise", french_names, "windows-1252", {"en", "zh"}, true},
      {"German with no language known", german, "windows-1252", {}, false},
      {"Japanese when the glossary is English and Chinese", japanese, "Shift_JIS", {"en", "zh-CN"}, false},
      {"Korean when the glossary is English and German", korean, "EUC-KR", {"en", "de"}, false},
      {"Chinese when the glossary is Korean", chinese, "GB18030", {"en", "ko"}, false},
      // Latin-1 reads these bytes as "ðàçìåð": letters, but no Western word looks like that.
      {"Russian when the glossary is English and Chinese", russian, "windows-1251", {"en", "zh"}, false},
      // ISO-8859-5 reads these bytes as Cyrillic with capitals in the middle of words.
      {"Chinese when the glossary is English and Russian", chinese, "GB18030", {"en", "ru"}, false},
      // Seven characters read as Big5 give common traditional ones too: too few to tell.
      {"two rows of Chinese", "原文,译文\r\n泵,水泵\r\n", "GB18030", {"en", "zh"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = encoded(c.text, c.charset);
    // If the bytes were valid UTF-8 they could be taken as such, and the case would say nothing
    // about legacy encodings. utf16_length gives no value for invalid UTF-8, which is what is
    // required here.
    ASSERT_FALSE(util::utf16_length(bytes)) << "the fixture is not valid UTF-8";
    if (c.read) {
      // The complete text must come back, line endings included, so one wrongly mapped letter
      // fails the case.
      EXPECT_EQ(decode_csv_text(bytes, c.languages), c.text);
    } else {
      EXPECT_EQ(message_of([&] { decode_csv_text(bytes, c.languages); }), kUnknownCsvEncoding);
      // The refusal must also reach callers that go through the sheet reader, with the same
      // message.
      EXPECT_EQ(message_of([&] { read_csv_sheet(bytes, {}, c.languages); }), kUnknownCsvEncoding);
    }
  }
}

TEST(CsvReader, TheFirstLineNamesLanguagesByWordOrCode) {
  // Codes lose their region, so "de-DE" gives "de" and "zh_CN" gives "zh", in the order of the
  // line. A leading "sep=" line is passed over, quotes are removed, and words such as "Note" name
  // no language. The line is examined before the encoding is known, so bytes like \xF6 must not
  // disturb the search for "DE" beside them.
  struct Case {
    std::string bytes;
    std::vector<std::string> languages;
  } cases[] = {
      {"Source;Target\r\nGer\xE4t;device\r\n", {}},
      {"EN,ZH\n", {"en", "zh"}},
      {"English;German;Note\n", {"en", "de"}},
      {"sep=;\n\"de-DE\";\"zh_CN\"\n", {"de", "zh"}},
      {"Src|Tgt|Term\n", {}},
      {"Gr\xF6\xDF" "e;DE\n", {"de"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(languages_named_in_first_line(c.bytes), c.languages);
  }
}

TEST(NumberText, WritesNumbersAsTheInterfaceWould) {
  // The texts follow JavaScript's rules: whole numbers have no decimal point, 1e21 is where
  // exponents start for large values, and exponents are not padded with zeros. 0.1 + 0.2 needs
  // seventeen digits to be read back as the same double, so it must not be rounded to 0.3.
  struct Case {
    double value;
    const char* text;
  } cases[] = {{12, "12"}, {0.5, "0.5"}, {-3.25, "-3.25"}, {1e21, "1e+21"}, {1.5e-7, "1.5e-7"}, {123456789012, "123456789012"}, {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(number_text(c.value), c.text);
  }
}

}  // namespace
}  // namespace sorvantide::glossary
