// Identifier brackets, SEQ ID NO labels, abbreviation numbers and alphanumeric identifiers.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

using testing::RunSpec;
using testing::summary;

// The table tests run these rules together, so a case proves two things at once: the expected rule
// fires, and its neighbours add nothing for the same text. An empty expectation means that none of
// them reports.
const std::vector<RuleKey> kIdentifierRules = {
    RuleKey::identifier_bracket,   RuleKey::seq_id_label,       RuleKey::abbreviation_number,
    RuleKey::abbreviation_number_count, RuleKey::extra_identifier, RuleKey::alphanumeric_missing,
    RuleKey::alphanumeric_extra,   RuleKey::alphanumeric_count};

// The cases are filled by position and the last two fields have defaults. A case that sets the
// domain must therefore spell out the target language before it, even when that is the default
// German.
struct Case {
  std::string name;
  std::string source;
  std::string target;
  std::vector<std::string> expected;
  std::string target_lang = "de-DE";
  std::string domain = {};
};

// Runs each case as a document of one segment without glossary terms and compares the whole list,
// so an additional finding or a different order fails as surely as a missing one. The source
// language is fixed to en-US, also for the case whose source text is Chinese.
void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec run{{{c.source, c.target}}, {}, false, "en-US", c.target_lang};
    run.domain = c.domain;
    run.rules = kIdentifierRules;
    EXPECT_EQ(summary(run.issues()), c.expected);
  }
}

// Category and separator shared by the expected lines. The leading blank parts it from the
// severity, and being a std::string it lets the literals on both sides be joined with +.
const std::string kMismatch = " Alphanumeric Identifier Mismatch | ";

// Tokens are compared whole: C6H12O6 against C6H12O5 is one missing and one extra token, not a
// changed digit. A dimension in the target is matched by its numbers and used up once per source
// dimension, so 9×11 against two 9x11 leaves one extra. An apostrophe belongs to the token in “3'
// OH” but not where it closes a backtick quote, which leaves 250s. In the patent domain a word
// glued to a numeral, such as Kolben10, gives no finding here, while the same sentence without
// that domain does.
TEST(AlphanumericIdentifiers, FromTheirExamples) {
  expect_cases({
      {"missing code", "Use code XY12.", "Code verwenden.",
       {"alphanumeric_missing major" + kMismatch + "Alphanumeric Identifier Mismatch “XY12” from the source is missing from the target."}},
      {"code twice in the target", "Use code XY-12.", "Code XY-12 und XY-12 verwenden.", {}},
      {"code twice in the target", "Use code X12.", "Code X12 und X12 verwenden.",
       {"alphanumeric_count info" + kMismatch + "Frequency mismatch for alphanumeric token “X12”: source 1, target 2."}},
      {"extra code", "Use the code.", "Code XY12 verwenden.",
       {"alphanumeric_extra major" + kMismatch + "Unexpected alphanumeric token “XY12” in target was not found in the source."}},
      {"case does not matter", "Use SEQ2 and C18.", "seq2 und c18 verwenden.", {}},
      {"a measurement is no identifier", "Length 5mm", "Länge 5 mm", {}},
      {"a changed formula", "Add C6H12O6.", "C6H12O5 zugeben.",
       {"alphanumeric_missing major" + kMismatch + "Alphanumeric Identifier Mismatch “C6H12O6” from the source is missing from the target.",
        "alphanumeric_extra major" + kMismatch + "Unexpected alphanumeric token “C6H12O5” in target was not found in the source."}},
      {"primed chemistry tokens", "The 3' OH group", "Die 3’ OH-Gruppe", {}},
      {"a primed token the target writes otherwise", "The 3' OH group", "Die 3'-Hydroxygruppe",
       {"alphanumeric_missing major" + kMismatch + "Alphanumeric Identifier Mismatch “3' OH” from the source is missing from the target."}},
      {"di against 二", "Add diC18 now", "加入二C18", {}, "zh-CN"},
      {"glued numeral outside the patent domain", "The piston 10 moves.", "Der Kolben10 bewegt sich.",
       {"alphanumeric_extra major" + kMismatch + "Unexpected alphanumeric token “Kolben10” in target was not found in the source."}},
      {"glued numeral in the patent domain is a spacing matter", "The piston 10 moves.", "Der Kolben10 bewegt sich.", {},
       "de-DE", "domain_patent"},
      {"the same glued token on both sides in the patent domain", "Set allow-tip-sha1-in-want.",
       "allow-tip-sha1-in-want setzen.", {}, "de-DE", "domain_patent"},
      {"a hashed name on both sides in the patent domain", "Use abc-sha256 here.", "Hier abc-sha256 verwenden.", {},
       "de-DE", "domain_patent"},
      {"a number and a letter the target does not glue to a word", "点10a'在此。", "Point 10a' is here.", {}, "en-US",
       "domain_patent"},
      {"a glued token the source lacks is still left to the spacing rule", "The sha 1 value.", "Der sha1 Wert.", {},
       "de-DE", "domain_patent"},
      // "9x11" in the target writes the source's "9×11" with an ASCII x.
      {"a dimension written with an ASCII x", "9×11 Envelope", "9x11-Umschlag", {}},
      {"a dimension with blanks around the sign", "Screen 1920 × 1080", "Bildschirm 1920x1080", {}},
      {"a dimension with other numbers", "9×11 Envelope", "9x12-Umschlag",
       {"alphanumeric_extra major" + kMismatch + "Unexpected alphanumeric token “9x12” in target was not found in the source."}},
      {"a dimension the source does not write", "Letter Envelope", "9x11-Umschlag",
       {"alphanumeric_extra major" + kMismatch + "Unexpected alphanumeric token “9x11” in target was not found in the source."}},
      {"a dimension written both ways in the source", "Use 9x11 or 9×11 paper.", "Papier 9x11 oder 9x11 verwenden.", {}},
      {"one dimension more in the target", "Use 9×11 paper.", "Papier 9x11 oder 9x11 verwenden.",
       {"alphanumeric_extra major" + kMismatch + "Unexpected alphanumeric token “9x11” in target was not found in the source."}},
      {"a real extra token beside a dimension", "9×11 Envelope", "9x11-Umschlag XY12",
       {"alphanumeric_extra major" + kMismatch + "Unexpected alphanumeric token “XY12” in target was not found in the source."}},
      // An apostrophe that closes a backtick quote is no part of the identifier.
      {"a backtick quote on one side, apostrophes on the other", "Cannot open `%.250s'.", "Kann '%.250s' nicht öffnen.",
       {}},
      {"a backtick quote on both sides", "Cannot open `%.250s'.", "`%.250s' kann nicht geöffnet werden.", {}},
      {"a backtick quote around a changed identifier", "Cannot open `%.250s'.", "Kann `%.25s' nicht öffnen.",
       {"alphanumeric_missing major" + kMismatch + "Alphanumeric Identifier Mismatch “250s” from the source is missing from the target.",
        "alphanumeric_extra major" + kMismatch + "Unexpected alphanumeric token “25s” in target was not found in the source."}},
  });
}

