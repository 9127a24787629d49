// Large documents are read unit by unit on several threads; these tests hold that reading
// to what one tree of the whole document gives: the same segments and ids, the same
// refusals with the same messages and file offsets, wherever in the file a defect lies.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "document/sdlxliff_reader.hpp"

namespace sorvantide::document {
namespace {

// Enough units for the reader to split the work (several hundred kilobytes); ids repeat
// across the two `file` elements, some units have no id, some are locked, grouped or
// without markers.
std::string many_units(int count, const std::string& extra_in_unit = "", int extra_at = -1) {
  std::string text =
      "<?xml version=\"1.0\"?>\n<xliff xmlns:sdl=\"s\"><file source-language=\"en-GB\" target-language=\"de-AT\">"
      "<header><tag-defs><tag id=\"b\"><bpt>&lt;cf bold=&quot;True&quot;&gt;</bpt></tag></tag-defs></header><body>\n";
  for (int i = 0; i < count; ++i) {
    if (i == count / 2) {
      text += "</body></file>\n<!-- second file -->\n<file target-language=\"fr-FR\"><body>\n";
    }
    if (i % 10 == 3) text += "<group id=\"g" + std::to_string(i) + "\">";
    const std::string id = i % 17 == 5 ? "" : " id=\"u_" + std::to_string(i % (count / 2)) + "\"";
    const std::string locked = i % 13 == 0 ? " locked=\"true\"" : "";
    const std::string extra = i == extra_at ? extra_in_unit : "";
    if (i % 9 == 4) {
      text += "<trans-unit" + id + locked + "><source>Plain " + std::to_string(i) + extra +
              "</source><target>Schlicht</target></trans-unit>";
    } else {
      const std::string n = std::to_string(i);
      text += "<trans-unit" + id + locked + "><source>s</source><seg-source><mrk mtype=\"seg\" mid=\"1\">One <g id=\"b\">" +
              n + "</g> &amp; more</mrk> <mrk mtype=\"seg\" mid=\"2\">Two" + extra + "</mrk></seg-source><target>" +
              "<mrk mtype=\"seg\" mid=\"1\">Eins <g id=\"b\">" + n + "</g></mrk><mrk mtype=\"seg\" mid=\"2\">Zwei " +
              "<mrk mtype=\"x-sdl-deleted\">weg</mrk></mrk></target><sdl:seg-defs><sdl:seg id=\"2\"" +
              (i % 7 == 0 ? " locked=\"true\"" : "") + "/></sdl:seg-defs></trans-unit>";
    }
    if (i % 10 == 3) text += "</group>";
    text += "\n";
  }
  return text + "</body></file>\n</xliff>\n";
}

void expect_same_segments(const ParsedDocument& a, const ParsedDocument& b, const std::string& what) {
  ASSERT_EQ(a.segments.size(), b.segments.size()) << what;
  for (std::size_t i = 0; i < a.segments.size(); ++i) {
    const Segment& x = a.segments[i];
    const Segment& y = b.segments[i];
    ASSERT_TRUE(x.id == y.id && x.display_id == y.display_id && x.trados_segment_id == y.trados_segment_id &&
                x.source == y.source && x.target == y.target && x.raw_source == y.raw_source &&
                x.raw_target == y.raw_target && x.locked == y.locked && x.paragraph_id == y.paragraph_id &&
                x.file_name == y.file_name)
        << what << ": segment " << i << " " << x.id << " / " << y.id;
  }
  EXPECT_EQ(a.source_lang, b.source_lang) << what;
  EXPECT_EQ(a.target_lang, b.target_lang) << what;
  EXPECT_EQ(a.tag_defs.size(), b.tag_defs.size()) << what;
}

TEST(DocumentShapeTest, LargeDocumentReadsAsOneTreeWouldReadIt) {
  constexpr int kUnits = 4000;
  const std::string text = many_units(kUnits);
  ASSERT_GT(text.size(), 1000000u);
  const ParsedDocument doc = parse_document(text, "big.sdlxliff");

  // Spot checks on what a reading in one pass gives: order, ids mended in the second
  // file, stand-in ids, locks, the second file's language.
  EXPECT_EQ(doc.source_lang, "en");
  EXPECT_EQ(doc.target_lang, "fr");
  EXPECT_EQ(doc.segments.front().id, "0_1_0");
  EXPECT_TRUE(doc.segments.front().locked);
  EXPECT_EQ(doc.segments[1].id, "0_2_0");
  EXPECT_EQ(doc.segments[1].raw_target, "Zwei");
  std::size_t mended = 0;
  std::size_t stand_ins = 0;
  for (const Segment& s : doc.segments) {
    if (s.id.find("_f2") != std::string::npos) ++mended;
    if (s.paragraph_id.size() == 9) ++stand_ins;
  }
  EXPECT_GT(mended, 1000u);
  EXPECT_GT(stand_ins, 100u);

  // A comment holding a closing unit tag is stepped over: the document reads as before.
  // A unit holding another unit cannot be read on its own: the document is then read as
  // one tree, and gives what the reference reading gives. So must reading in place.
  for (int at : {0, kUnits - 700}) {
    const std::string commented = many_units(kUnits, "<!-- </trans-unit> -->", at);
    expect_same_segments(doc, parse_document(commented, "big.sdlxliff"), "comment in unit " + std::to_string(at));
    const std::string nested = many_units(kUnits, "<trans-unit id=\"inner\"><source>q</source></trans-unit>", at);
    expect_same_segments(parse_document_as_one_tree(nested, "big.sdlxliff"), parse_document(nested, "big.sdlxliff"),
                         "unit in unit " + std::to_string(at));
  }
  std::string buffer = text;
  expect_same_segments(doc, parse_document_in_place(buffer, "big.sdlxliff"), "in place");
}

// A document far longer than the text the readers may hold ahead of the thread that
// collects their work (so that readers wait for room, and take over the lists of
// batches already collected; too large to read as one tree): one reading thread, two
// and one per core give the same document, and an over-large unit or a cancel near the
// end still ends the read the way it ends a small one.
TEST(DocumentShapeTest, DocumentsLongerThanTheReadersWindowEndAsSmallOnesDo) {
  constexpr int kUnits = 90000;
  const std::string text = many_units(kUnits);
  ASSERT_GT(text.size(), 28u * 1024 * 1024);
  const ParsedDocument expected = parse_document(text, "long.sdlxliff", ReadControl{nullptr, {}, 1});
  ASSERT_GT(expected.segments.size(), 100000u);
  EXPECT_EQ(expected.segments.back().id, std::to_string(kUnits / 2 - 1) + "_2_0_f2");
  for (std::size_t threads : {std::size_t{0}, std::size_t{2}}) {
    expect_same_segments(expected, parse_document(text, "long.sdlxliff", ReadControl{nullptr, {}, threads}),
                         "threads " + std::to_string(threads));
  }

  const int late = kUnits - 500;
  std::string elements;
  for (int i = 0; i < 600000; ++i) elements += "<x/>";
  try {
    parse_document(many_units(kUnits, elements, late), "long.sdlxliff");
    ADD_FAILURE() << "a unit far larger as a tree than as text was accepted";
  } catch (const ParseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("The file has too many elements and attributes to read", 0), 0u)
        << e.what();
  }

