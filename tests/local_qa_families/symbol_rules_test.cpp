// Addresses, comparisons, quotes, symbol counts, unpaired brackets and the paragraph filter.
#include <gtest/gtest.h>

#include "local_qa/symbols/addresses.hpp"
#include "local_qa/symbols/comparisons.hpp"
#include "local_qa/symbols/pairing.hpp"
#include "local_qa/utf16.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::symbols {
namespace {

using testing::Pair;
using testing::RunSpec;
using testing::summary;

// Cases run with this set alone, which keeps findings of other rules, such as those on spacing or
// numbers, out of the expected lists.
const std::vector<RuleKey> kSymbolRules = {RuleKey::address_count,  RuleKey::comparison_count,
                                           RuleKey::quote_error,    RuleKey::quote_extra_symbol,
                                           RuleKey::symbol_count,   RuleKey::unpaired_bracket};

// Filled by position like the cases of the letter rules, but here the target language comes before
// the source language, so a case for Chinese or French adds one string.
struct Case {
  std::string name;
  std::string source;
  std::string target;
  std::vector<std::string> expected;  // summary() of the symbol rules' issues
  std::string target_lang = "de-DE";
  std::string source_lang = "en-US";
};

// Each case gets its own run. The accuracy switch is a parameter because the symbol counts treat
// comparison signs differently without it; the other callers keep it on.
void expect_cases(const std::vector<Case>& cases, bool accuracy = true) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // RunSpec expects source before target, so the two language fields are passed in the reverse
    // of their order in Case.
    RunSpec run{{{c.source, c.target}}, {}, false, c.source_lang, c.target_lang};
    run.options.accuracy = accuracy;
    run.rules = kSymbolRules;
    EXPECT_EQ(summary(run.issues()), c.expected);
  }
}

std::vector<std::string> texts_of(const std::vector<AddressToken>& tokens) {
  std::vector<std::string> out;
  for (const auto& token : tokens) out.push_back(to_utf8(token.text) + " @" + std::to_string(token.index) + " " + token.key);
  return out;
}

TEST(Addresses, FoundWithTheirKeys) {
  struct Row {
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"See https://example.com/docs.", {"https://example.com/docs @4 url:https://example.com/docs"}},
      {"Go to www.example.com, then", {"www.example.com @6 url:https://www.example.com/"}},
      {"Host example.de only", {"example.de @5 url:https://example.de/"}},
      // A closing bracket belongs to the address only when the address opened it.
      {"(see https://a.com/x).", {"https://a.com/x @5 url:https://a.com/x"}},
      {"https://en.wikipedia.org/wiki/Foo_(bar).",
       {"https://en.wikipedia.org/wiki/Foo_(bar) @0 url:https://en.wikipedia.org/wiki/Foo_(bar)"}},
      // JavaScript's \w is ASCII: a Chinese character before the scheme does not hide it.
      {"访问https://a.com/x。", {"https://a.com/x @2 url:https://a.com/x"}},
      {"访问 https://a.com/x。谢谢", {"https://a.com/x @3 url:https://a.com/x"}},
      {"Mail Jane.Doe@Example.COM today", {"Jane.Doe@Example.COM @5 email:jane.doe@example.com"}},
      // An e-mail address inside a web address is not counted again.
      {"https://example.com/user@mail.com", {"https://example.com/user@mail.com @0 url:https://example.com/user@mail.com"}},
      {"file.txt and v1.2.3", {}},
      {"no.tld.here and x.y", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(texts_of(find_addresses(to_utf16(row.text))), row.expected);
  }
}

