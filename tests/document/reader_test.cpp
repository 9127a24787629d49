/*
 * Feeds whole XLIFF texts to parse_document and compares the segments, tables and error messages
 * with exact values. One group of tests shares a single parsed fixture file; most others build
 * small documents in code, so that the input stands beside its expected result. Segments are
 * checked in two forms: plain text, with references decoded and inline elements gone, and raw
 * text, where inline elements stay and the text is escaped again. Ids are compared literally, so a
 * change in how they are built shows up here first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "document/sdlxliff_reader.hpp"

namespace sorvantide::document {
namespace {

// Without the environment variable the path is relative, so the tests then have to start in the
// directory that holds tests/fixtures. Binary mode keeps line ends and multi-byte characters as
// they are on disk. A file that can't be opened records a failure but still returns an empty
// string, which parse_document then refuses.
std::string fixture(const std::string& name) {
  const char* root = std::getenv("SORVANTIDE_TEST_FIXTURES");
  std::ifstream in(std::string(root ? root : "tests/fixtures") + "/document/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Returns a reference into doc, so doc must outlive it. A missing id is recorded as a failure and
// answered with a static empty segment, which keeps the reference valid and lets the caller's
// remaining checks run.
const Segment& by_id(const ParsedDocument& doc, const std::string& id) {
  for (const auto& s : doc.segments) {
    if (s.id == id) return s;
  }
  ADD_FAILURE() << "no segment " << id;
  static Segment none;
  return none;
}

std::vector<std::string> ids(const ParsedDocument& doc) {
  std::vector<std::string> out;
  for (const auto& s : doc.segments) out.push_back(s.id);
  return out;
}

// The fixture is parsed once for the whole suite and shared through a static pointer, so the tests
// must only read it: a change made in one would reach those that run later.
class ReviewFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { doc = new ParsedDocument(parse_document(fixture("review.sdlxliff"), "review.sdlxliff")); }
  static void TearDownTestSuite() { delete doc; }
  static ParsedDocument* doc;
};
ParsedDocument* ReviewFileTest::doc = nullptr;

TEST_F(ReviewFileTest, SegmentsInDocumentOrderWithIdsAndDisplayIds) {
  // An id joins the paragraph id, the marker's id and a count that starts at 0 and tells apart
  // segments sharing that marker id: 200_3_0 and 200_3_1 are two parts of segment 3 in paragraph
  // 200. The last unit's segment has no such parts and keeps the unit's own id.
  EXPECT_EQ(ids(*doc), (std::vector<std::string>{"100_1_0", "100_2_0", "200_3_0", "200_3_1", "200_12 a_0", "200_4_0",
                                                 "ab_1_5_0", "0123456789abcdef0123456789abcdef0123"}));
  struct Expect {
    const char* id;
    const char* display_id;
    // Optional, because a segment with no Trados id must differ from one whose id is an empty
    // string.
    std::optional<std::string> trados;
    const char* paragraph;
  };
  // Parts that share a Trados id get letters for display, so the two segments 3 become 3a and 3b.
  // The space in "12 a" is dropped for display but kept in trados_segment_id and in the id. The
  // last row shows 4 because its unit is the fourth paragraph in the list.
  for (const Expect& e : {Expect{"100_1_0", "1", "1", "100"}, Expect{"200_3_0", "3a", "3", "200"},
                          Expect{"200_3_1", "3b", "3", "200"}, Expect{"200_12 a_0", "12a", "12 a", "200"},
                          Expect{"200_4_0", "4", "4", "200"}, Expect{"ab_1_5_0", "5", "5", "ab_1"},
                          // 36 characters: the display id falls back to the unit's running number.
                          Expect{"0123456789abcdef0123456789abcdef0123", "4", std::nullopt,
                                 "0123456789abcdef0123456789abcdef0123"}}) {
    const Segment& s = by_id(*doc, e.id);
    EXPECT_EQ(s.display_id, e.display_id) << e.id;
    EXPECT_EQ(s.trados_segment_id, e.trados) << e.id;
    EXPECT_EQ(s.paragraph_id, e.paragraph) << e.id;
    EXPECT_EQ(s.file_name, "review.sdlxliff");
  }
}

// The marker id alone can't pair the two segments 3, so their order decides: the first source part
// gets the first target part. A segment without target text gets empty strings in both forms.
TEST_F(ReviewFileTest, PairsTargetsByMidAndPosition) {
  EXPECT_EQ(by_id(*doc, "100_1_0").target, "第一 粗体 句。");
  EXPECT_EQ(by_id(*doc, "100_2_0").target, "第二 & A &#1; 句。");
  EXPECT_EQ(by_id(*doc, "200_3_0").target, "三甲");
  EXPECT_EQ(by_id(*doc, "200_3_1").target, "三乙");
  EXPECT_EQ(by_id(*doc, "200_12 a_0").target, "十二");
  EXPECT_EQ(by_id(*doc, "200_4_0").target, "");
  EXPECT_EQ(by_id(*doc, "200_4_0").raw_target, "");
}

// The lock belongs to the single segment and not to its Trados id: 200_3_1 is locked while
// 200_3_0, with the same Trados id 3, stays open.
TEST_F(ReviewFileTest, LocksFromSegDefsUnitAndTargetMarker) {
  std::map<std::string, bool> expected = {{"100_1_0", true},  {"100_2_0", false}, {"200_3_0", false},
                                          {"200_3_1", true},  {"200_12 a_0", false}, {"200_4_0", false},
                                          {"ab_1_5_0", true}, {"0123456789abcdef0123456789abcdef0123", false}};
  for (const auto& [id, locked] : expected) EXPECT_EQ(by_id(*doc, id).locked, locked) << id;
}

TEST_F(ReviewFileTest, DecodesReferencesInPlainTextAndReEscapesRawText) {
  const Segment& s = by_id(*doc, "100_2_0");
  // &#1; names a character that XML 1.0 does not allow, so it stays as its four written
  // characters. The raw form escapes its ampersand, so that reading it again gives the same text
  // and not a reference.
  EXPECT_EQ(s.source, "Second & A &#1; one.");
  EXPECT_EQ(s.raw_source, "Second &amp; A &amp;#1; one.");
  const Segment& plain = by_id(*doc, "0123456789abcdef0123456789abcdef0123");
  EXPECT_EQ(plain.source, "Plain <unit> text");
  EXPECT_EQ(plain.target, "Einfache Einheit");
  EXPECT_EQ(plain.raw_target, "Einfache Einheit");
}

// The ctype written back can come from the tag definition: pt1 opens with <cf bold="True"> and
// becomes bold, while pt3, a <field/> placeholder, gets none. pt5 shows a ctype already in the
// file being kept.
TEST_F(ReviewFileTest, RawTextRewritesCtypeFromTagFormats) {
  EXPECT_EQ(by_id(*doc, "100_1_0").raw_source, R"(First <g id="pt1" ctype="bold">bold</g> sentence.)");
  EXPECT_EQ(by_id(*doc, "ab_1_5_0").raw_source,
            R"(Changed <x id="pt3"/> text <g id="pt2" ctype="superscript">sup</g> <bx id="pt5" start="false" ctype="keep"/>)");
  EXPECT_EQ(by_id(*doc, "0123456789abcdef0123456789abcdef0123").raw_source,
            R"(Plain &lt;unit&gt; <g id="pt8" ctype="x-something">text</g>)");
}

// The two placeholders at the end exist only in the raw form. The space in front of them is
// missing from the plain target, which ends at its last visible word. pt7 becomes x-equation and
// also has an entry in tag_formulas.
TEST_F(ReviewFileTest, TrackedChangesAndCommentMarkers) {
  const Segment& s = by_id(*doc, "ab_1_5_0");
  EXPECT_EQ(s.target, "Kept added font");
  EXPECT_EQ(s.raw_target,
            R"(Kept added <g id="pt4" ctype="x-cf-font">font</g> <x id="pt99" ctype="own"/><x id="pt7" ctype="x-equation"/>)");
}

// A paired tag fills bpt and ept and leaves ph unset; a standalone one such as pt3 fills ph.
// Comment text stays escaped in its table (third &amp; last), unlike the plain text of a segment,
// so a caller must not escape it twice.
TEST_F(ReviewFileTest, LanguagesAndFileTables) {
  EXPECT_EQ(doc->source_lang, "en");
  EXPECT_EQ(doc->target_lang, "zh");
  EXPECT_EQ(doc->tag_defs.size(), 8u);  // pt9 has no native code
  EXPECT_EQ(doc->tag_defs.at("pt1").bpt, R"(<cf bold="True">)");
  EXPECT_EQ(doc->tag_defs.at("pt1").ept, "</cf>");
  EXPECT_EQ(doc->tag_defs.at("pt1").ph, std::nullopt);
  EXPECT_EQ(doc->tag_defs.at("pt2").bpt, "<span>");
  EXPECT_EQ(doc->tag_defs.at("pt3").ph, "<field/>");
  EXPECT_EQ(doc->tag_formulas, (std::map<std::string, std::string>{{"pt6", "E = mc&lt;sup&gt;2&lt;/sup&gt;"},
                                                                   {"pt7", "<math><mi>x</mi></math>"}}));
  ASSERT_EQ(doc->comments.size(), 1u);
  const SegmentComment& c = doc->comments.at("c1");
  EXPECT_EQ(c.text, "third &amp; last");
  EXPECT_EQ(c.user, "cleo");
  EXPECT_EQ(c.date, "2024-05-03");
  EXPECT_EQ(c.severity, "High");
}

TEST(ReaderTest, SeveralFilesGiveUniqueDeterministicIds) {
  const std::string text = fixture("two_files.xliff");
  const ParsedDocument first = parse_document(text, "two_files.xliff");
  const ParsedDocument again = parse_document(text, "two_files.xliff");
  ASSERT_EQ(first.segments.size(), 4u);
  EXPECT_EQ(ids(first), ids(again));
  EXPECT_EQ(first.segments[0].id, "1");
  // A unit without an id gets a stable stand-in of nine base-36 characters.
  EXPECT_EQ(first.segments[1].id.size(), 9u);
  EXPECT_EQ(first.segments[1].id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_EQ(first.segments[1].display_id, first.segments[1].id);
  // The second file's unit "1" repeats the first file's id.
  EXPECT_EQ(first.segments[2].id, "1_f2");
  EXPECT_EQ(first.segments[2].paragraph_id, "1");
  EXPECT_EQ(first.segments[2].source, "World");
  // This unit's own id is 1_f2, which the renamed unit before it has just taken, so it gets the
  // suffix as well. A third unit with id 1 would have become 1_f2_2.
  EXPECT_EQ(first.segments[3].id, "1_f2_f2");
  EXPECT_EQ(first.source_lang, "en");
  EXPECT_EQ(first.target_lang, "fr");
  EXPECT_TRUE(first.tag_defs.empty());
}

std::string unit_doc(const std::string& unit) {
  return "<xliff><file source-language=\"en\"><body>" + unit + "</body></file></xliff>";
}

TEST(ReaderTest, NestingLimitAndMalformedXml) {
  // The depth includes the xliff element itself, which is why the loop adds depth - 1 inner
  // elements: nested(100) holds 99 of them and is the deepest document accepted.
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth - 1; ++i) {
      open += "<g>";
      close = "</g>" + close;
    }
    return "<xliff>" + open + close + "</xliff>";
  };
  EXPECT_NO_THROW(parse_document(nested(100), "a.xliff"));
  try {
    parse_document(nested(101), "a.xliff");
    FAIL() << "nesting over the limit was accepted";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "Maximum nested tags exceeded");
  }
  struct Case {
    std::string text;
    std::string message_start;
  };
  // Three ways to fail: an element still open when its parent closes, no content at all, and an
  // attribute whose quote never ends. Only the start of the message is compared, which leaves room
  // for details after it. ADD_FAILURE, unlike FAIL, lets the remaining cases run.
  for (const Case& c : {Case{"<xliff><file></xliff>", "Start-end tags mismatch"},
                        Case{"", "No document element found"},
                        Case{"<xliff><source a=\"1></xliff>", "Error parsing element attribute"}}) {
    try {
      parse_document(c.text, "bad.xliff");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ParseError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
    }
  }
}

TEST(ReaderTest, NoDtdExpansionAndByteOrderMark) {
  // The text starts with the UTF-8 byte order mark, which must not count as content before the XML
  // declaration. A hex escape takes in any hex digits that follow it, so the literal is sound only
  // because "<" comes next. The entity is declared, yet its reference stays in the text as written
  // and BOOM does not appear.
  const std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE xliff [<!ENTITY boom \"BOOM\">]>" +
      unit_doc("<trans-unit id=\"t1\"><source>a &boom; b</source><target>c</target></trans-unit>");
  const ParsedDocument doc = parse_document(text, "a.xliff");
  ASSERT_EQ(doc.segments.size(), 1u);
  EXPECT_EQ(doc.segments[0].source, "a &boom; b");
  EXPECT_EQ(doc.segments[0].raw_source, "a &amp;boom; b");
}

TEST(ReaderTest, CancelFlagStopsTheParse) {
  std::string units;
  for (int i = 0; i < 600; ++i) units += "<trans-unit id=\"" + std::to_string(i) + "\"><source>s</source></trans-unit>";
  // Set before the parse starts, so the outcome does not depend on timing and no second thread is
  // needed.
  std::atomic<bool> cancel{true};
  try {
    parse_document(unit_doc(units), "a.xliff", &cancel);
    FAIL() << "not cancelled";
  } catch (const ParseCancelled& e) {
    EXPECT_STREQ(e.what(), "Parsing cancelled");
  }
}

// One tag definition and one inline element referring to it: the ctype written back.
TEST(ReaderTest, TagFormatClassesDecideTheWrittenCtype) {
  struct Case {
    const char* what;
    std::string definition;  // content of <tag id="t">
    std::string own_ctype;   // "" for none
    std::string expected;    // the ctype written, "" for none
  };
  // A recognised format beats a generic own ctype: x-1 gives way to subscript and x-12_3 to
  // underline. A specific one such as x-mine survives an underline, and with no recognised format
  // the own ctype stays, even x-1. A fmt id that leads nowhere still counts as a font format. The
  // content is matched loosely: spaces around "=", single quotes and no quotes are accepted.
  const std::vector<Case> cases = {
      {"bpt flag subscript", "<bpt>&lt;cf subscript = 'true'&gt;</bpt>", "x-1", "subscript"},
      {"props position", "<bpt>x</bpt><bpt-props><value key=\"Position\">Subscript</value></bpt-props>", "", "subscript"},
      {"bpt name b", "<bpt name=\"b\">&lt;b&gt;</bpt>", "", "bold"},
      {"style in content", "<bpt name=\"q\">&lt;span style=&quot;font-weight: bold&quot;&gt;</bpt>", "x-g", "bold"},
      {"equation type", "<ph ctype=\"x-equation-field\">f</ph>", "", "x-equation"},
      {"unknown fmt id", "<bpt>z</bpt><fmt id=\"missing\"/>", "", "x-cf-font"},
      {"underline keeps a specific own ctype", "<bpt>&lt;u underline=true&gt;</bpt>", "x-mine", "x-mine"},
      {"underline replaces a generic one", "<bpt>&lt;u underline=true&gt;</bpt>", "x-12_3", "underline"},
      {"no class keeps own", "<bpt>plain</bpt>", "x-1", "x-1"},
      {"no class, no own", "<bpt>plain</bpt>", "", ""},
  };
  for (const Case& c : cases) {
    // An empty own_ctype leaves the attribute out altogether, since ctype="" would be a different
    // input.
    const std::string ctype = c.own_ctype.empty() ? "" : " ctype=\"" + c.own_ctype + "\"";
    const std::string text = "<xliff><file><header><tag-defs><tag id=\"t\">" + c.definition +
                             "</tag></tag-defs></header><body><trans-unit id=\"1\"><source><g id=\"t\"" + ctype +
                             ">x</g></source></trans-unit></body></file></xliff>";
    const ParsedDocument doc = parse_document(text, "a.xliff");
    EXPECT_EQ(doc.segments.size(), 1u) << c.what;
    // Skips only this row, where an ASSERT would end the test and hide the results of the later
    // rows.
    if (doc.segments.size() != 1) continue;
    const std::string expected =
        c.expected.empty() ? R"(<g id="t">x</g>)" : "<g id=\"t\" ctype=\"" + c.expected + "\">x</g>";
    EXPECT_EQ(doc.segments[0].raw_source, expected) << c.what;
  }
}

TEST(ReaderTest, AttributeEscapesAndPrefixedNames) {
  // The unit has no source element, so the segment comes from seg-source alone. In the attributes,
  // the prefix of sdl:id is dropped, _x00e9_ becomes é, and the double quotes inside the
  // single-quoted title must be escaped because the output uses double quotes. The &amp; is
  // decoded and escaped again, so it comes out unchanged.
  const std::string text = unit_doc(
      "<trans-unit id=\"a_x_x0041__\"><seg-source><mrk mtype=\"seg\" mid=\"1\">"
      "<ph sdl:id=\"p\" title='say \"hi\" _x00e9_' equiv=\"&amp;\"/></mrk></seg-source></trans-unit>");
  const ParsedDocument doc = parse_document(text, "a.xliff");
  ASSERT_EQ(doc.segments.size(), 1u);
  EXPECT_EQ(doc.segments[0].paragraph_id, "xA_");  // "a_x" + "A" + "_", then "a_" goes
  EXPECT_EQ(doc.segments[0].raw_source, R"(<ph id="p" title="say &quot;hi&quot; é" equiv="&amp;"/>)");
}

}  // namespace
}  // namespace sorvantide::document