  // Cancelled once the reader has gone past the middle: the reader's threads stop and
  // the read ends as cancelled, not with part of the document.
  std::atomic<bool> cancel{false};
  std::size_t reports = 0;
  ReadControl control{&cancel, [&](std::size_t bytes, std::size_t) {
                        ++reports;
                        if (bytes > text.size() / 2) cancel = true;
                      },
                      0};
  EXPECT_THROW(parse_document(text, "long.sdlxliff", control), ParseCancelled);
  EXPECT_GT(reports, 1u);
}

// The closing text of a unit inside a comment, a CDATA section or a processing
// instruction does not end the unit. Late in a file of many small units (whose one tree
// would take more memory than the file may), those units are read as a small document
// with them reads them as one tree.
TEST(DocumentShapeTest, ClosingTextInsideCommentsAndCdataDoesNotEndAUnit) {
  const std::vector<std::string> odd_units = {
      "<trans-unit id=\"c\"><source>a<!-- </trans-unit> -->b</source></trans-unit>\n",
      "<trans-unit id=\"d\"><source><![CDATA[x </trans-unit> y]]></source><target>z</target></trans-unit>\n",
      "<trans-unit id=\"p\"><source>m<?note </trans-unit>?>n</source></trans-unit>\n",
  };
  std::string odd;
  for (const std::string& unit : odd_units) odd += unit;

  constexpr int kUnits = 300000;
  std::string text = "<xliff><file><body>\n";
  text.reserve(static_cast<std::size_t>(kUnits) * 56);
  for (int i = 0; i < kUnits; ++i) text += "<trans-unit id=\"" + std::to_string(i) + "\"><source>x</source></trans-unit>\n";
  text += odd + "</body></file></xliff>";
  const ParsedDocument doc = parse_document(text, "late.xliff");

  const ParsedDocument small = parse_document_as_one_tree("<xliff><file><body>" + odd + "</body></file></xliff>", "late.xliff");
  ASSERT_EQ(small.segments.size(), odd_units.size());
  ASSERT_EQ(doc.segments.size(), kUnits + odd_units.size());
  ParsedDocument late;
  late.segments.assign(doc.segments.end() - static_cast<std::ptrdiff_t>(odd_units.size()), doc.segments.end());
  late.source_lang = doc.source_lang;
  late.target_lang = doc.target_lang;
  expect_same_segments(small, late, "late units");
  EXPECT_EQ(late.segments[1].source, "x </trans-unit> y");
}

// Many more segments than the text's size suggests, each id used three times: every
// repeat is mended, in document order, however the work was split.
TEST(DocumentShapeTest, ManySmallUnitsWithRepeatedIdsAreMendedInOrder) {
  constexpr int kDistinct = 10000;
  std::string text = "<xliff><file><body>";
  for (int i = 0; i < 3 * kDistinct; ++i) {
    text += "<trans-unit id=\"" + std::to_string(i % kDistinct) + "\"><source>x</source></trans-unit>";
  }
  text += "</body></file></xliff>";
  const ParsedDocument doc = parse_document(text, "a.xliff");
  ASSERT_EQ(doc.segments.size(), 3u * kDistinct);
  for (int i = 0; i < 3 * kDistinct; ++i) {
    const std::string id = std::to_string(i % kDistinct);
    const std::string expected = i < kDistinct ? id : i < 2 * kDistinct ? id + "_f1" : id + "_f1_2";
    ASSERT_EQ(doc.segments[static_cast<std::size_t>(i)].id, expected) << i;
  }
}

// Where a defect lies decides how the reader comes to it (the outline around the units,
// one unit on its own, or the rest of the document after good units); the message and
// its offset must not depend on that.
TEST(DocumentShapeTest, DefectsGiveTheParserMessageAtTheirOffsetInTheFile) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t offset;
    const char* message;
  };
  // Where the parser reports a defect: `past` bytes into the first occurrence of `defect`.
  auto at = [](const std::string& text, const std::string& defect, std::size_t past) {
    return text.find(defect) + past;
  };
  const int late = 3500;
  auto late_unit = [&](const std::string& extra) { return many_units(4000, extra, late); };
  const std::string big = many_units(4000);
  const std::size_t second_unit = big.find("<trans-unit", big.find("<trans-unit") + 1);
  const std::string between = big.substr(0, second_unit) + "<br a=1/>" + big.substr(second_unit);
  auto between_units = [&](const std::string& extra) {
    return big.substr(0, second_unit) + extra + big.substr(second_unit);
  };
  const std::size_t last_body_end = big.rfind("</body>");
  const std::string open_comment = big.substr(0, last_body_end) + "<!-- open" + big.substr(last_body_end);
  const std::string bad_instruction = between_units("<?>");
  const std::string misplaced_doctype = between_units("<!DOCTYPE x>");
  const std::string stray = big + "<";
  const std::string unclosed = big.substr(0, big.rfind("</xliff>"));
  const std::string mismatch = late_unit("</sourse>");
  const std::string comment = late_unit("<!-- open");
  const std::string cdata = late_unit("<![CDATA[ open");
  const std::string instruction = late_unit("<? x?>");
  const std::string cut = late_unit("<trans-unit");
  const std::vector<Case> cases = {
      {"broken tag between units", between, at(between, "<br a=1/>", 6), "Error parsing element attribute"},
      {"unclosed comment after the units", open_comment, open_comment.size() - 1, "Error parsing comment"},
      {"bad processing instruction between units", bad_instruction, at(bad_instruction, "<?>", 2),
       "Error parsing document declaration/processing instruction"},
      {"document type inside the body", misplaced_doctype, at(misplaced_doctype, "<!DOCTYPE", 0),
       "Error parsing document type declaration"},
      {"stray '<' after the root", stray, stray.size() - 1, "Could not determine tag type"},
      {"unclosed root", unclosed, unclosed.size() - 1, "Start-end tags mismatch"},
      {"wrong closing tag in a late unit", mismatch, at(mismatch, "</sourse>", 2), "Start-end tags mismatch"},
      {"unclosed comment in a late unit", comment, comment.size() - 1, "Error parsing comment"},
      {"unclosed CDATA in a late unit", cdata, at(cdata, "<![CDATA[ open", 9), "Error parsing CDATA section"},
      {"bad processing instruction in a late unit", instruction, at(instruction, "<? x?>", 2),
       "Error parsing document declaration/processing instruction"},
      {"unit tag cut off in a late unit", cut, at(cut, "<trans-unit</", 12), "Error parsing start element tag"},
  };
  for (const Case& c : cases) {
    try {
      parse_document(c.text, "bad.sdlxliff");
      ADD_FAILURE() << "accepted: " << c.what;
    } catch (const ParseError& e) {
      EXPECT_EQ(e.what(), std::string(c.message) + " at offset " + std::to_string(c.offset)) << c.what;
    }
  }
}