// A sign and its wording must give the same key, since the count rule matches the two languages by
// it. The number is read by the rules of its language and then normalized: "5.0" becomes 5 in
// English, while in German "1.000" becomes 1000 and "2,5" becomes 2.5.
TEST(Comparisons, KeysAcrossLanguages) {
  struct Row {
    std::string text;
    ComparisonLanguage language;
    std::vector<std::string> keys;
  };
  using L = ComparisonLanguage;
  // Keys are expected in the order of the text, "a < 3 and b > 4" giving less before greater.
  // Longer wordings have to win over the shorter ones they contain: 大于或等于 must not be read as 大于.
  const std::vector<Row> rows = {
      {"x ≥ 5", L::en, {"greaterOrEqual:5"}},
      {"x >= 5.0", L::en, {"greaterOrEqual:5"}},
      {"at least 5", L::en, {"greaterOrEqual:5"}},
      {"AT  LEAST 1,000", L::en, {"greaterOrEqual:1000"}},
      {"不小于5", L::zh, {"greaterOrEqual:5"}},
      {"大于或等于 5", L::zh, {"greaterOrEqual:5"}},  // not "大于" alone
      {"mindestens 1.000", L::de, {"greaterOrEqual:1000"}},
      {"größer oder gleich 2,5", L::de, {"greaterOrEqual:2.5"}},
      {"über 3", L::de, {"greater:3"}},
      {"a < 3 and b > 4", L::en, {"less:3", "greater:4"}},
      {"<3", L::en, {}},              // nothing before the sign: no expression
      {"more than 1,00", L::en, {}},  // not a grouped number
      {"x ≠ 3", L::en, {}},           // no pattern for ≠: only comparison_tokens sees it
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::vector<std::string> keys;
    for (const auto& e : comparison_expressions(to_utf16(row.text), row.language)) keys.push_back(e.state + ":" + e.value);
    EXPECT_EQ(keys, row.keys);
  }
  // Unlike the expressions above, the tokens include ≠. The sign ≦ gets the same state as ≤ would,
  // but its text stays as written, since messages and highlights quote it.
  const auto tokens = comparison_tokens(to_utf16("x ≠ 3 und y ≦ 2,5"), ComparisonLanguage::de, {});
  // A fatal check, because the lines below index both tokens.
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].key, "notEqual:3");
  EXPECT_TRUE(tokens[0].literal);
  EXPECT_EQ(tokens[1].key, "lessOrEqual:2.5");
  EXPECT_EQ(to_utf8(tokens[1].text), "≦ 2,5");
}

// Both sides are grouped by key and their counts compared. A written sign starts a comparison
// finding: "x ≥ 5" against "x mindestens 6" gives one issue for the sign, and none for the
// differing words in the target.
TEST(AddressAndComparisonCounts, FromTheirExamples) {
  expect_cases({
      {"same address twice, once in the target", "See https://example.com/ or https://example.com/.",
       "Siehe https://example.com/.",
       {"address_count major URL or Email Mismatch | The count of “https://example.com/” differs: source 2, target 1."}},
      {"scheme with slash and www. form share one key", "Open https://www.example.com/ or www.example.com",
       "Öffnen Sie www.example.com oder https://www.example.com/", {}},
      {"e-mail compared case-insensitively", "Write to Info@Example.com", "Schreiben Sie an info@example.com", {}},
      {"e-mail missing", "Write to info@example.com", "Schreiben Sie uns",
       {"address_count major URL or Email Mismatch | The count of “info@example.com” differs: source 1, target 0."}},
      {"≥ 5 against 不小于5", "x ≥ 5", "x 不小于5", {}, "zh-CN"},
      {"≠ dropped", "Set x ≠ 3.", "x auf 3 setzen.",
       {"comparison_count major Symbol Mismatch | The count of “≠ 3” differs: source 1, target 0."}},
      {"word comparisons alone are not compared", "at least 5 ≈ 6", "mindestens 5 ≈ 6", {}},
      {"a sign against other words", "x ≥ 5", "x mindestens 6",
       {"comparison_count major Symbol Mismatch | The count of “≥ 5” differs: source 1, target 0."}},
  });
}

