#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/sdlxliff_reader.hpp"
#include "document_commands/document_json.hpp"
#include "util/json.hpp"

namespace sorvantide::document_commands {
namespace {

document::Segment marker(std::string paragraph, std::string mid, std::string raw_source, std::string raw_target) {
  document::Segment s;
  s.id = paragraph + "_" + mid + "_0";
  s.display_id = mid;
  s.trados_segment_id = mid;
  s.paragraph_id = std::move(paragraph);
  s.source = plain_from_markup(raw_source);
  s.target = plain_from_markup(raw_target);
  s.raw_source = std::move(raw_source);
  s.raw_target = std::move(raw_target);
  s.file_name = "claims.sdlxliff";
  return s;
}

Json document_of(const document::ParsedDocument& doc) {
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
  doc.segments[2].id = "u1_2_1";
  doc.segments[2].display_id = "2b";
  doc.segments.push_back(marker("u2", "3", "Tom &lt;3", "Tom <mrk mtype=\"x-sdl-deleted\">alt</mrk>"));
  doc.segments[3].target = "Tom";  // the reader drops deleted text; the mark-up here keeps it
  doc.segments[3].locked = true;
  document::Segment unmarked;
  unmarked.id = unmarked.paragraph_id = "0123456789abcdef0123";
  unmarked.display_id = "3";
  unmarked.source = unmarked.raw_source = "No markers";
  unmarked.target = unmarked.raw_target = "Keine 🙂";
  doc.segments.push_back(unmarked);

  const Json sent = document_of(doc);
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
  EXPECT_EQ(document_of(doc), Json::parse(R"({"fileName": "claims.sdlxliff", "segments": {
      "paragraphIds": ["p"], "paragraphSizes": [1], "tradosSegmentIds": [null], "rawSources": ["a"], "rawTargets": [""]}})"));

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
  for (const char* paragraph : {"a", "a", "b", "a"}) runs.segments.push_back(marker(paragraph, "1", "x", "y"));
  runs.segments[1].id = "a_1_1";
  const Json segments = document_of(runs).at("segments");
  EXPECT_EQ(segments.at("paragraphIds"), Json::parse(R"(["a", "b", "a"])"));
  EXPECT_EQ(segments.at("paragraphSizes"), Json::parse("[2, 1, 1]"));
}

// A large document is written in ranges on several threads: the joined columns must be
// exactly those of one pass, with exceptions and locked indexes from every range.
TEST(DocumentJsonTest, LargeDocumentsJoinTheirRangesInOrder) {
  constexpr std::size_t kCount = 12001;
  document::ParsedDocument doc;
  Json mids = Json::array(), raw_sources = Json::array(), raw_targets = Json::array(), locked = Json::array();
  Json ids = Json::object(), targets = Json::object();
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    document::Segment s = marker("p" + std::to_string(i / 2), n, "s<x/>" + n, "\"t\" " + n);
    if (i % 7 == 3) {
      s.locked = true;
      locked.push_back(i);
    }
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
    doc.segments.push_back(std::move(s));
  }
  const Json segments = document_of(doc).at("segments");
  EXPECT_EQ(segments.at("tradosSegmentIds"), mids);
  EXPECT_EQ(segments.at("rawSources"), raw_sources);
  EXPECT_EQ(segments.at("rawTargets"), raw_targets);
  EXPECT_EQ(segments.at("locked"), locked);
  EXPECT_EQ(segments.at("ids"), ids);
  EXPECT_EQ(segments.at("targets"), targets);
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


// ---- The text-block form ----
namespace block {

// The page's view of UTF-8 text: UTF-16 code units.
std::u16string utf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Turns a block reply back into the JSON form, slicing texts by UTF-16 lengths as the
// page does; fails the test when the columns do not cover the block exactly.
Json to_json_form(const std::string& reply) {
  const std::size_t line_end = reply.find('\n');
  EXPECT_NE(line_end, std::string::npos);
  Json answer = Json::parse(reply.substr(0, line_end));
  const std::u16string texts = utf16(std::string_view(reply).substr(line_end + 1));
  Json& segments = answer.at("document").at("segments");
  EXPECT_EQ(segments.at("textLength").get<std::size_t>(), texts.size());
  std::size_t at = 0;
  const auto take = [&](long long length) {
    Json text = utf8(std::u16string_view(texts).substr(at, static_cast<std::size_t>(length)));
    at += static_cast<std::size_t>(length);
    return text;
  };
  Json paragraph_ids = Json::array();
  for (const auto& length : segments.at("paragraphIdLengths")) paragraph_ids.push_back(take(length.get<long long>()));
  Json mids = Json::array(), sources = Json::array(), targets = Json::array();
  const std::size_t count = segments.at("rawSourceLengths").size();
  for (std::size_t i = 0; i < count; ++i) {
    const long long mid = segments.at("tradosSegmentIdLengths").at(i).get<long long>();
    mids.push_back(mid < 0 ? Json(nullptr) : take(mid));
    sources.push_back(take(segments.at("rawSourceLengths").at(i).get<long long>()));
    targets.push_back(take(segments.at("rawTargetLengths").at(i).get<long long>()));
  }
  EXPECT_EQ(at, texts.size()) << "texts left over in the block";
  Json rebuilt = {{"paragraphIds", paragraph_ids}, {"paragraphSizes", segments.at("paragraphSizes")},
                  {"tradosSegmentIds", mids},      {"rawSources", sources},
                  {"rawTargets", targets}};
  for (const char* sparse : {"sources", "targets", "ids", "displayIds", "locked"}) {
    if (segments.contains(sparse)) rebuilt[sparse] = segments.at(sparse);
  }
  segments = rebuilt;
  return answer;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A document with every field: tags, references, comments, tag formulas, locked
// segments, a unit without markers, repeated mids, multi-byte and astral text, empty
// targets, control characters, line ends and a paragraph id that is not ASCII.
document::ParsedDocument every_field(std::size_t copies) {
  document::ParsedDocument doc;
  doc.source_lang = "en";
  doc.target_lang = "ja";
  doc.tag_defs["pt1"] = {.bpt = R"(<cf bold="True">)", .ept = "</cf>", .ph = std::nullopt};
  doc.tag_defs["pt3"] = {.bpt = std::nullopt, .ept = std::nullopt, .ph = "<field/>"};
  doc.tag_formulas["pt6"] = "E = mc²";
  doc.comments["c1"] = {.text = "Prüfen 🙂", .user = "rev", .date = "2026-01-01", .severity = "High"};
  for (std::size_t k = 0; k < copies; ++k) {
    const std::string unit = "u" + std::to_string(k);
    doc.segments.push_back(marker(unit, "1", R"(Say <g id="pt1">"hi"</g> &amp; wave <x id="pt3"/>)",
                                  R"(言う <g id="pt1">“こんにちは”</g> &amp; 𠀋𝄞)"));
    doc.segments.back().locked = k % 3 == 0;
    doc.segments.push_back(marker(unit, "2", "Zeile\nmit \\ Tab\t\x01 and \"quotes\"", ""));
    doc.segments.back().display_id = "2a";
    doc.segments.push_back(marker(unit, "2", "  spaced  ", "\u3000wide\u00a0"));
    doc.segments.back().id = unit + "_2_1";
    doc.segments.push_back(marker("ü" + unit, "3", "Tom &lt;3", "Tom <mrk mtype=\"x-sdl-deleted\">alt</mrk>"));
    doc.segments.back().target = "Tom";
    doc.segments.back().locked = true;
    document::Segment unmarked;
    unmarked.id = unmarked.paragraph_id = "p" + std::to_string(k);
    unmarked.display_id = std::to_string(k);
    unmarked.source = unmarked.raw_source = "🙂";
    doc.segments.push_back(unmarked);
  }
  return doc;
}

}  // namespace block

// Both forms carry the same document: the block form, decoded as the page decodes it,
// gives exactly the JSON form's document, for the test corpus and for a generated
// document with every field.
TEST(DocumentBlockTest, GivesTheSameDocumentAsTheJsonForm) {
  namespace fs = std::filesystem;
  const char* root = std::getenv("SORVANTIDE_TEST_FIXTURES");
  const fs::path fixtures = root ? root : "tests/fixtures";
  std::vector<fs::path> corpus;
  for (const fs::path& dir : {fixtures / "document", fixtures / ".." / ".." / "fuzz" / "corpus" / "reader"}) {
    for (const auto& entry : fs::directory_iterator(dir)) corpus.push_back(entry.path());
  }
  ASSERT_GE(corpus.size(), 4u);
  std::vector<std::pair<std::string, document::ParsedDocument>> documents;
  for (const auto& path : corpus) {
    try {
      documents.emplace_back(path.filename().string(),
                             document::parse_document(block::read_file(path), path.filename().string()));
    } catch (const document::ParseError&) {
      // A defect has no document to send.
    }
  }
  documents.emplace_back("every field", block::every_field(3));
  documents.emplace_back("every field, many ranges", block::every_field(3000));
  documents.emplace_back("empty", document::ParsedDocument{});
  for (const auto& [name, doc] : documents) {
    SCOPED_TRACE(name);
    const std::string reply = opened_document_block(42, doc, "claims.sdlxliff");
    EXPECT_EQ(block::to_json_form(reply), Json::parse(opened_document_json(42, doc, "claims.sdlxliff")));
  }
}

TEST(DocumentBlockTest, OneLineOfHeaderThenTheTexts) {
  const document::ParsedDocument doc = block::every_field(1);
  const std::string reply = opened_document_block(7, doc, "a\nb.sdlxliff");
  const std::size_t line_end = reply.find('\n');
  const Json header = Json::parse(reply.substr(0, line_end));
  EXPECT_EQ(header.at("document").at("fileName"), "a\nb.sdlxliff");  // escaped in the header
  EXPECT_EQ(header.at("document").at("segments").at("tradosSegmentIdLengths"), Json::parse("[1,1,1,1,-1]"));
  // In UTF-16 code units: "言う" is two, "“こんにちは”" seven, "𠀋𝄞" four.
  EXPECT_EQ(header.at("document").at("segments").at("rawTargetLengths").at(0), 37);
  EXPECT_EQ(reply.substr(line_end + 1, 8), "u0üu0p0");  // paragraph ids open the block
  EXPECT_EQ(reply.substr(line_end + 9, 4), "1Say");  // then the first segment's mid and source
}

// The plain texts' lengths, which the page's row guesses read before any plain text is
// worked out: those of the document's `source` and `target` (the texts the page ends up
// with, sent or derived), in UTF-16 code units, in every range.
TEST(DocumentBlockTest, GivesThePlainTextsLengths) {
  const document::ParsedDocument doc = block::every_field(3000);
  const std::string reply = opened_document_block(7, doc, "a.sdlxliff");
  const Json segments = Json::parse(reply.substr(0, reply.find('\n'))).at("document").at("segments");
  ASSERT_EQ(segments.at("sourceLengths").size(), doc.segments.size());
  ASSERT_EQ(segments.at("targetLengths").size(), doc.segments.size());
  for (std::size_t i = 0; i < doc.segments.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(segments.at("sourceLengths").at(i), block::utf16(doc.segments[i].source).size());
    EXPECT_EQ(segments.at("targetLengths").at(i), block::utf16(doc.segments[i].target).size());
  }
  // "Say \"hi\" & wave", the astral target, the trimmed texts, the sent "Tom".
  EXPECT_EQ(segments.at("sourceLengths").at(0), 15);
  EXPECT_EQ(segments.at("targetLengths").at(0), 17);
  EXPECT_EQ(segments.at("sourceLengths").at(2), 6);
  EXPECT_EQ(segments.at("targetLengths").at(2), 4);
  EXPECT_EQ(segments.at("targetLengths").at(3), 3);
}

// A text that is not well-formed UTF-8 (which the reader does not make, but the block
// must survive) is sent with each bad sequence replaced, so that the page's decoding
// cannot join it with the next text and shift every later one.
TEST(DocumentBlockTest, IllFormedTextsAreRepairedNotMerged) {
  document::ParsedDocument doc;
  doc.segments.push_back(marker("u1", "1", "cut \xE2\x82", "\xAC after"));
  doc.segments.push_back(marker("u1", "2", "next", "\xF0\x9F\x99\x82"));
  const Json decoded = block::to_json_form(opened_document_block(1, doc, "a.xliff"));
  const Json& segments = decoded.at("document").at("segments");
  EXPECT_EQ(segments.at("rawSources"), Json::parse(R"(["cut \ufffd", "next"])"));
  EXPECT_EQ(segments.at("rawTargets"), Json::parse(R"(["\ufffd after", "\ud83d\ude42"])"));
}

TEST(DocumentBlockTest, LargeDocumentsAreAnsweredInTheBlockForm) {
  document::ParsedDocument small = block::every_field(2);
  EXPECT_NO_THROW(Json::parse(opened_document_reply(1, small, "a.xliff")));
  document::ParsedDocument large = block::every_field(kTextBlockFrom / 100);
  const std::string reply = opened_document_reply(1, large, "a.xliff");
  EXPECT_EQ(reply, opened_document_block(1, large, "a.xliff"));
  // A request cancelled meanwhile gets nothing written.
  const std::atomic<bool> cancelled{true};
  EXPECT_EQ(opened_document_reply(1, large, "a.xliff", &cancelled), "");
}

// The block form written straight into a memory file holds exactly the string form's
// bytes, sealed: over many ranges, and with a text longer than the writer's buffer.
TEST(DocumentBlockTest, TheMemoryFileHoldsTheSameBytesSealed) {
  document::ParsedDocument long_text = block::every_field(40);
  long_text.segments[17].raw_source = std::string(9 * 1024 * 1024 + 3, 'x') + "é";
  long_text.segments[17].source = long_text.segments[17].raw_source;
  const std::vector<std::pair<std::string, document::ParsedDocument>> documents = {
      {"every field", block::every_field(3)},
      {"many ranges", block::every_field(3000)},
      {"a text longer than the buffer", long_text},
      {"empty", document::ParsedDocument{}}};
  for (const auto& [name, doc] : documents) {
    SCOPED_TRACE(name);
    auto written = opened_document_block_in_memory(5, doc, "a.xliff");
    ASSERT_TRUE(std::holds_alternative<util::SealedText>(written)) << std::get<std::string>(written);
    const auto& file = std::get<util::SealedText>(written);
    EXPECT_EQ(file.read_all(), opened_document_block(5, doc, "a.xliff"));
    EXPECT_EQ(::fcntl(file.fd(), F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  }
}

// What the open commands answer: the JSON form as text for a small document, the block
// form in a memory file for a large one, nothing once cancelled.
TEST(DocumentBlockTest, TheCommandsReplyInTheFormThatFits) {
  const document::ParsedDocument small = block::every_field(2);
  const lib::TextReply small_reply = opened_document_text_reply(1, small, "a.xliff");
  EXPECT_EQ(small_reply.file, nullptr);
  EXPECT_EQ(small_reply.text, opened_document_json(1, small, "a.xliff"));

  const document::ParsedDocument large = block::every_field(kTextBlockFrom / 100);
  const lib::TextReply large_reply = opened_document_text_reply(1, large, "a.xliff");
  ASSERT_NE(large_reply.file, nullptr);
  EXPECT_EQ(large_reply.text, "");
  EXPECT_EQ(large_reply.contents(), opened_document_block(1, large, "a.xliff"));

  const std::atomic<bool> cancelled{true};
  const lib::TextReply dropped = opened_document_text_reply(1, large, "a.xliff", &cancelled);
  EXPECT_EQ(dropped.file, nullptr);
  EXPECT_EQ(dropped.text, "");
  EXPECT_EQ(std::get<std::string>(opened_document_block_in_memory(1, large, "a.xliff", &cancelled)), kReplyCancelled);
}

// The bytes the pages' decoder test reads (ui/src/document/parsedDocument.test.ts, "reads
// a reply as the core writes it"): both sides must agree on them.
TEST(DocumentBlockTest, WritesTheBytesThePagesDecoderTestReads) {
  document::ParsedDocument doc;
  doc.segments.push_back(marker("u1", "1", "<b/>a", "Z🙂\n"));
  document::Segment copy;
  copy.paragraph_id = "u1";
  copy.id = "u1_x";
  copy.display_id = "2";
  copy.source = copy.raw_source = "Copy";
  copy.locked = true;
  doc.segments.push_back(copy);
  EXPECT_EQ(opened_document_block(3, doc, "a.xliff"),
            R"({"version":3,"document":{"fileName":"a.xliff","segments":{"textLength":16,"paragraphIdLengths":[2],)"
            R"("paragraphSizes":[2],"tradosSegmentIdLengths":[1,-1],"rawSourceLengths":[5,4],"rawTargetLengths":[4,0],)"
            R"("sourceLengths":[1,4],"targetLengths":[3,0],"ids":{"1":"u1_x"},"displayIds":{"1":"2"},"locked":[1]}}})"
            "\nu11<b/>aZ🙂\nCopy");
}

}  // namespace
}  // namespace sorvantide::document_commands