// Only the count rule is selected, and the key shows that tokens are grouped in lower case, XY12
// becoming xy12. Source and target highlights list every occurrence on their side, two and one
// here, while the single source highlight points at just one of them.
TEST(AlphanumericIdentifiers, HighlightSet) {
  RunSpec run{{{"XY12 and XY12", "XY12"}}, {}, false, "en-US", "de-DE"};
  run.rules = {RuleKey::alphanumeric_count};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].frequency_highlight_key, "alphanumeric:xy12");
  // The target count of 1, read as a zero-based position, picks the second source occurrence,
  // which starts after the nine characters of “XY12 and ”.
  EXPECT_EQ(issues[0].source_highlight_index, 9);  // the occurrence at the target's count
  EXPECT_EQ(issues[0].source_highlights->size(), 2u);
  EXPECT_EQ(issues[0].target_highlights->size(), 1u);
  // The rule is still selected in the copy, so the empty result comes from the option alone:
  // switching it off silences the rule even when it is asked for by name.
  RunSpec off = run;
  off.options.alpha_numeric = false;
  EXPECT_TRUE(off.issues().empty());
}

// The finding needs the complete identifier in the target and, beside it, a bare capital part that
// the source does not have on its own. Presence in the source is enough and counts are not
// compared: in the last case the source has PEG once and the target twice, without a finding.
// Brackets around the part read as an explanation and also keep the rule quiet.
TEST(ExtraIdentifiers, ABareCapitalPartBesideTheWholeIdentifier) {
  expect_cases({
      {"bare part added", "Use PEGylated lipids.", "Verwenden Sie PEGylated PEG-Lipide.",
       {"extra_identifier minor" + kMismatch +
        "Possible extra identifier “PEG” in the translation; the complete identifier is also retained. Check the context."}},
      {"bare part in brackets explains it", "Use PEGylated lipids.", "Verwenden Sie PEGylated (PEG) Lipide.", {}},
      {"the source has the bare part too", "PEG and PEGylated lipids", "PEG und PEGylated PEG", {}},
  });
}

