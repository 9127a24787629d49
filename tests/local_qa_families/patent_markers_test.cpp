// German patent sources: reference numerals glued to the next word ("S10ist") or written
// with a prime ("10b′ist") stand for the identifier the target keeps.
#include "local_qa/identifiers/patent_markers.hpp"

#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

using testing::RunSpec;
using testing::summary;

// A row for both finder tests. The texts are UTF-8 and are converted at the call, because the
// finders work on UTF-16.
struct FinderRow {
  std::string name;
  std::string source;
  std::string target;
  std::string source_lang;
  std::vector<std::string> expected;  // "marker | joined | spaced"
};

// Puts the three forms of a marker on one line: the identifier as the source writes it, the same
// with the word glued to it, and the two with a space between them. For "S10ist" that is "S10 |
// S10ist | S10 ist".
std::vector<std::string> described(const std::vector<GermanPatentMarker>& markers) {
  std::vector<std::string> out;
  for (const auto& m : markers) out.push_back(to_utf8(m.raw) + " | " + to_utf8(m.joined) + " | " + to_utf8(m.spaced));
  return out;
}

// A glued marker needs three things at once: a German source, a known word directly after the
// identifier, and a target that writes the identifier by itself. Each row with an empty list
// breaks one condition or has an ordinary word in front of the digits.
TEST(PatentMarkers, GluedMarkersOfAGermanSource) {
  // "AB12Cund" shows where the cut falls: the capital after the digits still belongs to the
  // identifier, giving "AB12C" and "und". "S10xyz" is not cut at all, because "xyz" is no marker
  // word, even though the target has "S10".
  const std::vector<FinderRow> rows = {
      {"S10ist with S10 in the target", "Der Sensor S10ist aktiv.", "The sensor S10 is active.", "de-DE",
       {"S10 | S10ist | S10 ist"}},
      {"a trailing capital", "Das Teil AB12Cund das Gehäuse", "Part AB12C and the housing", "de-DE",
       {"AB12C | AB12Cund | AB12C und"}},
      {"the marker word in any case", "Sensor S10Ist aktiv.", "Sensor S10 is active.", "de", {"S10 | S10Ist | S10 Ist"}},
      {"an English source", "The sensor S10ist works.", "Der Sensor S10 ist aktiv.", "en-US", {}},
      {"the target does not write the identifier", "Der Sensor S10ist aktiv.", "The sensor is active.", "de-DE", {}},
      {"no marker word after the identifier", "Der Sensor S10xyz aktiv.", "The sensor S10 is active.", "de-DE", {}},
      {"a word before the digits is no identifier", "Der Kolben10ist fest.", "The piston 10 is fixed.", "de-DE", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(described(german_glued_markers(to_utf16(row.source), to_utf16(row.target), row.source_lang)), row.expected);
  }
}

// The prime may be written differently on the two sides: "10b′" in the source is matched by "10b'"
// in the target, and "12b'" by "12b’". The marker keeps the source's own character. A target with
// plain "10b" does not count as the same identifier.
TEST(PatentMarkers, PrimedMarkersOfAGermanSource) {
  const std::vector<FinderRow> rows = {
      {"10b′ist with 10b' in the target", "Das Teil 10b′ist fest.", "Part 10b' is fixed.", "de-DE",
       {"10b′ | 10b′ist | 10b′ ist"}},
      {"an umlaut marker word", "Die Achse 12b'über dem Rad", "The axle 12b’ above the wheel", "de-DE",
       {"12b' | 12b'über | 12b' über"}},
      {"the target writes no prime", "Das Teil 10b′ist fest.", "Part 10b is fixed.", "de-DE", {}},
      {"an English source", "Part 10b′is fixed.", "Teil 10b' ist fest.", "en-US", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(described(german_primed_markers(to_utf16(row.source), to_utf16(row.target), row.source_lang)), row.expected);
  }
}

// Runs the finders' results through the engine: the marker has to count as the plain identifier,
// and only the missing space may be reported.
TEST(PatentMarkers, TheIdentifierRuleCountsTheMarkerAndReportsTheGlue) {
  struct Row {
    std::string name;
    std::string source;
    std::string target;
    std::string domain;
    std::vector<std::string> expected;
  };
  // The common start of a spacing finding; a row adds its message.
  const std::string spacing = "reference_spacing minor Spacing issue | ";
  const std::vector<Row> rows = {
      {"a glued marker in a patent text", "Der Sensor S10ist aktiv.", "The sensor S10 is active.", "domain_patent",
       {spacing + "Missing space next to patent reference numeral: “S10ist” should be “S10 ist”."}},
      {"a primed marker in a patent text", "Das Teil 10b′ist fest.", "Part 10b' is fixed.", "domain_patent", {}},
      {"the target glues it too", "Der Sensor S10ist aktiv.", "Der Sensor S10ist aktiv.", "domain_patent", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSpec run;
    run.segments = {{row.source, row.target}};
    run.source_lang = "de-DE";
    run.target_lang = "en-US";
    // The domain is what separates these rows from the test below, which runs the first segment
    // without one.
    run.domain = row.domain;
    // The identifier and number rules are kept as well, so an empty list also proves that "S10ist"
    // or "10b′ist" was not reported as missing and "S10" or "10b'" not as extra.
    run.rules = {RuleKey::reference_spacing, RuleKey::alphanumeric_missing, RuleKey::alphanumeric_extra,
                 RuleKey::alphanumeric_count, RuleKey::number_missing, RuleKey::number_extra, RuleKey::number_count};
    EXPECT_EQ(summary(run.issues()), row.expected);
  }
}

// Without the patent domain "S10ist" is taken whole. The target then lacks "S10ist" and has an
// "S10" the source does not write, which makes two findings.
TEST(PatentMarkers, OutsideThePatentDomainTheGluedTextIsAnIdentifier) {
  RunSpec run;
  run.segments = {{"Der Sensor S10ist aktiv.", "The sensor S10 is active."}};
  run.source_lang = "de-DE";
  run.target_lang = "en-US";
  // The spacing rule is kept so that a spacing finding would raise the count to three and fail the
  // test.
  run.rules = {RuleKey::reference_spacing, RuleKey::alphanumeric_missing, RuleKey::alphanumeric_extra};
  const auto found = summary(run.issues());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0].find("“S10ist”"), std::string::npos);
  // The closing quotation mark is part of the search text; without it, "“S10" would also be found
  // in a message about "“S10ist”".
  EXPECT_NE(found[1].find("“S10”"), std::string::npos);
}

}  // namespace
}  // namespace sorvantide::local_qa::identifiers
