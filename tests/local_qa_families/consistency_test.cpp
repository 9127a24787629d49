// Consistency: one source, one translation; one translation, one source.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"
#include "local_qa/consistency/consistency.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::consistency {
namespace {

using testing::Pair;
using testing::RunSpec;

// Two texts count as the same source or translation when their keys are equal, so these tables set
// how far spelling may differ before a conflict is reported. Keys are compared as UTF-8 to be
// readable in a failure.
TEST(ConsistencyKey, EquivalentWritings) {
  // Hyphen, tilde, full-width tilde and "bis" all stand for a range, and the blank between number
  // and unit drops out: "5-10 mg" and "5 ~ 10mg" both become "5 bis 10mg". Full-width digits, a
  // decimal comma and repeated or non-breaking blanks are levelled too.
  const std::vector<std::pair<std::u16string, std::u16string>> same = {
      {u"5-10 mg", u"5 ~ 10mg"},
      {u"５-１０ mg", u"5 bis 10mg"},
      {u"5～10 mg", u"5-10mg"},
      {u"Zyz Table", u"Zyz table"},
      {u"1,5 ml", u"1.5ml"},
      {u"See Table 1", u"See table 1"},
      {u"pump ( A )", u"pump(A)"},
      {u"  a   b ", u"a b"},
      {u"3\u00A0mm", u"3mm"},
      // Each common word in lower case wherever it stands, also after capitals that start
      // none of them.
      {u"Figure 2", u"figure 2"},
      {u"in Example", u"in example"},
      {u"Tab Table 2", u"Tab table 2"},
      {u"Mouse Delivery of Sequence", u"mouse delivery of sequence"},
      {u"Variant Acid, Amino Target", u"variant acid, amino target"},
  };
  for (const auto& [a, b] : same) {
    SCOPED_TRACE(to_utf8(a) + " / " + to_utf8(b));
    EXPECT_EQ(to_utf8(consistency_key(a)), to_utf8(consistency_key(b)));
  }
  // The limits of that levelling. Capitals still count in words outside the common ones, as in
  // Pump and pump, and in words written wholly in capitals, as in TABLE. ATable contains Table but
  // is a different word, so it stays as it is. "5 m" keeps its blank although "3 mm" loses it.
  const std::vector<std::pair<std::u16string, std::u16string>> different = {
      {u"Pump", u"pump"},
      {u"TABLE 1", u"table 1"},
      {u"5 m", u"5m"},
      {u"1,5", u"1;5"},
      {u"ATable 1", u"Atable 1"},
  };
  for (const auto& [a, b] : different) {
    SCOPED_TRACE(to_utf8(a) + " / " + to_utf8(b));
    EXPECT_NE(to_utf8(consistency_key(a)), to_utf8(consistency_key(b)));
  }
}

// Runs the two group rules and writes each issue as one line with its group key and members.
std::vector<std::string> findings(const std::vector<Pair>& segments) {
  RunSpec run{segments};
  run.rules = {RuleKey::inconsistent_translation, RuleKey::inconsistent_source};
  std::vector<std::string> out;
  for (const auto& issue : run.issues()) {
    std::string members;
    // Both optional fields are read unchecked, which relies on the filter above: issues of these
    // two rules carry a member list and a group key. The comma after each member is why expected
    // lists end in ",]".
    for (const auto& m : *issue.conflicting_segments) members += m.segment_id + ",";
    out.push_back(issue.segment_id + " " + std::string(rule_name(*issue.rule)) + " " +
                  std::string(severity_name(issue.severity)) + " " + *issue.inconsistent_group_key + " [" + members + "]");
  }
  return out;
}

TEST(ConsistencyRules, GroupsAcrossSegments) {
  struct Case {
    std::string name;
    std::vector<Pair> segments;
    std::vector<std::string> expected;
  };
  // A group is reported once for each of its members, and each report lists the whole group. In
  // the interleaved row Lid stands in s1, s3 and s6, giving three lines with the same list. s1 and
  // s6 share the translation 盖, yet both are reported because s3 differs. Seal occurs once and
  // forms no group. The key has the prefix src: or tgt: for the side that is equal.
  const std::vector<Case> cases = {
      {"equal sources, different translations",
       {{"Dose 5-10 mg", "剂量 5-10 mg"}, {"Dose 5 ~ 10mg", "用量 5-10 mg"}, {"Other", "其他"}},
       {"s1 inconsistent_translation major src:Dose 5 bis 10mg [s1,s2,]",
        "s2 inconsistent_translation major src:Dose 5 bis 10mg [s1,s2,]"}},
      {"equal translations of different sources",
       {{"Open the lid.", "打开盖子。"}, {"Open the cover.", "打开盖子。"}},
       {"s1 inconsistent_source major tgt:打开盖子。 [s1,s2,]", "s2 inconsistent_source major tgt:打开盖子。 [s1,s2,]"}},
      {"Chinese sources that differ only in filler words: a note",
       {{"所述泵，运行", "The pump runs"}, {"泵运行", "The pump runs"}},
       {"s1 inconsistent_source info tgt:The pump runs [s1,s2,]", "s2 inconsistent_source info tgt:The pump runs [s1,s2,]"}},
      {"an empty target takes no part",
       {{"Open the lid.", "打开盖子。"}, {"Open the lid.", "  "}},
       {}},
      {"same source, same translation",
       {{"Open the lid.", "打开盖子。"}, {"Open the lid.", "打开盖子。"}},
       {}},
      {"interleaved groups keep their members in document order",
       {{"Lid", "盖"}, {"Cap", "帽"}, {"Lid", "盖子"}, {"Seal", "封"}, {"Cap", "盖帽"}, {"Lid", "盖"}},
       {"s1 inconsistent_translation major src:Lid [s1,s3,s6,]", "s2 inconsistent_translation major src:Cap [s2,s5,]",
        "s3 inconsistent_translation major src:Lid [s1,s3,s6,]", "s5 inconsistent_translation major src:Cap [s2,s5,]",
        "s6 inconsistent_translation major src:Lid [s1,s3,s6,]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findings(c.segments), c.expected);
  }
}

TEST(ConsistencyRules, ManyGroupsInOneDocument) {
  // 3,000 sources, each translated two ways, and 3,000 sources of their own: every group
  // is found with its two members, none of the single segments joins one.
  std::vector<document::Segment> stored(9000);
  // Holds pointers into `stored`, which has its full size from the start. Growing that vector in
  // the loop could move the segments and leave these pointers dangling.
  std::vector<const document::Segment*> segments;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Segments 0 and 3000 both get the source "Part 0" but the targets "Teil 0" and "Teil 3000".
    // From 6000 on the source uses the segment's own number, so it is unique.
    const std::size_t term = i % 3000;
    stored[i].source = (i < 6000 ? "Part " : "Single part ") + std::to_string(i < 6000 ? term : i);
    stored[i].target = "Teil " + std::to_string(i);
    segments.push_back(&stored[i]);
  }
  const ConsistencyGroups groups = build_consistency_groups(segments);
  ASSERT_EQ(groups.source_groups.size(), 3000u);
  // The 9,000 targets all differ, so no translation is shared between sources.
  EXPECT_TRUE(groups.target_groups.empty());
  for (std::size_t g = 0; g < groups.source_groups.size(); ++g) {
    const ConsistencyGroup& group = groups.source_groups[g];
    // Groups come in the order in which their source first appears, so group g is "Part g".
    // Members are zero-based positions in the input, here g and g + 3000.
    EXPECT_EQ(group.key, to_utf16("Part " + std::to_string(g)));
    EXPECT_EQ(group.members, (std::vector<std::size_t>{g, g + 3000}));
  }
  // The lookup has an entry for each grouped segment, two for each of the 3,000 groups. Position
  // 6000 is the first segment with a source of its own and must be absent.
  EXPECT_EQ(groups.source_group_of.size(), 6000u);
  EXPECT_FALSE(groups.source_group_of.contains(6000));
}

TEST(ConsistencyRules, IssueFieldsAndTheMemberCap) {
  std::vector<Pair> segments;
  // The translations alternate between 阀门0 and 阀门1, so all 120 segments form one group with two
  // translations. The group is made larger than the list of members an issue may carry.
  for (int i = 0; i < 120; ++i) segments.push_back({"Close the valve.", "关闭阀门" + std::to_string(i % 2) + "。"});
  RunSpec run{segments};
  run.rules = {RuleKey::inconsistent_translation};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 120u);
  const QAIssue& last = issues.back();
  EXPECT_EQ(last.segment_id, "s120");
  EXPECT_EQ(last.message, "The same source has multiple translations in this file.");
  EXPECT_EQ(last.suggestion, "Check the other segments containing: “Close the valve.”");
  // The conflict concerns the segment as a whole, so no part of either text is highlighted.
  EXPECT_FALSE(last.source_highlight);
  EXPECT_FALSE(last.target_highlight);
  ASSERT_EQ(last.conflicting_segments->size(), kMaxConflictingSegments);
  // The segment itself is always listed, even beyond the cap.
  EXPECT_EQ(last.conflicting_segments->back().segment_id, "s120");
  // The list starts with the first segment of the group, whose translation is the one ending in 0;
  // the last segment has the other one.
  EXPECT_EQ(last.conflicting_segments->front().target, "关闭阀门0。");
  EXPECT_EQ(last.inconsistent_group_key, "src:Close the valve.");
}

}  // namespace
}  // namespace sorvantide::local_qa::consistency