// The words SEQ ID NO are counted as a label, apart from the number that follows. In “SEQ ID NO: 1
// und 2” both numbers survive but only one label does, so the count is 2 against 1. Severity
// depends on what is left: info while at least one label remains, major when the target has none.
TEST(SeqIdLabels, CountedAsOneLabel) {
  expect_cases({
      {"one label dropped", "SEQ ID NO: 1 and SEQ ID NO: 2", "SEQ ID NO: 1 und 2",
       {"seq_id_label info" + kMismatch + "Frequency mismatch for alphanumeric token “SEQ ID NO”: source 2, target 1."}},
      {"every label dropped", "SEQ ID NO: 1 and SEQ ID NO: 2", "序列 1 和 2",
       {"seq_id_label major" + kMismatch + "Frequency mismatch for alphanumeric token “SEQ ID NO”: source 2, target 0."},
       "zh-CN"},
      {"all kept", "SEQ ID NOs: 1", "SEQ ID NOs: 1", {}},
  });
  RunSpec run{{{"SEQ ID NO: 1 and SEQ ID NO: 2", "SEQ ID NO: 1 und 2"}}, {}, false, "en-US", "de-DE"};
  run.rules = {RuleKey::seq_id_label};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].frequency_highlight_key, "technical-label:SEQ ID NO");
  // One label is left in the target, so the highlight falls on the second one in the source, after
  // the seventeen characters of “SEQ ID NO: 1 and ”.
  EXPECT_EQ(issues[0].source_highlight_index, 17);
}

// Pairs found on both sides cancel out first, and the message depends on what remains. One pair
// left on each side reads as a change, ABC (1) → ABC (2). With ABC (1) twice in the source and
// (1), (2), (3) in the target, one source pair faces two target pairs, so no partner can be named
// and the counts are listed under the count rule instead. Bracket style and blanks do not matter,
// and an abbreviation absent from the target gives nothing to compare.
TEST(AbbreviationNumbers, PairsComparedByNumber) {
  const std::string category = " Abbreviation/reference number mismatch | ";
  expect_cases({
      {"one pair changed", "See ABC (1).", "Siehe ABC (2).", {"abbreviation_number major" + category + "ABC: ABC (1) → ABC (2)."}},
      {"full-width brackets and blanks", "See ABC （1）.", "Siehe ABC 1.", {}},
      {"unit abbreviations are no pairs", "At MHZ 5", "Bei MHZ 6", {}},
      {"the target lacks the abbreviation", "See ABC (1).", "Siehe (2).", {}},
      {"several left over", "See ABC (1) and ABC (1).", "Siehe ABC (1) und ABC (2) und ABC (3).",
       {"abbreviation_number_count major" + category +
        "Frequency mismatch for alphanumeric token “ABC (1)”: source 2, target 1. Frequency mismatch for alphanumeric "
        "token “ABC (2)”: source 0, target 1. Frequency mismatch for alphanumeric token “ABC (3)”: source 0, target 1."}},
      // Capitals glued to digits are a pair too: the identifier rule and this one both see "XY12".
      {"glued pair", "Use XY12.", "XY13 verwenden.",
       {"abbreviation_number major" + category + "XY: XY12 → XY13.",
        "alphanumeric_missing major" + kMismatch + "Alphanumeric Identifier Mismatch “XY12” from the source is missing from the target.",
        "alphanumeric_extra major" + kMismatch + "Unexpected alphanumeric token “XY13” in target was not found in the source."}},
  });
}

