// Chemical locant primes, bracketed substituents, Greek identifiers and biological sequences.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::chemistry {
namespace {

using testing::RunSpec;
using testing::summary;

TEST(LocantPrimes, PrimesMustStayOnTheirLocants) {
  struct Case {
    std::string name;
    std::string source;
    std::string target;
    std::vector<std::string> expected;
  };
  const std::string count = "Frequency mismatch for alphanumeric token ";
  // A locant run is one or more short numbers with optional primes, joined by commas and closed by
  // a dash that no digit follows. Equal runs cancel out first. One run left on each side gives a
  // mismatch, and more than that gives a count finding. Prime characters are folded for comparing,
  // but the message quotes the run as written, blanks included, as in "2, 3'-".
  const std::vector<Case> cases = {
      {"prime moved to the other locant", "2,3'-dimethyl", "2',3-dimethyl",
       {"locant_prime major Chemical locant prime mismatch | 2,3'- → 2',3-."}},
      {"same primes before a Chinese name", "2,3'-dimethylbiphenyl", "2,3'-二甲基联苯", {}},
      {"prime dropped", "4'-hydroxy group", "4-Hydroxygruppe",
       {"locant_prime major Chemical locant prime mismatch | 4'- → 4-."}},
      {"other prime characters count alike", "2’-deoxy", "2′-Desoxy", {}},
      {"blanks after the comma", "2, 3'-dimethyl", "2,3-Dimethyl",
       {"locant_prime major Chemical locant prime mismatch | 2, 3'- → 2,3-."}},
      {"locant run missing from the target", "2,3-dimethyl", "Dimethyl",
       {"locant_count major Alphanumeric Identifier Mismatch | " + count + "“2,3-”: source 1, target 0."}},
      {"several runs left on both sides", "2,3'-x and 2,3'-y", "2,3-x und 2,3-y",
       {"locant_prime_count major Chemical locant prime mismatch | " + count + "“2,3'-”: source 2, target 0. " +
        count + "“2,3-”: source 0, target 2."}},
      {"leftover keys on both sides are only info", "2'-a, 2-b, 2-c", "2'-a, 2'-b, 2'-c, 2-d",
       {"locant_prime_count info Chemical locant prime mismatch | " + count + "“2-”: source 2, target 1. " + count +
        "“2'-”: source 1, target 3."}},
      {"glued to a letter, a dot or a long number is no locant", "A1,2-b v1.2-c 1234-d", "A1,2'-b v1.2'-c 1234'-d", {}},
      {"a dash before a digit is no locant", "2,3-4", "2,3'-4", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec run{{{c.source, c.target}}, {}, false, "en-US", "de-DE"};
    // With all three rules on, a row shows which one takes the change and that the others stay
    // silent.
    run.rules = {RuleKey::locant_prime, RuleKey::locant_prime_count, RuleKey::locant_count};
    EXPECT_EQ(summary(run.issues()), c.expected);
  }
  RunSpec run{{{"2,3'-dimethyl", "2',3-dimethyl"}}, {}, false, "en-US", "de-DE"};
  // This pair is the first row of the table, which is reported under the default options, so the
  // silence comes from these flags.
  run.options.symbol = run.options.numeric = run.options.accuracy = false;
  run.rules = {RuleKey::locant_prime};
  EXPECT_TRUE(run.issues().empty()) << "off with symbol, numeric and accuracy";
}

// The single highlight marks a run that found no partner, while the lists hold all runs of their
// side. The message gives total counts, not leftovers.
TEST(LocantPrimes, CountIssueHighlightsTheLeftovers) {
  RunSpec run{{{"2'-a, 2-b, 2-c", "2'-a, 2'-b, 2'-c, 2-d"}}, {}, false, "en-US", "de-DE"};
  run.rules = {RuleKey::locant_prime_count};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].source_highlight, "2-");
  // The source has "2-" at 6 and 11 and the target has it once. The one at 6 is paired, so the one
  // at 11 is left over.
  EXPECT_EQ(issues[0].source_highlight_index, 11);
  EXPECT_EQ(issues[0].target_highlight, "2'-");
  // The target's "2'-" at 0 pairs with the source's only one, which makes the one at 6 the first
  // left over.
  EXPECT_EQ(issues[0].target_highlight_index, 6);
  // Reading an empty optional below would be undefined, so the test stops here if a list is
  // missing.
  ASSERT_TRUE(issues[0].source_highlights && issues[0].target_highlights);
  EXPECT_EQ(issues[0].source_highlights->size(), 3u);
  EXPECT_EQ(issues[0].target_highlights->size(), 4u);
}

