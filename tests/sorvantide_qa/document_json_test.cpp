/*
 * Checks the column-wise JSON made from a parsed document, and the rule that derives plain text
 * from mark-up. Texts and ids that follow from other columns are left out; those that differ go
 * into small tables keyed by the segment's index from 0. The tests therefore start from segments
 * whose fields all follow the defaults, change single fields and expect just those to appear. The
 * answer is parsed before it is compared, so its spacing does not matter.
 */
#include <gtest/gtest.h>

#include "sorvantide_qa/document_json.hpp"
#include "util/json.hpp"

namespace sorvantide::qa {
namespace {

// Makes a segment with nothing to send as an exception: its id is paragraph_mid_0, its display id
// is the mid, and its plain texts are derived from the mark-up.
document::Segment marker(std::string paragraph, std::string mid, std::string raw_source, std::string raw_target) {
  document::Segment s;
  s.id = paragraph + "_" + mid + "_0";
  s.display_id = mid;
  s.trados_segment_id = mid;
  s.paragraph_id = std::move(paragraph);
  // The plain texts are taken before the raw ones are moved away below, just as the id is built
  // before `paragraph` is moved.
  s.source = plain_from_markup(raw_source);
  s.target = plain_from_markup(raw_target);
  s.raw_source = std::move(raw_source);
  s.raw_target = std::move(raw_target);
  s.file_name = "claims.sdlxliff";
  return s;
}

Json document_of(const document::ParsedDocument& doc) {
  // The number 42 has no meaning beyond having to come back as the version.
  const Json answer = Json::parse(opened_document_json(42, doc, "claims.sdlxliff"));
  EXPECT_EQ(answer.at("version"), 42);
  return answer.at("document");
}

// The same shapes as the pages' decoder test (ui/src/document/parsedDocument.test.ts):
// two units, a repeated mid, a text whose plain form does not follow from its mark-up,
// a unit without markers, escaped and non-ASCII text, locked segments.
TEST(DocumentJsonTest, SendsEachTextOnceAndOnlyWhatThePageCannotDerive) {
  document::ParsedDocument doc;
  doc.source_lang = "en";
  doc.target_lang = "zh";
  doc.tag_defs["pt1"] = {.bpt = R"(<cf bold="True">)", .ept = "</cf>", .ph = std::nullopt};
  doc.tag_formulas["pt6"] = "E = mc2";
  doc.comments["c1"] = {.text = "Prüfen", .user = "rev", .date = std::nullopt, .severity = "Medium"};

  doc.segments.push_back(marker("u1", "1", R"(Say <g id="pt1" ctype="bold">"hi"</g> &amp; wave)",
                                R"(说 <g id="pt1" ctype="bold">“你好”</g> &amp; 挥手)"));
  doc.segments[0].locked = true;
  doc.segments.push_back(marker("u1", "2", "Zweite Zeile\nmit \\ Tab\x01", ""));
  doc.segments[1].display_id = "2a";
  doc.segments.push_back(marker("u1", "2", "Twice", "Zweimal"));
  // The mid "2" occurs twice in u1, so this id ends in _1. It differs from the default u1_2_0 and
  // is sent under index 2.
  doc.segments[2].id = "u1_2_1";
  doc.segments[2].display_id = "2b";
  doc.segments.push_back(marker("u2", "3", "Tom &lt;3", "Tom <mrk mtype=\"x-sdl-deleted\">alt</mrk>"));
  // Stripping the tags would give "Tom alt", so "Tom" has to be sent in `targets`.
  doc.segments[3].target = "Tom";  // the reader drops deleted text; the mark-up here keeps it
  doc.segments[3].locked = true;
  document::Segment unmarked;
  // Without a mid the default id is the paragraph id, so `ids` has no entry for index 4. The
  // display id "3" differs from that default and is sent.
  unmarked.id = unmarked.paragraph_id = "0123456789abcdef0123";
  unmarked.display_id = "3";
  unmarked.source = unmarked.raw_source = "No markers";
  unmarked.target = unmarked.raw_target = "Keine 🙂";
  doc.segments.push_back(unmarked);

  const Json sent = document_of(doc);
  // The paragraph sizes 3, 1 and 1 add up to 5, the length of each text column. The unit without a
  // marker holds its place in the mid column with null, which keeps the indexes aligned.
  EXPECT_EQ(sent, Json::parse(R"({
    "fileName": "claims.sdlxliff", "sourceLang": "en", "targetLang": "zh",
    "tagDefs": {"pt1": {"bpt": "<cf bold=\"True\">", "ept": "</cf>"}},
    "tagFormulas": {"pt6": "E = mc2"},
    "comments": {"c1": {"text": "Prüfen", "user": "rev", "severity": "Medium"}},
    "segments": {
      "paragraphIds": ["u1", "u2", "0123456789abcdef0123"],
      "paragraphSizes": [3, 1, 1],
      "tradosSegmentIds": ["1", "2", "2", "3", null],
      "rawSources": ["Say <g id=\"pt1\" ctype=\"bold\">\"hi\"</g> &amp; wave", "Zweite Zeile\nmit \\ Tab\u0001",
                     "Twice", "Tom &lt;3", "No markers"],
      "rawTargets": ["说 <g id=\"pt1\" ctype=\"bold\">“你好”</g> &amp; 挥手", "", "Zweimal",
                     "Tom <mrk mtype=\"x-sdl-deleted\">alt</mrk>", "Keine 🙂"],
      "targets": {"3": "Tom"},
      "ids": {"2": "u1_2_1"},
      "displayIds": {"1": "2a", "2": "2b", "4": "3"},
      "locked": [0, 3]
    }})"));
}

TEST(DocumentJsonTest, LeavesOutEmptyTablesExceptionsAndLanguages) {
  document::ParsedDocument doc;
  document::Segment s;
  s.id = s.display_id = s.paragraph_id = "p";
  s.source = s.raw_source = "a";
  doc.segments.push_back(s);
  // The empty target still fills its place in `rawTargets`, while tables without content are left
  // out altogether.
  EXPECT_EQ(document_of(doc), Json::parse(R"({"fileName": "claims.sdlxliff", "segments": {
      "paragraphIds": ["p"], "paragraphSizes": [1], "tradosSegmentIds": [null], "rawSources": ["a"], "rawTargets": [""]}})"));