// The message has two forms. If the source never brackets the reference, it shows the change and
// keeps the target's own bracket style, so full-width and ASCII brackets give different text. If
// the source brackets it at least once, it gives both counts: (B) once in the source and twice in
// the target is 1 against 2, with the unbracketed B and B2 left out of the count.
TEST(IdentifierBrackets, TheTargetBracketsAReferenceMoreOften) {
  const std::string category = " Identifier bracket mismatch | ";
  expect_cases({
      // "A" is one of the short words, which are never bracket identifiers.
      {"bracketed in the target only", "Apparatus B works.", "装置（B）工作。",
       {"identifier_bracket minor" + category + "B → （B）"}, "zh-CN"},
      {"bracketed more often than in the source", "Apparatus (B) and device B2 and apparatus B.", "装置（B）和设备 B2 和装置（B）。",
       {"identifier_bracket minor" + category + "Bracket count mismatch for B: source 1, target 2."}, "zh-CN"},
      {"bracketed in ASCII brackets in the target only", "Apparatus B works.", "Vorrichtung (B) arbeitet.",
       {"identifier_bracket minor" + category + "B → (B)"}},
      {"bracketed on both sides", "Apparatus (B) works.", "装置（B）工作。", {}, "zh-CN"},
      {"a short word", "Apparatus A works.", "装置（A）工作。", {}, "zh-CN"},
      {"not a reference (after a function word)", "with A works.", "mit (A) funktioniert.", {}},
      {"a short word is no identifier", "Apparatus IS here.", "Vorrichtung (IS) hier.", {}},
      {"a number with a unit is no identifier", "Voltage 5V now.", "Spannung (5V) jetzt.", {}},
  });
}

}  // namespace
}  // namespace sorvantide::local_qa::identifiers

namespace sorvantide::local_qa::identifiers {
namespace {

// Patent-style sentences translated correctly: the symbol, identifier and letter rules find
// nothing in them.
TEST(PatentProse, CorrectTranslationsGiveNoSymbolOrIdentifierFinding) {
  // Besides the identifier rules of the tables above, this list takes in the address, comparison,
  // quote, symbol, bracket and single-letter rules. A change that makes one of them stricter shows
  // up here as a false finding on ordinary text.
  const std::vector<RuleKey> rules = {
      RuleKey::address_count,      RuleKey::comparison_count,  RuleKey::quote_error,
      RuleKey::quote_extra_symbol, RuleKey::symbol_count,      RuleKey::unpaired_bracket,
      RuleKey::identifier_bracket, RuleKey::seq_id_label,      RuleKey::abbreviation_number,
      RuleKey::abbreviation_number_count, RuleKey::extra_identifier, RuleKey::alphanumeric_missing,
      RuleKey::alphanumeric_extra, RuleKey::alphanumeric_count, RuleKey::single_letter_missing,
      RuleKey::single_letter_count, RuleKey::single_letter_case, RuleKey::single_letter_extra};
  struct Row {
    std::string source;
    std::string target;
    std::string target_lang;
  };
  // The rows hold differences that a correct translation may bring: full-width brackets for ASCII
  // ones, German quotation marks for straight ones, and a Latin species name that the Chinese text
  // keeps in brackets after its translation. Codes such as pUC19, Cas9 and ATCC 12600, the
  // addresses and the ratio 1:2 are carried over unchanged.
  const std::vector<Row> rows = {
      {"The device (10) comprises a housing 12 and a lid 14.", "该装置（10）包括壳体12和盖14。", "zh-CN"},
      {"A method according to claim 1, wherein the temperature is at least 50 °C.",
       "根据权利要求1所述的方法，其中温度至少为50 °C。", "zh-CN"},
      {"The ratio of A to B is 1:2 (see FIG. 3).", "A与B的比例为1:2（参见图3）。", "zh-CN"},
      {"Contact us at info@example.com or https://example.com/help (24/7).",
       "请通过 info@example.com 或 https://example.com/help 联系我们（24/7）。", "zh-CN"},
      {"SEQ ID NO: 1 encodes the Cas9 protein of S. aureus strain ATCC 12600.",
       "SEQ ID NO: 1编码金黄色葡萄球菌（S. aureus）菌株ATCC 12600的Cas9蛋白。", "zh-CN"},
      {"He said \"yes\" and left; the value x ≥ 5 holds.", "Er sagte „ja“ und ging; der Wert x ≥ 5 gilt.", "de-DE"},
      {"The PCR product (about 500 bp) was cloned into pUC19.", "Das PCR-Produkt (etwa 500 bp) wurde in pUC19 kloniert.",
       "de-DE"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    testing::RunSpec run{{{row.source, row.target}}, {}, false, "en-US", row.target_lang};
    run.rules = rules;
    // The empty list is compared rather than just its size, so a failure prints the unwanted
    // findings.
    EXPECT_EQ(testing::summary(run.issues()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace sorvantide::local_qa::identifiers
