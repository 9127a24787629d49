// Files made to cost the reader far more than their size: repeated ids, mark-up that
// never closes, trees much larger than their text. The reader's work must grow with the
// file, and a tree too large for memory is refused before it is built.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "document/file_tables.hpp"
#include "document/markup_scan.hpp"
#include "document/sdlxliff_reader.hpp"
#include "document/segment_list.hpp"
#include "document/tree_budget.hpp"

namespace sorvantide::document {
namespace {

std::string repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

Segment with_id(const std::string& id) {
  Segment s;
  s.id = id;
  return s;
}

TEST(RepeatedIdsTest, EveryRepeatGetsTheNextFreeSuffix) {
  std::vector<Segment> segments;
  SegmentList list(segments);
  struct Add {
    const char* id;
    int file;
    const char* expected;
  };
  const std::vector<Add> adds = {
      {"a", 1, "a"},          {"a", 1, "a_f1"},      {"a", 1, "a_f1_2"},   {"a_f1_4", 1, "a_f1_4"},
      {"a", 1, "a_f1_3"},     {"a", 1, "a_f1_5"},    {"a", 2, "a_f2"},     {"a", 2, "a_f2_2"},
      {"a_f1", 1, "a_f1_f1"}, {"a", 1, "a_f1_6"},    {"b", 2, "b"},        {"b", 2, "b_f2"},
  };
  for (const Add& add : adds) list.add(with_id(add.id), add.file);
  ASSERT_EQ(segments.size(), adds.size());
  for (std::size_t i = 0; i < adds.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(segments[i].id, adds[i].expected);
  }
}

// Thousands of units sharing one id: the work to place them grows with their number.
TEST(RepeatedIdsTest, PlacingOneIdManyTimesCostsInProportion) {
  auto comparisons = [](int units) {
    std::vector<Segment> segments;
    SegmentList list(segments);
    for (int i = 0; i < units; ++i) list.add(with_id("a"), 1);
    EXPECT_EQ(segments.back().id, "a_f1_" + std::to_string(units - 1));
    return list.id_comparisons();
  };
  const std::size_t small = comparisons(8000);
  const std::size_t large = comparisons(32000);
  // Four times the units: about four times the work (sixteen times when each repeat
  // tried every taken suffix again).
  EXPECT_LT(large, 6 * small) << small << " then " << large;
}

// "<tag></" many times: each start tag is a candidate definition whose closing tag
// never comes.
std::string unclosed_tags(int count) { return repeat("<tag></", count); }

TEST(DefinitionScanTest, UnclosedCandidatesCostOnePass) {
  auto steps = [](const std::string& text) {
    markup::ElementScanner scan(text);
    std::size_t pos = 0;
    int found = 0;
    while (auto e = scan.next(pos, {"tag", "cmt-def"}, false)) {
      EXPECT_FALSE(e->has_closing_tag);
      pos = e->start + 1;
      ++found;
    }
    EXPECT_GT(found, 0);
    return scan.steps();
  };
  const std::size_t small = steps(unclosed_tags(20000));
  const std::size_t large = steps(unclosed_tags(80000));
  EXPECT_LT(large, 6 * small) << small << " then " << large;
  EXPECT_LT(large, 10u * 80000u);

  // Inside a comment they are text: the scan steps over the comment at once.
  const std::string in_comment = "<header><!--" + unclosed_tags(80000) + "--><tag id=\"t\"></tag></header>";
  markup::ElementScanner scan(in_comment);
  const auto found = scan.next(0, {"tag"}, false);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start, in_comment.find("<tag id="));
  EXPECT_LT(scan.steps(), 10u);
}

TEST(DefinitionScanTest, MarkupInCommentsSectionsAndInstructionsIsNotADefinition) {
  const std::string comment_fixture = "<xliff><file><header><!--" + unclosed_tags(80000) + "--></header></file></xliff>";
  const FileTables from_comment = read_file_tables(comment_fixture);
  EXPECT_TRUE(from_comment.tag_defs.empty());
  EXPECT_NO_THROW(parse_document(comment_fixture, "a.xliff"));

  const std::string real = "<tag id=\"t1\"><ph>&lt;br/&gt;</ph></tag>";
  struct Case {
    const char* what;
    std::string header;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"plain", real, {"t1"}},
      {"in a comment", "<!--" + real + "-->", {}},
      {"in CDATA", "<![CDATA[" + real + "]]>", {}},
      {"in an instruction", "<?pi " + real + "?>", {}},
      {"after a comment", "<!-- <tag id=\"t0\"> -->" + real, {"t1"}},
      {"closing tag in a comment", "<tag id=\"t2\"><ph>x</ph><!-- </tag> -->y</tag>", {"t2"}},
      {"unterminated comment", real + "<!-- " + real, {"t1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileTables tables = read_file_tables("<xliff><file><header><tag-defs>" + c.header +
                                               "</tag-defs></header></file></xliff>");
    std::vector<std::string> ids;
    for (const auto& [id, definition] : tables.tag_defs) ids.push_back(id);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(DefinitionScanTest, CancelStopsTheScan) {
  std::atomic<bool> cancel{true};
  EXPECT_THROW(read_file_tables(unclosed_tags(80000), &cancel), ParseCancelled);
  const std::string document = "<xliff><file><header>" + unclosed_tags(80000) +
                               "</header><body><trans-unit id=\"1\"><source>s</source></trans-unit></body></file></xliff>";
  EXPECT_THROW(parse_document(document, "a.xliff", &cancel), ParseCancelled);
}

TEST(TreeBudgetTest, CountsWhatTheParserBuilds) {
  const TreeCost cost = measure_tree("<a x=\"1\" y='>'><b/>text<!-- <c/> --><![CDATA[<d/>]]></a>", 100, UINT64_MAX);
  EXPECT_EQ(cost.nodes, 4u);  // a, b, the text, the CDATA section
  EXPECT_EQ(cost.attributes, 2u);
  EXPECT_FALSE(cost.too_deep);
  EXPECT_TRUE(measure_tree("<a><b><c/></b></a>", 2, UINT64_MAX).too_deep);
  EXPECT_FALSE(measure_tree("<a><b/><b/></a>", 2, UINT64_MAX).too_deep);
}

// Shapes whose tree is many times their text, anywhere in the document: refused with
// the budget's message (or the nesting limit) before the tree is built.
TEST(TreeBudgetTest, TreesFarLargerThanTheirTextAreRefused) {
  constexpr const char* kBudgetMessage = "The file has too many elements and attributes to read";
  auto unit = [](const std::string& content) {
    return "<trans-unit id=\"u\"><source>" + content + "</source></trans-unit>";
  };
  struct Case {
    const char* what;
    std::string text;
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {"empty elements", "<xliff>" + repeat("<x/>", 600000) + "</xliff>", kBudgetMessage},
      {"attributes", "<xliff>" + repeat("<x a=\"\" b=\"\" c=\"\"/>", 200000) + "</xliff>", kBudgetMessage},
      {"empty elements in one unit", "<xliff><file><body>" + unit(repeat("<x/>", 600000)) + "</body></file></xliff>",
       kBudgetMessage},
      {"deep nesting", "<xliff>" + repeat("<g>", 200000) + repeat("</g>", 200000) + "</xliff>",
       "Maximum nested tags exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      parse_document(c.text, "a.xliff");
      ADD_FAILURE() << "accepted";
    } catch (const ParseError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
    }
  }
  // The same shapes, small, still open.
  EXPECT_NO_THROW(parse_document("<xliff>" + repeat("<x/>", 1000) + "</xliff>", "a.xliff"));
}

}  // namespace
}  // namespace sorvantide::document