TEST(DocumentShapeTest, UnitMarkupInCommentsCdataInstructionsAndAttributesIsNotAUnit) {
  const std::string text =
      "<xliff><!-- <trans-unit id=\"c\"><source>comment</source></trans-unit> -->"
      "<?note <trans-unit id=\"p\"><source>pi</source></trans-unit>?><file><body>"
      "<![CDATA[<trans-unit id=\"d\"><source>cdata</source></trans-unit>]]>"
      "<trans-unit id=\"1\" note=\"&lt;trans-unit&gt; </trans-unit>\"><source>a <![CDATA[</trans-unit> <b>]]>"
      "<!-- </trans-unit> --><?x </trans-unit>?>b</source></trans-unit>"
      "<trans-unit id=\"2\"><source>c</source></trans-unit ></body></file></xliff>";
  const ParsedDocument doc = parse_document(text, "a.xliff");
  ASSERT_EQ(doc.segments.size(), 2u);
  EXPECT_EQ(doc.segments[0].id, "1");
  EXPECT_EQ(doc.segments[0].source, "a </trans-unit> <b>b");
  EXPECT_EQ(doc.segments[0].raw_source, "a &lt;/trans-unit&gt; &lt;b&gt;b");
  EXPECT_EQ(doc.segments[1].id, "2");
  EXPECT_EQ(doc.segments[1].source, "c");
}