  // With no segments the five columns are still there as empty arrays.
  EXPECT_EQ(document_of({}).at("segments"), Json::parse(R"({"paragraphIds": [], "paragraphSizes": [],
      "tradosSegmentIds": [], "rawSources": [], "rawTargets": []})"));
}

// Units that repeat a paragraph id next to each other share one run; ids that only look
// like the default (another paragraph's prefix, another mid) are sent.
TEST(DocumentJsonTest, PlainTextsAndIdsAreSentWhereTheDerivedOnesDiffer) {
  struct Case {
    std::string name;
    std::string id;
    std::string source;
    std::string raw_source;
    bool id_sent;
    bool source_sent;
  };
  // For paragraph "p" and mid "7" the default id is p_7_0. On the text side "&amp;amp;" decodes
  // once to "&amp;" and matches, but "&#65;" is not decoded by the rule, so the reader's "A" must
  // be sent. " x" is sent because the derived text is trimmed to "x".
  const std::vector<Case> cases = {
      {"default", "p_7_0", "x & y", "x &amp; y", false, false},
      {"repeat in a later file element", "p_7_0_f2", "x", "x", true, false},
      {"other mid", "p_8_0", "x", "x", true, false},
      {"prefix only", "pp_7_0", "x", "x", true, false},
      {"second marker of the mid", "p_7_1", "x", "x", true, false},
      {"untrimmed plain", "p_7_0", " x", " x", false, true},
      {"reference kept in plain", "p_7_0", "&amp;", "&amp;amp;", false, false},
      {"numeric reference decoded by the reader", "p_7_0", "A", "&#65;", false, true},
      {"tag text differs", "p_7_0", "x", "<ph>y</ph>x", false, true},
  };
  for (const Case& c : cases) {
    document::ParsedDocument doc;
    document::Segment s = marker("p", "7", "", "");
    s.id = c.id;
    s.source = c.source;
    s.raw_source = c.raw_source;
    doc.segments.push_back(s);
    const Json segments = document_of(doc).at("segments");
    EXPECT_EQ(segments.contains("ids"), c.id_sent) << c.name;
    if (c.id_sent) {
      EXPECT_EQ(segments.at("ids").at("0"), c.id) << c.name;
    }
    EXPECT_EQ(segments.contains("sources"), c.source_sent) << c.name;
    if (c.source_sent) {
      EXPECT_EQ(segments.at("sources").at("0"), c.source) << c.name;
    }
    EXPECT_EQ(segments.at("rawSources").at(0), c.raw_source) << c.name;
  }

  document::ParsedDocument runs;
  // Only neighbours share a run: the last "a" comes after "b" and starts a new one, giving sizes
  // 2, 1 and 1.
  for (const char* paragraph : {"a", "a", "b", "a"}) runs.segments.push_back(marker(paragraph, "1", "x", "y"));
  runs.segments[1].id = "a_1_1";
  const Json segments = document_of(runs).at("segments");
  EXPECT_EQ(segments.at("paragraphIds"), Json::parse(R"(["a", "b", "a"])"));
  EXPECT_EQ(segments.at("paragraphSizes"), Json::parse("[2, 1, 1]"));
}

// A large document is written in ranges on several threads: the joined columns must be
// exactly those of one pass, with exceptions and locked indexes from every range.
TEST(DocumentJsonTest, LargeDocumentsJoinTheirRangesInOrder) {
  // Two segments share a paragraph, so an odd count leaves the last one alone: (12001 + 1) / 2 =
  // 6001 runs, the last of size 1.
  constexpr std::size_t kCount = 12001;
  document::ParsedDocument doc;
  Json mids = Json::array(), raw_sources = Json::array(), raw_targets = Json::array(), locked = Json::array();
  Json ids = Json::object(), targets = Json::object();
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    // The tag is stripped from the source and the quotes in the target need escaping in JSON, yet
    // both plain texts stay derivable.
    document::Segment s = marker("p" + std::to_string(i / 2), n, "s<x/>" + n, "\"t\" " + n);
    if (i % 7 == 3) {
      s.locked = true;
      locked.push_back(i);
    }
    // Hits indexes 0, 3001, 6002 and 9003, spread over the document. Index 3001 also gets a
    // changed target below, so one segment is in both tables.
    if (i % 3001 == 0) {
      s.id += "_f2";
      ids[n] = s.id;
    }
    if (i % 3000 == 1) {
      s.target = "other";
      targets[n] = "other";
    }
    mids.push_back(n);
    raw_sources.push_back(s.raw_source);
    raw_targets.push_back(s.raw_target);
    // The move comes last because the expected columns above still read the segment's texts.
    doc.segments.push_back(std::move(s));
  }
  const Json segments = document_of(doc).at("segments");
  EXPECT_EQ(segments.at("tradosSegmentIds"), mids);
  EXPECT_EQ(segments.at("rawSources"), raw_sources);
  EXPECT_EQ(segments.at("rawTargets"), raw_targets);
  EXPECT_EQ(segments.at("locked"), locked);
  EXPECT_EQ(segments.at("ids"), ids);
  EXPECT_EQ(segments.at("targets"), targets);
  // No plain source or display id was changed, so a table here would mean that a derivable value
  // was sent.
  EXPECT_FALSE(segments.contains("sources"));
  EXPECT_FALSE(segments.contains("displayIds"));
  EXPECT_EQ(segments.at("paragraphIds").size(), (kCount + 1) / 2);
  EXPECT_EQ(segments.at("paragraphSizes").back(), 1);
}