// The highlight starts at the first occurrence on each side: "See " takes four units and "Siehe "
// six. The lists hold every occurrence, two in the source and one in the target, so the reader can
// compare them; the full stop after the address is not part of the highlight.
TEST(AddressAndComparisonCounts, HighlightsAndKeys) {
  RunSpec run{{{"See https://example.com/ or https://example.com/.", "Siehe https://example.com/."}}, {}, false, "en-US",
              "de-DE"};
  run.rules = {RuleKey::address_count};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].frequency_highlight_key, "address:url:https://example.com/");
  EXPECT_EQ(issues[0].source_highlight, "https://example.com/");
  EXPECT_EQ(issues[0].source_highlight_index, 4);
  EXPECT_EQ(issues[0].target_highlight_index, 6);
  ASSERT_TRUE(issues[0].source_highlights);
  EXPECT_EQ(issues[0].source_highlights->size(), 2u);
  EXPECT_EQ(issues[0].target_highlights->size(), 1u);
}

// A lone mark is excused when the source has as many failures, as "Say “hello." against "Sag
// “hallo." shows. Marks after a digit or inside a word count as inches and apostrophes. For primes
// the source sets the number allowed: two in the source and three in the target leave one to
// report.
TEST(GermanQuotes, PairingAndPrimes) {
  // A std::string, so that a case can append the mark to it with +.
  const std::string unpaired = "quote_error major Quote Error | Unpaired or unclosed symbol ";
  expect_cases({
      {"„Zitat“ is paired", "Say \"hello\".", "Sag „hallo“.", {}},
      {"a lone “", "Say hello.", "Sag “hallo.", {unpaired + "““” in target."}},
      {"as many failures in the source", "Say “hello.", "Sag “hallo.", {}},
      {"apostrophes inside words and inches are no quotes", "It’s 5\" wide.", "Geht’s 5\" breit.", {}},
      {"not a German target", "Say hello.", "Dis “bonjour.", {}, "fr-FR"},
      {"primes the source writes too are fine, the extra one is reported", "Use A1’’ here.", "A1’’’ hier verwenden.",
       {"quote_extra_symbol major Quote Error | The translation “A1’’’” has an extra symbol ’."}},
      {"as many primes as the source", "Use A1’’ here.", "A1’’ hier verwenden.", {}},
  });
}

