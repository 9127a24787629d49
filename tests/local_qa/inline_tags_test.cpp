/*
 * Feeds short source and target pairs with inline tags to check_inline_tags and compares the
 * resulting findings as plain strings. Most cases are rows of one table that run_case executes: it
 * converts the UTF-8 texts to UTF-16, calls the check and flattens each issue through describe, so
 * an extra, lost or reordered finding fails the row. The table runs without a facts cache and then
 * twice with one, which must not change the result. The remaining tests cover what the strings
 * leave out: a full cache, interface languages, highlight offsets, the path through
 * run_local_rules, and find_malformed_tag on its own.
 */
#include <gtest/gtest.h>

#include "local_qa/engine.hpp"
#include "local_qa/tags/inline_tags.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa {
namespace {

// Rows fill this aggregate by position, so a new field belongs at the end with a default; anywhere
// else it would shift the values of the existing rows.
struct TagCase {
  const char* name;
  const char* source;
  const char* target;
  // Expected issues as "severity|message|sourceHighlight|targetHighlight"; empty: none.
  std::vector<std::string> expected;
  // Keyed by the id written in the tag: the entry "5" describes the x tag whose id is 5. A row
  // without definitions leaves the check with the tag's own text and ctype.
  TagDefinitions defs = {};
  bool ignore_cf_style = true;
};

// An absent highlight prints as "-" and a present but empty one as nothing, so the two stay
// distinguishable. An unexpected tag expects "||" before its target highlight (empty source
// highlight), while an unclosed tag expects "|-|" (no source highlight).
std::string describe(const QAIssue& issue) {
  return std::string(severity_name(issue.severity)) + "|" + issue.message + "|" +
         issue.source_highlight.value_or("-") + "|" + issue.target_highlight.value_or("-");
}

// The options hold a bare pointer to the definitions inside c, so c has to live until the check
// returns. A null facts_cache, the default, runs the check without a record.
std::vector<std::string> run_case(const TagCase& c, UiLanguage language = UiLanguage::en,
                                  TagFactsCache* facts_cache = nullptr) {
  TagScanOptions options;
  options.ignore_cf_style = c.ignore_cf_style;
  options.tag_defs = &c.defs;
  options.facts_cache = facts_cache;
  std::vector<std::string> out;
  for (const auto& issue : check_inline_tags("s1", to_utf16(c.source), to_utf16(c.target), texts(language), options)) {
    // The segment id and the empty suggestion are the same for every row, so they are checked here
    // and stay out of the expected strings.
    EXPECT_EQ(issue.segment_id, "s1");
    EXPECT_EQ(issue.suggestion, std::string());
    out.push_back(describe(issue));
  }
  return out;
}

// Of the three optional texts in a definition, bpt fills the first, for a paired tag, and ph the
// last, for a standalone placeholder.
document::TagDefinition bpt(std::string text) { return {std::move(text), std::nullopt, std::nullopt}; }
document::TagDefinition ph(std::string text) { return {std::nullopt, std::nullopt, std::move(text)}; }

TEST(InlineTagsTest, FindsExactlyTheseIssues) {
  // Several rows work as pairs that differ in one input. The g 3 tag defined as a cf style may go
  // missing silently, yet is critical once ignore_cf_style is false; a cf placeholder naming a
  // footnote reference is critical even with the default. A bookmark definition lowers a missing x
  // 5 to info. Swapping a formatting tag with a placeholder is accepted, whereas swapping two
  // placeholders gives one minor finding.
  const std::vector<TagCase> cases = {
      {"broken tag at the end of the target", "Click here", "Klicken Sie hier <b",
       {"critical|Tag 【b】 is unclosed or malformed in target.|-|<b"}},
      {"broken tag with an id is named by its element and number", "Click here", "Klicken Sie hier <g id=\"4\"",
       {"critical|Tag 【g 4】 is unclosed or malformed in target.|-|<g id=\"4\""}},
      {"bold around a single letter may go", "<g id=\"1\" ctype=\"bold\">A</g> value", "A Wert", {}},
      {"italic Latin phrase rendered in Chinese", "tested <g id=\"2\" ctype=\"italic\">in vitro</g>",
       "体外测试", {}},
      {"italic Latin phrase not rendered", "tested <g id=\"2\" ctype=\"italic\">in vitro</g>", "in vitro getestet",
       {"critical|Missing tag 【italic 2】 in target.|<g id=\"2\" ctype=\"italic\">|"}},
      {"Word bookmark missing is only informative", "<x id=\"5\"/>Summary", "Zusammenfassung",
       {"info|Missing tag 【x 5】 in target.|<x id=\"5\"/>|"},
       {{"5", ph("<w:bookmarkStart w:id=\"0\" w:name=\"OLE_LINK1\"/>")}}},
      {"bold entered as a second italic",
       "<g id=\"1\" ctype=\"bold\">strong</g> and <g id=\"2\" ctype=\"italic\">weak</g>",
       "<g id=\"2\" ctype=\"italic\">stark</g> und <g id=\"2\" ctype=\"italic\">schwach</g>",
       {"critical|Tag 【bold 1】 appears mistakenly entered as 【italic 2】.|<g id=\"1\" ctype=\"bold\">|"
        "<g id=\"2\" ctype=\"italic\">"}},
      {"formatting tag and placeholder swapped", "<g id=\"1\" ctype=\"bold\">a</g> <x id=\"2\"/>",
       "<x id=\"2\"/> <g id=\"1\" ctype=\"bold\">a</g>", {}},
      {"two placeholders swapped", "<x id=\"1\"/> and <x id=\"2\"/>", "<x id=\"2\"/> und <x id=\"1\"/>",
       {"minor|Relative order of tag 【x 2】 and 【x 1】 differs from source.|-|<x id=\"2\"/>"}},
      {"style-only cf tag missing", "<g id=\"3\">Text</g>", "Text", {},
       {{"3", bpt("<cf style=\"Standardschrift\">")}}},
      {"a footnote reference placeholder is content, not a style", "Text<x id=\"7\"/>.", "Text.",
       {"critical|Missing tag 【x 7】 in target.|<x id=\"7\"/>|"},
       {{"7", ph("<cf stylename=\"Footnote Reference\"/>")}}},
      {"a footnote reference placeholder kept", "Text<x id=\"7\"/>.", "Text<x id=\"7\"/>.", {},
       {{"7", ph("<cf stylename=\"Footnote Reference\"/>")}}},
      {"the same cf tag counts when styles are compared", "<g id=\"3\">Text</g>", "Text",
       {"critical|Missing tag 【g 3】 in target.|<g id=\"3\">|"}, {{"3", bpt("<cf style=\"Standardschrift\">")}},
       false},
      {"extra tag", "Press OK", "Drücken Sie OK<x id=\"9\"/>",
       {"critical|Unexpected tag 【x 9】 in target was not found in source.||<x id=\"9\"/>"}},
      {"tag doubled", "<x id=\"1\"/>Menu", "<x id=\"1\"/>Menü<x id=\"1\"/>",
       {"critical|Tag 【x 1】 frequency mismatch (source 1, target 2).|<x id=\"1\"/>|<x id=\"1\"/>"}},
      {"closing tag missing in the target", "<g id=\"1\">a</g> b", "<g id=\"1\">a b",
       {"critical|Tag 【g 1】 is unclosed or malformed in target.|-|<g id=\"1\">"}},
      {"comment tags are ignored", "<mrk mtype=\"x-sdl-comment\" cid=\"c1\">Text</mrk>", "Text", {}},
      {"same tags, same order", "<g id=\"1\">a</g> <x id=\"2\"/>", "<g id=\"1\">b</g> <x id=\"2\"/>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_case(c), c.expected);
    // A run keeps what each tag text says: the first segment fills the record, the next
    // ones read it, and both give the same findings.
    const auto cache = make_tag_facts_cache();
    // The record is new for each row, because rows reuse a tag text such as g 3 under different
    // options and must not see what an earlier row stored.
    EXPECT_EQ(run_case(c, UiLanguage::en, cache.get()), c.expected);
    EXPECT_EQ(run_case(c, UiLanguage::en, cache.get()), c.expected);
  }
}

TEST(InlineTagsTest, FactsRecordThatIsFullStillReadsEveryTag) {
  // More distinct tags than the run's record keeps: the later ones are read each time.
  std::string source;
  std::string target;
  for (int i = 0; i < 70'000; ++i) {
    const std::string tag = "<x id=\"" + std::to_string(i) + "\"/>";
    source += tag;
    // Only the last id is left out of the target, so the expected finding concerns a tag met after
    // the record has filled up. If tags beyond its capacity were dropped, this finding would
    // disappear.
    if (i != 69'999) target += tag;
  }
  const TagDefinitions defs;
  TagScanOptions options;
  options.tag_defs = &defs;
  const auto cache = make_tag_facts_cache();
  options.facts_cache = cache.get();
  // The second round starts with the record already full from the first and has to give the same
  // answer.
  for (int round = 0; round < 2; ++round) {
    const auto issues = check_inline_tags("s1", to_utf16(source), to_utf16(target), texts(UiLanguage::en), options);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].message, "Missing tag 【x 69999】 in target.");
  }
}

TEST(InlineTagsTest, ChineseInterfaceNamesTagsInChinese) {
  const TagCase substituted{"bold entered as italic", "<g id=\"1\" ctype=\"bold\">strong</g> <g id=\"2\" ctype=\"italic\">weak</g>",
                            "<g id=\"2\" ctype=\"italic\">强</g> <g id=\"2\" ctype=\"italic\">弱</g>", {}};
  // The ctype decides the displayed name and the interface language its wording: bold and italic
  // become 粗体 and 斜体, while the id stays as written.
  EXPECT_EQ(run_case(substituted, UiLanguage::zh),
            std::vector<std::string>{"critical|标签【粗体 1】似乎被误输入为【斜体 2】。|<g id=\"1\" ctype=\"bold\">|"
                                     "<g id=\"2\" ctype=\"italic\">"});
  const TagCase missing{"equation missing", "<x id=\"4\" ctype=\"x-equation\"/> ist", "是", {}};
  EXPECT_EQ(run_case(missing, UiLanguage::zh),
            std::vector<std::string>{"critical|译文缺少标签【公式 4】。|<x id=\"4\" ctype=\"x-equation\"/>|"});
  EXPECT_EQ(run_case(missing, UiLanguage::de),
            std::vector<std::string>{"critical|Tag 【equation 4】 fehlt in der Übersetzung.|<x id=\"4\" ctype=\"x-equation\"/>|"});
}

TEST(InlineTagsTest, CountIssuesCarryEveryOccurrenceWithRawOffsets) {
  const std::string source = "<x id=\"1\"/>Menu";
  const std::string target = "<x id=\"1\"/>Menü<x id=\"1\"/>";
  const TagDefinitions defs;
  TagScanOptions options;
  options.tag_defs = &defs;
  const auto issues = check_inline_tags("s1", to_utf16(source), to_utf16(target), texts(UiLanguage::en), options);
  ASSERT_EQ(issues.size(), 1u);
  const auto json = issues[0].to_json();
  // Offsets count UTF-16 units in the raw target: the first tag takes 11 and "Menü" 4, which puts
  // the second at 15. A count of UTF-8 bytes would give 16, since ü takes two. Comparing the dump
  // also fixes the key order, text before index.
  EXPECT_EQ(json["targetHighlights"].dump(),
            R"([{"text":"<x id=\"1\"/>","index":0},{"text":"<x id=\"1\"/>","index":15}])");
  EXPECT_EQ(json["relatedTagIds"].dump(), R"(["1"])");
  EXPECT_EQ(json["ruleKey"], "tag_count");
}

