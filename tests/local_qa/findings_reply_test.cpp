// The local run's reply: written line by line (no JSON value of the list), it must read
// back into exactly the records QAIssue::to_json writes, key order included.
#include "local_qa/commands/findings_reply.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "local_qa/findings_reply_decode.hpp"
#include "local_qa/texts.hpp"

namespace sorvantide::local_qa {
namespace {

QAIssue finding(std::string segment, Severity severity, std::string category, std::string message,
                std::optional<RuleKey> rule = std::nullopt) {
  QAIssue issue;
  issue.segment_id = std::move(segment);
  issue.origin = "local";
  issue.severity = severity;
  issue.category = std::move(category);
  issue.message = std::move(message);
  issue.rule = rule;
  return issue;
}

// Every field set, with texts that need escaping.
QAIssue every_field() {
  QAIssue issue = finding("u1_2_0", Severity::critical, "Tag \"Order\"", "Line\none\ttab \\ back\x01", *parse_rule_name("tag_extra"));
  issue.suggestion = "Größe";
  issue.source_highlight = "数字";
  issue.source_highlight_index = 0;
  issue.target_highlight = "😀";
  issue.target_highlight_index = 4;
  issue.source_highlights = std::vector<HighlightSpan>{{"a", 1, std::nullopt}, {"", 2, std::string("b")}};
  issue.target_highlights = std::vector<HighlightSpan>{};
  issue.frequency_highlight_key = "k";
  issue.highlight_color_index = -1;
  issue.inconsistent_group_key = "g";
  issue.conflicting_segments = std::vector<ConflictingSegment>{{"s1", "1", "src", "tgt"}, {"s2", "2", "", ""}};
  issue.whitelist_expression = "w";
  issue.terminology_ids = std::vector<std::string>{"t1", "t2"};
  issue.term_comparison = TermComparison{"pump", 2, 1};
  issue.candidates = std::vector<std::string>{};
  issue.source_evidence = std::vector<SourceEvidence>{{"s3", "3", "f.sdlxliff", 9, "x", "kind"}};
  issue.related_tag_ids = std::vector<std::string>{"pt1"};
  issue.lt_category_id = "TYPOS";
  issue.lt_rule_id = "R";
  issue.lt_language = "de-DE";
  return issue;
}

std::string text_of(const lib::TextReply& reply) { return reply.contents(); }

OrderedJson expected_reply(std::uint64_t version, const std::vector<QAIssue>& issues) {
  OrderedJson list = OrderedJson::array();
  for (const auto& issue : issues) list.push_back(issue.to_json());
  return {{"issues", std::move(list)}, {"documentVersion", version}};
}

TEST(FindingsReplyTest, ReadsBackAsTheRecordsTheFindingsWrite) {
  struct Row {
    std::string label;
    std::vector<QAIssue> issues;
    std::size_t kinds;  // distinct origin, severity, category and rule key
  };
  QAIssue set_but_empty = finding("", Severity::info, "", "");
  set_but_empty.suggestion = "";
  set_but_empty.target_highlight_index = 0;
  set_but_empty.terminology_ids = std::vector<std::string>{};
  QAIssue ill_formed = finding("u\xff", Severity::minor, "Spacing", "bad \xC3 byte and \xED\xA0\x80 surrogate");
  ill_formed.target_highlight = std::string("\xF0\x9F", 2);
  QAIssue grammar = finding("u9", Severity::warning, "Grammar", "LT says");
  grammar.origin = "languagetool";
  grammar.lt_rule_id = "COMMA";
  const std::vector<Row> rows = {
      {"no findings", {}, 0},
      {"only the fixed fields",
       {finding("1", Severity::major, "Number Mismatch", "12 missing", *parse_rule_name("number_missing")),
        finding("2", Severity::major, "Number Mismatch", "7 missing", *parse_rule_name("number_missing")),
        finding("2", Severity::minor, "Number Mismatch", "7 missing", *parse_rule_name("number_missing")),
        finding("3", Severity::major, "Number Mismatch", "no rule key")},
       3},
      {"every field", {every_field()}, 1},
      {"optional fields set but empty", {set_but_empty}, 1},
      {"ill-formed UTF-8 as the JSON library writes it", {ill_formed}, 1},
      {"another origin", {grammar, finding("u9", Severity::warning, "Grammar", "local")}, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string text = text_of(findings_reply(42, row.issues));
    const OrderedJson decoded = testing::decode_findings_reply(text);
    // Compared as written (key order included) with what the whole list's JSON gave the page.
    EXPECT_EQ(decoded.dump(), expected_reply(42, row.issues).dump(-1, ' ', false, OrderedJson::error_handler_t::replace))
        << text;
    EXPECT_EQ(OrderedJson::parse(text.substr(0, text.find('\n')))["kinds"].size(), row.kinds);
    // One line per finding after the header, so the page can take the text a line at a time.
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), row.issues.size() + 1);
  }
}

// The shape itself: the other fields by position after the number naming them, a
// finding of the same segment as the line before naming it as 0, and a message (or
// suggestion) several findings share written once in the header and named by its index.
TEST(FindingsReplyTest, WritesSetFieldsByPositionAndRepeatedSegmentsAsZero) {
  QAIssue first = finding("u1", Severity::major, "Number Mismatch", "12 missing", *parse_rule_name("number_missing"));
  QAIssue second = finding("u1", Severity::major, "Number Mismatch", "7 missing", *parse_rule_name("number_missing"));
  second.target_highlight = "7";
  second.target_highlight_index = 5;
  second.lt_language = "de";
  QAIssue third = finding("u2", Severity::minor, "Spacing", "Double space.");
  third.suggestion = "Remove one.";
  QAIssue fourth = finding("u3", Severity::minor, "Spacing", "Double space.");
  fourth.suggestion = "Remove one.";
  const std::string text = text_of(findings_reply(3, {first, second, third, fourth}));
  const std::size_t header_end = text.find('\n') + 1;
  EXPECT_NE(text.substr(0, header_end).find(",\"texts\":[\"Double space.\",\"Remove one.\"]}"), std::string::npos)
      << text;
  EXPECT_EQ(text.substr(header_end),
            "[\"u1\",0,\"12 missing\"]\n"
            "[0,0,\"7 missing\",524312,\"7\",5,\"de\"]\n"
            "[\"u2\",1,0,1,1]\n"
            "[\"u3\",1,0,1,1]\n");
}

// A large reply goes into a sealed memory file, measured first and then written in
// pieces; it holds exactly the text a string would, across the pieces' seams.
TEST(FindingsReplyTest, ALargeReplyIsTheSameTextInASealedMemoryFile) {
  std::vector<QAIssue> issues;
  for (int k = 0; k < 150000; ++k) {
    // Two findings a segment, so that some pairs straddle the writing threads' ranges.
    QAIssue issue = finding("seg_" + std::to_string(k / 2), k % 3 == 0 ? Severity::major : Severity::minor,
                            "Category " + std::to_string(k % 7), "Message number " + std::to_string(k) + " with Größe and a longer tail");
    if (k % 5 == 0) issue.target_highlight = std::string(k % 11, 'x');
    if (k % 5 == 0) issue.target_highlight_index = k;
    issues.push_back(std::move(issue));
  }
  struct Row {
    std::size_t findings;
    bool in_file;
    std::size_t more_than;  // bytes
  };
  for (const auto& row : std::vector<Row>{{10, false, 0}, {30000, true, 1024 * 1024}, {150000, true, 8u * 1024 * 1024}}) {
    SCOPED_TRACE(std::to_string(row.findings) + " findings");
    const std::vector<QAIssue> some(issues.begin(), issues.begin() + static_cast<std::ptrdiff_t>(row.findings));
    const lib::TextReply in_string = findings_reply(7, some, static_cast<std::size_t>(-1));
    ASSERT_EQ(in_string.file, nullptr);
    ASSERT_GT(in_string.text.size(), row.more_than);
    EXPECT_EQ(testing::decode_findings_reply(in_string.text).dump(), expected_reply(7, some).dump());
    const lib::TextReply reply = findings_reply(7, some);
    if (!row.in_file) {
      EXPECT_EQ(reply.file, nullptr);
      EXPECT_EQ(reply.text, in_string.text);
      continue;
    }
    ASSERT_NE(reply.file, nullptr);
    EXPECT_TRUE(reply.text.empty());
    EXPECT_EQ(reply.file->size(), in_string.text.size());
    EXPECT_EQ(fcntl(reply.file->fd(), F_GET_SEALS) & (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK),
              F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK);
    EXPECT_TRUE(reply.contents() == in_string.text) << "the file's text differs from the string's";
  }
}

}  // namespace
}  // namespace sorvantide::local_qa