// Tests the pairing alone, without a source to excuse anything. Both a closing mark without an
// opening one and an opening mark never closed are reported at their own position. German »a« and
// ‚b‘ pair as well as «b» and „a“, so the direction of a guillemet does not decide by itself
// whether it opens.
TEST(QuotePairing, Failures) {
  struct Row {
    std::string text;
    std::vector<std::size_t> failures;
  };
  const std::vector<Row> rows = {
      {"„a“ «b» ‹c› 「d」", {}},
      {"”a", {0}},
      {"“a", {0}},
      {"it’s", {}},
      {"a’ b", {}},    // ’ after a letter: a possessive, no failure
      {"3’ 4”", {}},   // feet and inches
      {"»a« ‚b‘", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::vector<std::size_t> indices;
    for (const auto& f : quote_failures(to_utf16(row.text))) indices.push_back(f.index);
    EXPECT_EQ(indices, row.failures);
  }
}

// Several differences in count are tolerated on purpose. "5-10%" against "5%-10%" has one %
// against two and gives no issue, because the range means the same. Signs inside an address are
// not counted: in the last case both addresses hold an &, so the full-width ＆ after the target's
// address is counted as 0 against 1.
TEST(SymbolCounts, FromTheirExamples) {
  expect_cases({
      {"Johnson & Johnson written with a word", "Made by Johnson & Johnson.", "Johnson 和 Johnson 制造。", {}, "zh-CN"},
      {"& dropped elsewhere", "Salt & pepper", "盐和胡椒", {"symbol_count major Symbol Mismatch | The count of “&” differs: source 1, target 0."},
       "zh-CN"},
      {"catalogue number", "Order Cat #A-100 now.", "订购目录号 A-100。", {}, "zh-CN"},
      {"range 5-10% against 5%-10%", "Use 5-10% of it.", "Verwenden Sie 5%-10% davon.", {}},
      {"% missing", "Rate 5% now", "Rate 5 jetzt", {"symbol_count major Symbol Mismatch | The count of “%” differs: source 1, target 0."}},
      {"full-width forms fold", "Press # and *.", "＃ und ＊ drücken.", {}},
      {"extra @", "Press the key.", "Taste @ drücken.", {"symbol_count major Symbol Mismatch | The count of “@” differs: source 0, target 1."}},
      {"signs inside an address are protected", "Visit https://a.com/?q=1&r=2", "Besuchen Sie https://a.com/?q=1&r=2 ＆",
       {"symbol_count major Symbol Mismatch | The count of “&” differs: source 0, target 1."}},
  });
}

// The sign > may turn into words without a finding when accuracy is on and the language pair is
// covered. With either condition gone the plain count applies, and 1 against 0 is reported.
TEST(SymbolCounts, ComparisonAwareOnlyWithAccuracyAndAPair) {
  const Case words{"“>” written as words in Chinese", "if x > 5", "如果 x 大于 5", {}, "zh-CN"};
  expect_cases({words});
  // A copy that differs in its expectation alone, so the changed result can come only from the
  // accuracy switch.
  Case without = words;
  without.expected = {"symbol_count major Symbol Mismatch | The count of “>” differs: source 1, target 0."};
  expect_cases({without}, /*accuracy=*/false);
  expect_cases({{"not a comparison-aware pair", "if x > 5", "si x supérieur à 5",
                 {"symbol_count major Symbol Mismatch | The count of “>” differs: source 1, target 0."}, "fr-FR"}});
}

// The source has # at 2, 6 and 10, the target at 2. The first pair cancels out, so the highlight
// falls on 6, although the list of highlights keeps all three.
TEST(SymbolCounts, HighlightsTheFirstUnmatchedOccurrence) {
  RunSpec run{{{"a # b # c #", "a # b"}}, {}, false, "en-US", "de-DE"};
  run.rules = {RuleKey::symbol_count};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].frequency_highlight_key, "symbol:#");
  EXPECT_EQ(issues[0].source_highlight, "#");
  EXPECT_EQ(issues[0].source_highlight_index, 6);  // the second "#": the first has its counterpart
  // The single # of the target is matched, so there is nothing on that side to point at: the text
  // is empty and the index unset.
  EXPECT_EQ(issues[0].target_highlight, "");
  EXPECT_FALSE(issues[0].target_highlight_index);
  EXPECT_EQ(issues[0].source_highlights->size(), 3u);
}

// A bracket is judged against the source: "(a" on both sides gives nothing, and the ) of a list
// label such as "1)" is not an error. Guillemets depend on the target language, so they are left
// to the quote rules in German and counted as a bracket pair in French. Each kind of pair gives
// its own issue, so "(a [b" yields two.
TEST(UnpairedBrackets, FromTheirExamples) {
  const std::string unpaired = "unpaired_bracket major Unpaired Symbol | Unpaired or unclosed symbol ";
  expect_cases({
      {"list label bracket on both sides", "1) item", "1) Punkt", {}},
      {"an extra ) elsewhere", "1) item", "1) Punkt)", {unpaired + "“(...)” in target."}},
      {"the source is unbalanced alike", "see (a", "siehe (a", {}},
      {"guillemets are quotes in German", "say «hi»", "sag » hallo «", {}},
      {"guillemets are brackets elsewhere", "say hi", "dis » salut", {unpaired + "“«...»” in target."}, "fr-FR"},
      {"full-width brackets fold", "(a)", "（a）", {}},
      {"one issue per bracket pair", "x", "(a [b", {unpaired + "“(...)” in target.", unpaired + "“[...]” in target."}},
  });
}

