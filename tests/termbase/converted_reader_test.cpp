// The converted-XML reader (the work of reader script B in the core): language matching,
// skipped concepts, the document checks and limits, and the files it leaves.
#include "termbase/converted_reader.hpp"

#include <gtest/gtest.h>

#include "termbase/language_match.hpp"
#include "termbase_fixture.hpp"

namespace sorvantide::termbase {
namespace {

using testing_support::concept_xml;
using testing_support::mtf;
using testing_support::read_file;
using testing_support::write_file;

// What one run leaves behind: the exit code and the text of the four files in the output folder.
// They are gathered as raw text so that the tests compare exact bytes, line endings included.
struct ReadOutcome {
  int exit_code;
  std::string terms;
  std::string summary;
  std::string progress;
  std::string error;
};

class ConvertedReader : public ::testing::Test {
 protected:
  // Runs the reader on a document written to disk, with a stop flag that stays false.
  ReadOutcome read(const std::string& xml, const std::string& source, const std::string& target) {
    const auto out = folder_.root() / "out";
    // The output folder is emptied before each run, since the table tests call this repeatedly and
    // a file left by the previous case would otherwise be taken for this one's result.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    write_file(folder_.root() / "import.xml", xml);
    const std::atomic<bool> stop{false};
    const int code = read_converted_termbase({folder_.root() / "import.xml", source, target, out}, stop);
    return {code, read_file(out / "terms.jsonl"), read_file(out / "summary.json"), read_file(out / "progress.json"),
            read_file(out / "error.txt")};
  }