TEST(Substituents, BracketedIdentifiersKeepTheirLetters) {
  struct Case {
    std::string name;
    std::string source;
    std::string target;
    std::vector<std::string> expected;
  };
  // Holds only the rule name, because the severity differs by row: major when a value is absent
  // from one side, info when it occurs on both with different counts.
  const std::string count = "substituent_count ";
  const std::string frequency = " Alphanumeric Identifier Mismatch | Frequency mismatch for alphanumeric token ";
  // "(R_a)", "(R<sub>a</sub>)" and "(Ra)" all read as Ra. A single changed letter is a minor
  // mismatch; other differences are counted. A bare word counts only if its value was also found
  // in brackets, so "Rb" in the fifth-from-first style of prose adds no sentence of its own. A
  // placeholder tag in a source without identifiers silences the count.
  const std::vector<Case> cases = {
      {"one letter changed", "(R_a)", "(R_b)", {"substituent minor Possible identifier mismatch | Ra → Rb."}},
      {"full-width brackets", "（R_a）", "（R_b）", {"substituent minor Possible identifier mismatch | Ra → Rb."}},
      {"same subscript", "(R<sub>a</sub>)", "(R<sub>a</sub>)", {}},
      {"subscript against plain R", "(R<sub>a</sub>)", "(Ra)", {}},
      {"plain letters count only for R, X, Y and Z", "(A_a)", "(Ab)", {count + "major" + frequency + "“Aa”: source 1, target 0."}},
      {"bare words of a found value", "(Ra) where Ra is methyl", "(Ra), wobei Rb Methyl ist",
       {count + "info" + frequency + "“Ra”: source 2, target 1."}},
      {"two letters changed", "(R_ab)", "(R_ba)",
       {count + "major" + frequency + "“Rab”: source 1, target 0." + " Frequency mismatch for alphanumeric token “Rba”: source 0, target 1."}},
      {"another tag inside the bracket", "(R_a<bpt id=\"1\"/>)", "(R_b<bpt id=\"1\"/>)", {}},
      {"source without any but with a placeholder", "<ph id=\"1\"/> group", "(R_a) Gruppe", {}},
      {"source without any", "the group", "(R_a) Gruppe", {count + "major" + frequency + "“Ra”: source 0, target 1."}},
      {"target without any", "（R_a） group", "die Gruppe", {count + "major" + frequency + "“Ra”: source 1, target 0."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec run{{{c.source, c.target}}, {}, false, "en-US", "de-DE"};
    // The mismatch and the count are alternatives for one change, so both rules run to show that
    // only one reports it.
    run.rules = {RuleKey::substituent, RuleKey::substituent_count};
    EXPECT_EQ(summary(run.issues()), c.expected);
  }
}

TEST(GreekIdentifiers, CaseAndCountOfGreekLetters) {
  struct Case {
    std::string name;
    std::string source;
    std::string target;
    std::vector<std::string> expected;
  };
  const std::string count = "greek_count major Alphanumeric Identifier Mismatch | Frequency mismatch for alphanumeric token ";
  // A spelled-out name balances its letter, so "alpha" answers α and "Betaoxygruppe" answers β.
  // Variant forms are folded before comparing, ϑ with θ and the micro sign with μ. Letters that
  // are part of a unit, as in "10Ω" or "5 µm", or glued to Latin letters are left out of the
  // count, but a lone Ω gives source 0, target 1.
  const std::vector<Case> cases = {
      {"case changed", "α-helix", "Α-Helix", {"greek_identifier major Greek identifier mismatch | α → Α."}},
      {"same letter", "α-helix", "α-Helix", {}},
      {"written out as its name", "α-helix", "alpha-Helix", {}},
      {"name before oxy", "the β group", "die Betaoxygruppe", {}},
      {"variant forms fold", "ϑ = 30° and µ = 2", "ϑ = 30° und μ = 2", {}},
      {"variant theta against theta", "angle ϑ", "Winkel θ", {}},
      {"ohm sign after a digit is a unit", "Resistance 10", "Widerstand 10Ω", {}},
      {"a lone omega is an identifier", "Resistance 10", "Widerstand 10 und Ω", {count + "“Ω”: source 0, target 1."}},
      {"a letter fewer in the target", "angle β and β", "Winkel β", {count + "“β”: source 2, target 1."}},
      {"glued to Latin letters", "Aβ peptide", "Peptid", {}},
      {"inside a measurement", "Filter 5 µm", "Filter 5 um", {}},
      {"the micro sign alone is a letter", "Set µ to 2.", "Auf 2 setzen.", {count + "“µ”: source 1, target 0."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec run{{{c.source, c.target}}, {}, false, "en-US", "de-DE"};
    run.rules = {RuleKey::greek_identifier, RuleKey::greek_count};
    EXPECT_EQ(summary(run.issues()), c.expected);
  }
  RunSpec off{{{"α-helix", "Α-Helix"}}, {}, false, "en-US", "de-DE"};
  // Switching off symbol alone is enough here, whereas the locant test above clears three flags.
  off.options.symbol = false;
  off.rules = {RuleKey::greek_identifier};
  EXPECT_TRUE(off.issues().empty()) << "off without symbol";
}

TEST(GreekIdentifiers, CountIssueMarksLettersAndNames) {
  RunSpec run{{{"β and β and β", "beta und β"}}, {}, false, "en-US", "de-DE"};
  run.rules = {RuleKey::greek_count};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  // The target count of 2 is one letter plus one written name.
  EXPECT_EQ(issues[0].message, "Frequency mismatch for alphanumeric token “β”: source 3, target 2.");
  // The key joins a "greek:" prefix to the letter.
  EXPECT_EQ(issues[0].frequency_highlight_key, "greek:β");
  ASSERT_TRUE(issues[0].target_highlights);
  std::vector<std::string> marked;
  for (const auto& span : *issues[0].target_highlights) marked.push_back(span.text + "@" + std::to_string(span.index));
  // Letters are listed before names, whatever their place in the text, so the β at 9 comes ahead
  // of "beta" at 0.
  EXPECT_EQ(marked, (std::vector<std::string>{"β@9", "beta@0"}));
}

// Segments with paragraph ids, run through the whole engine.
struct ParagraphSegment {
  std::string source;
  std::string target;
  std::string paragraph;
  // Paragraph ids are matched within one file, so rows that leave this out belong to the same file
  // and can be joined.
  std::string file = "a.sdlxliff";
};

std::vector<QAIssue> sequence_issues(const std::vector<ParagraphSegment>& segments, UiLanguage ui = UiLanguage::en) {
  // Sized once up front because the input keeps pointers to these elements; growing the vector
  // later could move them and leave the pointers dangling.
  std::vector<document::Segment> stored(segments.size());
  RunInput input;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    stored[i].id = "s" + std::to_string(i + 1);
    stored[i].display_id = std::to_string(i + 1);
    stored[i].source = segments[i].source;
    stored[i].target = segments[i].target;
    stored[i].paragraph_id = segments[i].paragraph;
    stored[i].file_name = segments[i].file;
    input.segments.push_back(&stored[i]);
  }
  input.ui_language = ui;
  input.target_lang = "zh-CN";
  input.context.source_lang = "en-US";
  auto found = run_local_rules(input);
  // The whole engine runs, so other rules may report on the same texts. Their findings are removed
  // here to keep the expected lists about sequences.
  std::erase_if(found, [](const QAIssue& issue) { return issue.rule != RuleKey::biological_sequence; });
  return found;
}

// The segment id comes first, since a paragraph is compared as a whole but the finding belongs to
// one segment. An absent highlight prints as "-" and an absent index as -1.
std::vector<std::string> located(const std::vector<QAIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) {
    out.push_back(issue.segment_id + " " + std::string(severity_name(issue.severity)) + " " + issue.category + " | " +
                  issue.message + " | " + issue.source_highlight.value_or("-") + "@" +
                  std::to_string(issue.source_highlight_index.value_or(-1)) + " " +
                  issue.target_highlight.value_or("-") + "@" + std::to_string(issue.target_highlight_index.value_or(-1)));
  }
  return out;
}

TEST(BiologicalSequences, ComparedPerParagraph) {
  // This and the next string have 15 letters each: too short to be compared alone, but 30 letters
  // when a paragraph joins them.
  const std::string first = "ATGCATGCATGCATG";
  const std::string second = "CATGCATGCATGCAT";
  const std::string protein = "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQ";
  struct Case {
    std::string name;
    std::vector<ParagraphSegment> segments;
    std::vector<std::string> expected;
  };
  // In the first row the difference is letter 24 of the joined sequence, yet it is reported as 9,
  // its index within the second segment. The protein row loses its last letter, index 32 of 33, so
  // the target has nothing to mark and shows "-@-1". A side that contains prose is not read as a
  // sequence, and then no comparison takes place.
  const std::vector<Case> cases = {
      {"one letter changed in the second segment of a paragraph",
       {{first, first, "p1"}, {second, "CATGCATGCTTGCAT", "p1"}},
       {"s2 major Biological sequence mismatch | Source length: 30; Target length: 30. | A@9 T@9"}},
      {"the same segments without a paragraph are too short alone",
       {{first, first, ""}, {second, "CATGCATGCTTGCAT", ""}}, {}},
      {"a paragraph does not run over into another file",
       {{first, first, "p1"}, {second, "CATGCATGCTTGCAT", "p1", "b.sdlxliff"}}, {}},
      {"spaces, digits and formatting tags are ignored",
       {{"1 ATGCATGCAT GCATGCATGC ATGCATGCAT", "1 ATGCATGCAT<sub>GCATGCATGC</sub> ATGCATGCAT", "p1"}}, {}},
      {"sequence labels are ignored", {{"SEQ ID NO: 1 " + first + second, "序列号：1 " + first + second, "p1"}}, {}},
      {"a protein letter missing", {{protein, "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEV", "p1"}},
       {"s1 major Biological sequence mismatch | Source length: 33; Target length: 32. | Q@32 -@-1"}},
      {"a protein shorter than 30 letters is left alone", {{protein.substr(0, 29), "MKTAYIAKQ", "p1"}}, {}},
      {"prose in the target is not read as a sequence", {{first + second, "见序列 " + first, "p1"}}, {}},
      {"prose in the source is not a sequence", {{"The primer " + first + second, "引物 " + first, "p1"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(located(sequence_issues(c.segments)), c.expected);
  }
}

TEST(BiologicalSequences, MessageInTheInterfaceLanguage) {
  // A single segment is enough here, since 21 letters against 20 are compared without joining
  // further text.
  const auto issues = sequence_issues({{"ATGCATGCATGCATGCATGCA", "ATGCATGCATGCATGCATGC", "p1"}}, UiLanguage::de);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message, "Länge im Ausgangstext: 21; Länge in der Übersetzung: 20.");
  // The suggestion follows the interface language too, and not only the message.
  EXPECT_EQ(issues[0].suggestion,
            "Prüfen Sie die vollständige Sequenz. Leerzeichen, Zeilenumbrüche und Formatierungs-Tags wurden "
            "ignoriert; nicht automatisch ersetzen.");
}

}  // namespace
}  // namespace sorvantide::local_qa::chemistry
