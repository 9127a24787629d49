/*
 * Checks how a segment's text becomes the forms a view offers: mark-up is decoded, raised digits
 * become Unicode superscripts, full-width digits are folded and outer white space is trimmed.
 * Single functions are tested on tables of cases, while one test builds whole views with
 * make_segment_view. That call takes a callback which picks the spans where superscripts may
 * appear, so the two small span functions here decide what the view may change.
 */
#include <gtest/gtest.h>

#include "local_qa/segment_view.hpp"

namespace sorvantide::local_qa {
namespace {

// raw carries the mark-up and plain is the same text without it. When the two cannot be matched
// up, expected is simply plain.
struct SuperscriptCase {
  const char* name;
  std::u16string raw;
  std::u16string plain;
  std::u16string expected;
};

TEST(SegmentViewTest, SuperscriptText) {
  // Characters without a raised form stay as they are: "1&amp;2 3&" decodes to "1&2 3&" and
  // becomes "¹&² ³&". The decoded text must equal plain apart from outer white space, so "m2"
  // against "m 2" gives plain back.
  const std::vector<SuperscriptCase> cases = {
      {"sup element", u"10 m<sup>2</sup>", u"10 m2", u"10 m²"},
      {"g with superscript ctype, signs", u"10<g id=\"1\" ctype=\"x-superscript\">-3</g>", u"10-3", u"10-3"},
      {"g with ctype superscript", u"10<g id='1' ctype='superscript'>+12</g>", u"10+12", u"10⁺¹²"},
      {"minus sign inside", u"x<sup>\u22121</sup>", u"x\u22121", u"x⁻¹"},
      {"sub inside sup is not superscript", u"a<sup>1<sub>2</sub></sup>", u"a12", u"a¹2"},
      {"entities decode", u"A &amp; B<sup>2</sup>", u"A & B2", u"A & B²"},
      {"numeric reference", u"m&#x41;<sup>3</sup>", u"mA3", u"mA³"},
      {"self-closing tags are skipped", u"m<x id=\"1\"/><sup>2</sup>", u"m2", u"m²"},
      {"misnested closing tag leaves the text", u"m<sup>2</b>", u"m2", u"m2"},
      {"unclosed element leaves the text", u"m<sup>2", u"m2", u"m2"},
      {"not a tag leaves the text", u"a < b <sup>2</sup>", u"a < b 2", u"a < b 2"},
      {"decoded text differs from plain", u"m<sup>2</sup>", u"m 2", u"m 2"},
      {"trimmed match is trimmed", u" m<sup>2</sup> ", u"m2", u"m²"},
      {"no superscript mark-up", u"<b>10</b>", u"10", u"10"},
      {"bare ampersands and entities inside and outside", u"a &b<sup>1&amp;2 3&</sup> &x", u"a &b1&2 3& &x",
       u"a &b¹&² ³& &x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(superscript_text(c.raw, c.plain), c.expected);
  }
}

TEST(SegmentViewTest, CtypeAttribute) {
  // The attribute name must match as a whole but in any case, which is why xctype and ctype-extra
  // are passed over. Values come back in lower case, and a missing value or an unclosed quote
  // gives an empty string.
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u" id=\"1\" ctype=\"x-superscript\"", u"x-superscript"},
      {u" CType='SubScript'", u"subscript"},
      {u" ctype = \"Superscript\" /", u"superscript"},
      {u" ctype=Sup/", u"sup"},
      {u" xctype=\"bold\" ctype=\"sub\"", u"sub"},
      {u" ctype-extra=\"bold\" ctype='sup'", u"sup"},
      {u" ctype", u""},
      {u" ctype=\"open", u""},
      {u" id=\"1\"", u""},
      {u"", u""},
  };
  for (const auto& [attributes, expected] : cases) EXPECT_EQ(ctype_attribute(attributes), expected);
}

std::vector<TextSpan> whole_text(std::u16string_view text, std::u16string_view) { return {{0, text.size()}}; }
// The span is a start and an end, not a length. In "x2 ＝ 10 m2" the first blank is at 2, so the
// span starts at 3 and leaves out the exponent of x.
std::vector<TextSpan> after_space(std::u16string_view text, std::u16string_view) {
  const auto space = text.find(u' ');
  return {{space + 1, text.size()}};
}

TEST(SegmentViewTest, ViewsOfASegment) {
  document::Segment segment;
  segment.source = "x<sup>2</sup> ＝ 10 m2";
  segment.raw_source = "x<sup>2</sup> ＝ 1０ m<sup>2</sup>";
  segment.source = "x2 ＝ 1０ m2";
  segment.target = "1０ m2";
  segment.raw_target = "1０ m<sup>2</sup>";
  QASettings options;

  const SegmentView view = make_segment_view(segment, options, after_space);
  EXPECT_EQ(view.source.written, u"x2 ＝ 1０ m2");
  EXPECT_EQ(view.source.folded, u"x2 ＝ 10 m2");
  // Superscript only inside the measurement spans: the exponent of x stays plain.
  EXPECT_EQ(view.source.view, u"x2 ＝ 10 m²");
  EXPECT_EQ(view.target.view, u"10 m²");
  EXPECT_TRUE(view.has_superscript_view);
  EXPECT_EQ(view.target.raw, u"1０ m<sup>2</sup>");

  // Without the flags that need it there is no superscript view.
  options.numeric = options.accuracy = options.numeric_symbol = options.measurements = options.alpha_numeric = false;
  // whole_text would allow a superscript anywhere, so its absence comes from the flags and not
  // from the spans.
  const SegmentView plain = make_segment_view(segment, options, whole_text);
  EXPECT_EQ(plain.target.view, u"10 m2");
  EXPECT_FALSE(plain.has_superscript_view);

  // A segment without mark-up reads its plain text as mark-up.
  document::Segment bare;
  bare.source = "a";
  bare.target = "b";
  const SegmentView bare_view = make_segment_view(bare, QASettings{}, whole_text);
  EXPECT_EQ(bare_view.source.raw, u"a");
  // raw is filled from the plain text here, so has_raw is what tells real mark-up from this
  // fallback.
  EXPECT_FALSE(bare_view.source.has_raw);
}

TEST(SegmentViewTest, TrimFollowsThePagesWhiteSpace) {
  EXPECT_EQ(trim(u"\u3000\u00A0 a b\uFEFF\n"), u"a b");
  EXPECT_EQ(trim(u"\u200B a"), u"\u200B a");  // a zero-width space is not white space
  // Only the digits are folded; the full-width letter keeps its width.
  EXPECT_EQ(fold_full_width_digits(u"Ａ１２３"), u"Ａ123");
}

}  // namespace
}  // namespace sorvantide::local_qa
