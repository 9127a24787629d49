// Header detection, cell words and rows → terms, as a glossary author writes them.
#include "glossary/sheet_terms.hpp"

#include <gtest/gtest.h>

#include "glossary/glossary_text.hpp"

namespace sorvantide::glossary {
namespace {

// Columns are numbered from 0 without gaps, and an empty string still becomes a cell with empty
// text. A test that needs a missing cell has to write the column itself, as {{2, "text"}} does.
SheetRow row(std::initializer_list<std::string> texts) {
  SheetRow out;
  std::uint32_t column = 0;
  for (const auto& text : texts) out.push_back({column++, text});
  return out;
}

// Lists the columns that were found in key order, not in sheet order: a sheet with note, target
// and source in columns 0, 1 and 2 gives "source=2 target=1 note=0". Keys without a column are
// left out.
std::string describe(const GlossaryColumns& columns) {
  // Position k here names the key with value k, so this list must have the same order and length
  // as the column keys.
  static const char* names[] = {"source", "target", "note", "sourceVariants", "targetVariants", "germanTargetPattern",
                                "germanSourcePattern", "forbiddenTargets", "caseSensitive", "occurrencePolicy",
                                "checkTargetWithoutSource"};
  std::string out;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (columns[k]) out += std::string(out.empty() ? "" : " ") + names[k] + "=" + std::to_string(*columns[k]);
  }
  return out;
}

TEST(GlossaryHeader, NormalisesCellsAsTheAliasTableExpects) {
  // Trimming comes before underscores and dashes turn into spaces, so "source_" keeps a space at
  // its end. Runs collapse to one space: "Source__--Term" becomes "source term". The ideographic
  // space and the no-break space are trimmed like ordinary ones.
  struct Case {
    std::string cell;
    std::string normalized;
  } cases[] = {
      {"  Source_Term ", "source term"},
      {"source-term", "source term"},
      {"source_", "source "},
      {"Source__--Term", "source term"},
      {"Source _ Term", "source term"},
      {"EN", "en"},
      {"zh-CN", "zh cn"},
      {"\u3000译文\u00a0", "译文"},
      {"CASE\tSensitive", "case sensitive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(normalize_header_cell(c.cell), c.normalized);
  }
}

TEST(GlossaryHeader, ResolvesColumnsAndDecidesWhetherTheFirstRowIsAHeader) {
  // A header needs both a source and a target column. "zh-CN" normalises to "zh cn", which is no
  // language word, so that row stays data, while "EN" and "ZH" together make a header. When two
  // cells match the same key the left one wins: "Source" in column 2 beats "source text" in column
  // 3.
  struct Case {
    const char* name;
    SheetRow row;
    bool header;
    std::string columns;
  } cases[] = {
      {"plain English header", row({"Source", "Target", "Note"}), true, "source=0 target=1 note=2"},
      {"language codes with region are no language words", row({"EN", "zh-CN"}), false, ""},
      {"two language words", row({"EN", "ZH"}), true, "source=0 target=1"},
      {"aliases", row({"Term", "Translation", "Comment"}), true, "source=0 target=1 note=2"},
      {"source without target", row({"Source", "Remark"}), false, "source=0"},
      {"a single cell is never a header", row({"Source"}), false, "source=0"},
      {"underscores and dashes", row({"Source_Term", "target-term"}), true, "source=0 target=1"},
      {"trailing underscore matches nothing", row({"source_", "target"}), false, "target=1"},
      {"leftmost alias wins", row({"note", "Target", "Source", "source text"}), true, "source=2 target=1 note=0"},
      {"Chinese aliases and every key",
       row({"原文", "译文", "备注", "原文变体", "可接受译法", "德语目标匹配规则", "德语源匹配规则", "禁用译法",
            "区分大小写", "出现次数策略", "检查译文额外术语"}),
       true,
       "source=0 target=1 note=2 sourceVariants=3 targetVariants=4 germanTargetPattern=5 germanSourcePattern=6 "
       "forbiddenTargets=7 caseSensitive=8 occurrencePolicy=9 checkTargetWithoutSource=10"},
      {"language words only when neither alias matched", row({"english", "german", "target"}), false, "target=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_glossary_header_row(c.row), c.header);
    // Columns are checked for rows that are no header too, because resolving can find a part of
    // them: "Source" beside "Remark" gives source=0 and is still no header.
    EXPECT_EQ(describe(resolve_glossary_columns(c.row)), c.columns);
  }
}

TEST(GlossaryHeader, AliasTableKeepsItsOrderAndEveryAliasResolvesToItsKey) {
  const auto& table = glossary_header_aliases();
  ASSERT_EQ(table.size(), kGlossaryColumnCount);
  for (std::size_t k = 0; k < table.size(); ++k) {
    // The key's value must equal its place in the table, so that a key can serve as an index into
    // the resolved columns.
    EXPECT_EQ(static_cast<std::size_t>(table[k].key), k);
    for (const auto alias : table[k].aliases) {
      SCOPED_TRACE(std::string(alias));
      // Every alias is already in normal form, or no header cell could ever match it.
      EXPECT_EQ(normalize_header_cell(alias), alias);
    }
  }
}

TEST(GlossaryCells, SplitsListsAndReadsYesNoAndOccurrenceWords) {
  // Both the ASCII and the full-width semicolon separate, as does the bar. The empty item between
  // the two semicolons is dropped.
  EXPECT_EQ(split_term_list("a|b；c;;d"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Line breaks inside a cell separate as well. Items are trimmed first, so the ones that held
  // only spaces disappear.
  EXPECT_EQ(split_term_list(" a \r\n b |  | "), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(split_term_list("").empty());

  // An absent flag is not the same as false: "Y" and the empty cell say nothing, while "No" and
  // "0" say false. "once" and "At least once" both give the policy "every", and an unknown word
  // such as "twice" gives none.
  struct Case {
    std::string word;
    std::optional<bool> flag;
    std::optional<std::string> policy;
  } cases[] = {
      {"Yes", true, std::nullopt},   {" TRUE ", true, std::nullopt}, {"1", true, std::nullopt},
      {"是", true, std::nullopt},    {"区分", true, std::nullopt},   {"No", false, std::nullopt},
      {"忽略", false, std::nullopt}, {"0", false, std::nullopt},     {"Y", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt}, {"once", std::nullopt, "every"}, {"At least once", std::nullopt, "every"},
      {"逐处", std::nullopt, "every"}, {"twice", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(parse_yes_no(c.word), c.flag);
    EXPECT_EQ(parse_occurrence_policy(c.word), c.policy);
  }
}

TEST(GlossaryRows, HeaderRowMapsEveryFieldAndDataRowsKeepTheirPositions) {
  Sheet sheet;
  // The third row has a single cell in the note column and therefore no source. In the last row
  // "Y" and "maybe" are not understood, so these fields must be missing from the term instead of
  // being set to false.
  sheet.rows = {
      row({"Source", "Target", "Note", "Source Variants", "Forbidden Targets", "Case Sensitive", "Occurrence Policy",
           "Check target without source", "German target pattern"}),
      row({" pump ", " 泵 ", " main ", "pumps|Pump", "水泵；抽水机", "yes", "once", "no", " Pumpe[n]? "}),
      {{2, "note without source"}},
      row({"valve", "", "", "", "", "Y", "", "maybe", ""}),
  };
  const auto terms = terms_from_sheet(sheet, "file_1_abcde", "terms.xlsx");
  ASSERT_EQ(terms.size(), 2u);
  // List cells become arrays, and texts are trimmed, including the pattern. The dump also fixes
  // the order in which the fields are written.
  EXPECT_EQ(to_json(terms[0]).dump(),
            R"({"id":"file_1_abcde_1","source":"pump","target":"泵","sourceVariants":["pumps","Pump"],)"
            R"("germanTargetPattern":"Pumpe[n]?","forbiddenTargets":["水泵","抽水机"],"caseSensitive":true,)"
            R"("occurrencePolicy":"every","checkTargetWithoutSource":false,"note":"main","fileId":"file_1_abcde",)"
            R"("fileName":"terms.xlsx"})");
  // Row 2 had no source: the next row is still number 3, and a row without a target stays.
  EXPECT_EQ(to_json(terms[1]).dump(),
            R"({"id":"file_1_abcde_3","source":"valve","target":"","fileId":"file_1_abcde","fileName":"terms.xlsx"})");
}

TEST(GlossaryRows, WithoutAHeaderColumnsAreSourceTargetNote) {
  Sheet sheet;
  // The first row looks like language codes, but the region in "zh-CN" keeps it from being a
  // header. It is therefore imported as a term, and the fourth cell of the next row has no
  // meaning.
  sheet.rows = {row({"EN", "zh-CN"}), row({"seal", "密封件", "n", "ignored"})};
  const auto terms = terms_from_sheet(sheet, "f", "g.csv");
  ASSERT_EQ(terms.size(), 2u);
  // Without a header the numbering starts at the very first row.
  EXPECT_EQ(terms[0].id, "f_1");
  EXPECT_EQ(terms[0].source, "EN");
  EXPECT_EQ(terms[0].target, "zh-CN");
  EXPECT_EQ(terms[1].note, "n");
  EXPECT_TRUE(terms[1].source_variants.empty());
}

TEST(GlossaryRows, AHeaderAloneGivesNoTerms) {
  Sheet sheet;
  sheet.rows = {row({"source", "target"})};
  EXPECT_TRUE(terms_from_sheet(sheet, "f", "g.csv").empty());
  // A sheet with no rows has no first row to test for a header, and must give an empty list as
  // well.
  EXPECT_TRUE(terms_from_sheet(Sheet{}, "f", "g.csv").empty());
}

}  // namespace
}  // namespace sorvantide::glossary