// The ( at 1 finds its ) at the end although a ] stands between them, so the stray ] at 3 is the
// one mark left over. A mismatched closing bracket must not use up the open one, or the last )
// would be reported too.
TEST(UnbalancedBrackets, Text) {
  const auto marks = unbalanced_brackets(to_utf16("f(x] + 1)"), std::nullopt, false);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].mark, u']');
  EXPECT_EQ(marks[0].index, 3u);
  EXPECT_TRUE(unbalanced_brackets(to_utf16("« text »"), std::nullopt, true).empty());
  // One missing & is allowed when the company name is written with a word. The tolerance is a
  // number, so a further & lost elsewhere still counts.
  EXPECT_EQ(symbol_count_tolerance(u"Johnson & Johnson", u"Johnson 和 Johnson", u'&'), 1u);
}

// Segments are checked one by one, which makes a bracket that spans two of them look unpaired
// twice. The filter removes such findings when both halves lie in one paragraph.
TEST(ParagraphPairs, ABracketClosedInTheNextSegmentOfItsParagraph) {
  // Only the paragraph ids vary between the three calls. The sources contain no brackets, so an
  // unbalanced source cannot explain an empty result.
  const auto run_with = [](std::string first_paragraph, std::string second_paragraph) {
    RunSpec run;
    run.segments = {Pair{"Open the lid", "Öffnen (Sie den Deckel", first_paragraph},
                    Pair{"and close it.", "und schließen Sie ihn).", second_paragraph}};
    run.source_lang = "en-US";
    run.target_lang = "de-DE";
    run.rules = {RuleKey::unpaired_bracket};
    return run.issues();
  };
  EXPECT_TRUE(run_with("p1", "p1").empty()) << "closed in the same paragraph";
  EXPECT_EQ(run_with("p1", "p2").size(), 2u) << "different paragraphs: each segment keeps its own";
  // Two empty ids are equal as strings but must not count as one paragraph; otherwise unrelated
  // segments without an id would cancel each other's findings.
  EXPECT_EQ(run_with("", "").size(), 2u) << "segments without a paragraph are not filtered";
}

// The same filter for quotation marks, with „ in the first target and “ in the second.
TEST(ParagraphPairs, AGermanQuoteClosedInTheNextSegment) {
  RunSpec run;
  run.segments = {Pair{"He said: hello", "Er sagte: „hallo", "p1"}, Pair{"and bye.", "und tschüss“.", "p1"}};
  run.source_lang = "en-US";
  run.target_lang = "de-DE";
  run.rules = {RuleKey::quote_error};
  EXPECT_TRUE(run.issues().empty());
  // Moving the second segment to another paragraph is the one change before the second run, and
  // both halves are then reported.
  run.segments[1].paragraph_id = "p2";
  EXPECT_EQ(run.issues().size(), 2u);
}

// The texts hold differences the rules would otherwise count, among them one address twice against
// once and an added @, so an empty result shows that the option silences them.
TEST(SymbolRules, OffWithTheSymbolOption) {
  RunSpec run{{{"See https://example.com/ twice https://example.com/ (", "Siehe https://example.com/ @"}}, {}, false,
              "en-US", "de-DE"};
  run.options.symbol = false;
  run.rules = kSymbolRules;
  EXPECT_TRUE(run.issues().empty());
}

// The interface language changes the heading, the message and its quotation marks. The rule key
// and the severity in the summary stay as they are in English, because they are identifiers and
// not display text.
TEST(SymbolRules, MessagesInTheInterfaceLanguage) {
  RunSpec run{{{"Press # now", "Jetzt drücken"}}, {}, false, "en-US", "de-DE"};
  run.ui = UiLanguage::de;
  run.rules = {RuleKey::symbol_count};
  EXPECT_EQ(summary(run.issues()),
            std::vector<std::string>{"symbol_count major Symbolabweichung | Die Anzahl von „#“ weicht ab: Ausgangstext 1, "
                                     "Übersetzung 0."});
}

}  // namespace
}  // namespace sorvantide::local_qa::symbols