// The pages rebuild plain texts with the same rule (ui/src/document/parsedDocument.ts,
// same table): both sides must agree.
TEST(PlainFromMarkupTest, StripsTagsDecodesOnceAndTrims) {
  struct Case {
    std::string markup;
    std::string plain;
  };
  // A ">" inside a quoted attribute does not end the tag, so the third case gives "a b".
  // "&amp;lt;" becomes "&lt;" and is not decoded again. In "&am<x/>p;" the halves join after the
  // tag is gone, but the result is not decoded. A tag that is never closed swallows the rest of
  // the text, and trimming also removes the ideographic and no-break spaces.
  for (const Case& c : std::vector<Case>{{R"(Two <g id="b" ctype="bold">bold</g>)", "Two bold"},
                                         {R"(<x id="1"/> lead)", "lead"},
                                         {R"(a <ph equiv="x>y" title="&quot;q&quot;"/>b)", "a b"},
                                         {"&amp;lt; stays &lt;b&gt; &amp;amp;", "&lt; stays <b> &amp;"},
                                         {"&quot;kept&quot; &#65;", "&quot;kept&quot; &#65;"},
                                         {"\u3000 wide \u00a0", "wide"},
                                         {"&am<x/>p; joined", "&amp; joined"},
                                         {R"(open <g a="x>)", "open"},
                                         {"plain only", "plain only"},
                                         {"", ""}}) {
    EXPECT_EQ(plain_from_markup(c.markup), c.plain) << c.markup;
  }
}

}  // namespace
}  // namespace sorvantide::qa