  testing_support::MachineFolder folder_;
};

TEST_F(ConvertedReader, LanguageGroupsAreMatchedExactlyFirstThenByBaseLanguage) {
  struct Case {
    const char* name;
    std::vector<testing_support::XmlGroup> groups;
    const char* source;
    const char* target;
    const char* line;   // the concept's line, or empty when skipped
    const char* error;  // the failure, or empty
  };
  // Each document holds one concept. Asking for "de" finds no exact group, and de-DE and de-AT
  // share that base, so the choice is ambiguous. Asking for "en-GB" finds one exact group, and
  // en-US no longer matters although its base is the same. "zh-TW" reaches "zh_CN" because both
  // reduce to "zh".
  const std::vector<Case> cases = {
      {"two related groups are ambiguous",
       {{"de-DE", {"Haus"}}, {"de-AT", {"Haus"}}, {"en", {"house"}}},
       "de",
       "en",
       "",
       "Ambiguous language indexes for de; select a more specific language pair."},
      {"two exact groups in other letter case are ambiguous",
       {{"en-US", {"a"}}, {"EN-us", {"b"}}, {"fr", {"c"}}},
       "en-us",
       "fr",
       "",
       "Ambiguous language indexes for en-us; select a more specific language pair."},
      {"an underscore code is related by its base",
       {{"zh_CN", {"房子"}}, {"en", {"house"}}},
       "en",
       "zh-TW",
       R"({"conceptId":"1","sourceTerms":["house"],"targetTerms":["房子"]})",
       ""},
      {"one exact group wins over a related one",
       {{"en-US", {"color"}}, {"en-GB", {"colour"}}, {"de", {"Farbe"}}},
       "en-GB",
       "de",
       R"({"conceptId":"1","sourceTerms":["colour"],"targetTerms":["Farbe"]})",
       ""},
      {"terms are trimmed, blank and repeated ones dropped",
       {{"en", {" \u00a0 ", " valve ", "valve", "tap"}}, {"de", {"Ventil"}}},
       "en",
       "de",
       R"({"conceptId":"1","sourceTerms":["valve","tap"],"targetTerms":["Ventil"]})",
       ""},
      {"a concept whose only target term is blank is skipped", {{"en", {"valve"}}, {"de", {"  "}}}, "en", "de", "", ""},
      {"a concept without the source language is skipped",
       {{"fr", {"robinet"}}, {"de", {"Ventil"}}},
       "en",
       "de",
       "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = read(mtf(concept_xml("1", c.groups)), c.source, c.target);
    // A failing case is judged by its exit code and message alone; the checks below describe a
    // finished read.
    if (*c.error != '\0') {
      EXPECT_EQ(outcome.exit_code, 1);
      EXPECT_EQ(outcome.error, c.error);
      continue;
    }
    EXPECT_EQ(outcome.exit_code, 0) << outcome.error;
    // Each concept line ends in CRLF, and a skipped concept leaves the terms file without any
    // text.
    EXPECT_EQ(outcome.terms, *c.line != '\0' ? std::string(c.line) + "\r\n" : "");
    EXPECT_EQ(outcome.summary, *c.line != '\0' ? R"({"total":1,"skipped":0})" : R"({"total":1,"skipped":1})");
    // Progress counts concepts looked at, so a skipped one still completes.
    EXPECT_EQ(outcome.progress, R"({"completed":1,"total":1})");
  }
}

TEST_F(ConvertedReader, ConceptsAreReadInDocumentOrderWithTheirIdsAndEntitiesDecoded) {
  // Adjacent concepts, one nested deeper, and a group without a lang attribute.
  const std::string xml = mtf(concept_xml("7", {{"en", {"salt &amp; pepper"}}, {"de", {"Salz &#x26; Pfeffer"}}}) +
                              concept_xml(" 8 ", {{"en", {"<![CDATA[a<b]]>"}}, {"de", {"c"}}}) + "<section>" +
                              concept_xml("9", {{"en", {"x"}}, {"de", {"y"}}}) + "</section>" +
                              "<conceptGrp><concept>10</concept><languageGrp><language/>"
                              "<termGrp><term>z</term></termGrp></languageGrp></conceptGrp>");
  // The fourth concept's group has an empty language element, so it can match neither side and is
  // skipped. The id " 8 " comes out trimmed, and both the named and the numeric form of the
  // ampersand, as well as the CDATA section, end up as plain text.
  const auto outcome = read(xml, "en", "de");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.error;
  EXPECT_EQ(outcome.terms,
            "{\"conceptId\":\"7\",\"sourceTerms\":[\"salt & pepper\"],\"targetTerms\":[\"Salz & Pfeffer\"]}\r\n"
            "{\"conceptId\":\"8\",\"sourceTerms\":[\"a<b\"],\"targetTerms\":[\"c\"]}\r\n"
            "{\"conceptId\":\"9\",\"sourceTerms\":[\"x\"],\"targetTerms\":[\"y\"]}\r\n");
  // All four concepts count towards the total, including the one inside the section element; the
  // skipped one is number 10.
  EXPECT_EQ(outcome.summary, R"({"total":4,"skipped":1})");
  EXPECT_EQ(outcome.progress, R"({"completed":4,"total":4})");
}

TEST_F(ConvertedReader, DocumentsItCannotTrustFailWithTheirMessage) {
  const std::string dtd_prohibited =
      "For security reasons DTD is prohibited in this XML document. To enable DTD processing set the DtdProcessing "
      "property on XmlReaderSettings to Parse.";
  struct Case {
    const char* name;
    std::string xml;
    std::string error;
  };
  // An id of blanks counts as missing and shares its message with a repeated one. The last case
  // puts its own declaration and document type in place of the first 39 characters of what mtf()
  // returns, so a change to the start of that text would shift the cut.
  const std::vector<Case> cases = {
      {"a root other than mtf", "<martif>" + concept_xml("1", {{"en", {"a"}}, {"de", {"b"}}}) + "</martif>",
       "Expected MultiTerm XML output from Glossary Converter."},
      {"a repeated concept id",
       mtf(concept_xml("1", {{"en", {"a"}}, {"de", {"b"}}}) + concept_xml("1", {{"en", {"c"}}, {"de", {"d"}}})),
       "Missing or duplicate termbase concept ID."},
      {"a concept without id", mtf(concept_xml("  ", {{"en", {"a"}}, {"de", {"b"}}})),
       "Missing or duplicate termbase concept ID."},
      {"a document type declaration, entities and all",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE mtf [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>\n" +
           mtf(concept_xml("1", {{"en", {"&b;"}}, {"de", {"b"}}})).substr(39),
       dtd_prohibited},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = read(c.xml, "en", "de");
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.error, c.error);
    // No summary text may be left after a failure, so a partial read can't pass for a finished
    // one.
    EXPECT_EQ(outcome.summary, "");
  }
  const auto broken = read("<mtf><conceptGrp>", "en", "de");
  EXPECT_EQ(broken.exit_code, 1);
  // Only the prefix is compared, because what follows it is the detail for this particular error.
  EXPECT_TRUE(broken.error.starts_with("XML error: ")) << broken.error;
}

TEST_F(ConvertedReader, AHundredThousandConceptsAreReadAndOneMoreFails) {
  std::string concepts;
  // Writes 99,999 concepts without any language group, ids 1 to 99999. They are all skipped, which
  // shows that skipped concepts count towards the limit too.
  for (int i = 1; i < 100'000; ++i) concepts += "<conceptGrp><concept>" + std::to_string(i) + "</concept></conceptGrp>";
  // The 100,000th concept is the only one with terms; its id "a" can't collide with the numbers
  // before it.
  concepts += concept_xml("a", {{"en", {"a"}}, {"de", {"b"}}});
  const auto at_limit = read(mtf(concepts), "en", "de");
  EXPECT_EQ(at_limit.exit_code, 0) << at_limit.error;
  EXPECT_EQ(at_limit.summary, R"({"total":100000,"skipped":99999})");

  // Concept 100,001 has a fresh id, so the duplicate check can't be what fails here.
  const auto past_limit = read(mtf(concepts + "<conceptGrp><concept>b</concept></conceptGrp>"), "en", "de");
  EXPECT_EQ(past_limit.exit_code, 1);
  EXPECT_EQ(past_limit.error, "Termbase exceeds the 100,000 concept import limit.");
}

TEST(LanguageMatch, BaseLanguageAndTrimming) {
  // The base ends at either separator, underscore or hyphen, and is returned in lower case.
  EXPECT_EQ(base_language("zh_CN"), "zh");
  EXPECT_EQ(base_language("EN-us"), "en");
  EXPECT_EQ(base_language("de"), "de");
  // The ideographic space and the no-break space are trimmed like ASCII blanks, while a letter of
  // more than one byte has to come back whole.
  EXPECT_EQ(trim_unicode_space("\u3000\t term \u00a0\r\n"), "term");
  EXPECT_EQ(trim_unicode_space("\u00a0"), "");
  EXPECT_EQ(trim_unicode_space("é"), "é");
}

}  // namespace
}  // namespace sorvantide::termbase