// The nesting limit counts from the document's root, also inside a unit read on its own.
TEST(DocumentShapeTest, NestingLimitInsideUnits) {
  auto deep_unit = [](int depth) {
    // xliff, file, body, trans-unit, source: the g elements start at level 6.
    std::string open, close;
    for (int level = 6; level <= depth; ++level) {
      open += "<g>";
      close += "</g>";
    }
    std::string units;
    for (int i = 0; i < 3000; ++i) units += "<trans-unit id=\"" + std::to_string(i) + "\"><source>s</source></trans-unit>";
    return "<xliff><file><body>" + units + "<trans-unit id=\"deep\"><source>" + open + "x" + close +
           "</source></trans-unit>" + units + "</body></file></xliff>";
  };
  for (const bool large : {false, true}) {
    std::string within = deep_unit(100);
    std::string beyond = deep_unit(101);
    if (!large) {
      within = within.substr(within.find("<trans-unit id=\"deep\""));
      within = "<xliff><file><body>" + within.substr(0, within.find("<trans-unit id=\"0\"")) + "</body></file></xliff>";
      beyond = beyond.substr(beyond.find("<trans-unit id=\"deep\""));
      beyond = "<xliff><file><body>" + beyond.substr(0, beyond.find("<trans-unit id=\"0\"")) + "</body></file></xliff>";
    }
    EXPECT_NO_THROW(parse_document(within, "a.xliff")) << large;
    try {
      parse_document(beyond, "a.xliff");
      ADD_FAILURE() << "nesting over the limit was accepted, large: " << large;
    } catch (const ParseError& e) {
      EXPECT_STREQ(e.what(), "Maximum nested tags exceeded");
    }
  }
}

}  // namespace
}  // namespace sorvantide::document