TEST(InlineTagsTest, EngineRunsTheRuleOnRawTextsAndKeysHighlights) {
  document::Segment segment;
  segment.id = "7";
  segment.source = "Press OK";
  segment.target = "Drücken Sie OK";
  segment.raw_source = "Press OK";
  // The extra tag stands only in the raw target; source and target hold no mark-up, so a finding
  // proves that the rule reads the raw texts.
  segment.raw_target = "Drücken Sie OK<x id=\"9\"/>";
  RunInput input;
  input.segments = {&segment};
  const auto issues = run_local_rules(input);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].category, "Tag Mismatch");
  EXPECT_EQ(issues[0].origin, "local");
  EXPECT_EQ(issues[0].frequency_highlight_key, "tag:<x id=\"9\"/>");

  // With the tag rule off the same segment yields nothing, which also shows that no other rule
  // contributed to the single issue above.
  input.options.tags = false;
  EXPECT_TRUE(run_local_rules(input).empty());
}

TEST(InlineTagsTest, MalformedTagSearch) {
  EXPECT_EQ(find_malformed_tag(u"a <b>c</b>"), std::nullopt);
  EXPECT_EQ(find_malformed_tag(u"a <b c"), std::u16string(u"<b c"));
  // The reported text stops before the next "<" and drops the blank in front of it; with no
  // further "<", as in the line above, it runs to the end of the text.
  EXPECT_EQ(find_malformed_tag(u"a <g id=\"1\" <x/>"), std::u16string(u"<g id=\"1\""));
  // A "<" followed by a blank starts no tag, so a comparison in running text is not reported.
  EXPECT_EQ(find_malformed_tag(u"1 < 2"), std::nullopt);
  // A tag start cut short by the next "<" counts as incomplete; the tag after it is whole.
  EXPECT_EQ(find_malformed_tag(u"x <g a=\"<b>\">y</g>"), std::u16string(u"<g a=\""));
  EXPECT_EQ(find_malformed_tag(u"<b><<i>"), std::nullopt);
}

}  // namespace
}  // namespace sorvantide::local_qa
