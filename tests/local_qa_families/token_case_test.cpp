// Words that keep their letter case: the token case rule, upper-case and CamelCase tokens.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/local_qa_harness.hpp"
#include "local_qa/utf16.hpp"
#include "local_qa/words/token_case.hpp"

namespace sorvantide::local_qa::words {
namespace {

using testing::RunSpec;
using testing::summary;

// One table line for check_rows: source and target become the only segment of a run in
// target_lang, and name appears only in the failure trace.
struct Row {
  std::string name;
  std::string source;
  std::string target;
  std::string target_lang;
  // One string per issue, in the order the run returns them: rule, severity, category, then the
  // message after the bar. An empty list demands that none of the enabled rules reports anything.
  std::vector<std::string> expected;
};

// The six rules run together on purpose of the rows: each row then also proves that the other
// rules stay silent. ABCs → ABC, for instance, must give the plural_s note and no
// uppercase_missing beside it.
const std::vector<RuleKey> kTokenRules = {RuleKey::case_mismatch, RuleKey::camelcase_mismatch, RuleKey::case_count,
                                          RuleKey::plural_s,      RuleKey::uppercase_missing,  RuleKey::camelcase_missing};

void check_rows(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    // EXPECT_EQ lets the loop go on after a failure, so the trace is what tells which row failed.
    SCOPED_TRACE(row.name);
    RunSpec run{{{row.source, row.target}}};
    run.target_lang = row.target_lang;
    run.rules = kTokenRules;
    // Whole lists are compared, so a surplus issue, a lost one or a changed order fails the row
    // just as a changed message does.
    EXPECT_EQ(summary(run.issues()), row.expected);
  }
}

// Which rule speaks depends on what the target keeps of the token. API against api is a case
// mismatch; two API against one is a count note; no spelling of API at all is left to
// uppercase_missing. The rows keep these outcomes from overlapping.
TEST(TokenCase, CaseAndCountOfKeptTokens) {
  check_rows({
      {"upper case written in lower case", "Call the API now.", "Die api jetzt aufrufen.", "de-DE",
       {"case_mismatch major Case mismatch | API → api."}},
      {"CamelCase written in capitals", "Open iOS.", "IOS öffnen.", "de-DE",
       {"camelcase_mismatch major CamelCase mismatch | iOS → IOS."}},
      {"kept exactly", "Call the API.", "Die API aufrufen.", "de-DE", {}},
      {"one of two occurrences lost", "API and API", "API", "de-DE",
       {"case_count info Alphanumeric Identifier Mismatch | Frequency mismatch for alphanumeric token “API”: source 2, target 1."}},
      {"nothing of the key in the target: the missing-token rule speaks", "Call the API.", "Aufrufen.", "de-DE",
       {"uppercase_missing info Uppercase Token | Uppercase Token “API” from the source is missing from the target."}},
      {"heading capitals are not tokens", "FRONT PANEL CONTROL UNIT", "Bedieneinheit vorne", "de-DE", {}},
  });
}

// The rule skips sources in which no token can qualify; each way a lone token qualifies
// must still be compared, and plain words alone give nothing.
TEST(TokenCase, EveryKindOfQualifyingTokenIsCompared) {
  // Each of the first five sources has one token that qualifies in its own way, so a shortcut that
  // forgets one way loses exactly that row. The last row has a capitals word, MUTTER, in the
  // target only, which must not raise an issue by itself.
  check_rows({
      {"letters and digits", "Set the value of k2b.", "Den Wert von K2B setzen.", "de-DE",
       {"case_mismatch major Case mismatch | k2b → K2B."}},
      {"an underscore", "Set max_value now.", "Jetzt MAX_VALUE setzen.", "de-DE",
       {"case_mismatch major Case mismatch | max_value → MAX_VALUE."}},
      {"a subscript character", "Compute Aᵢ now.", "Jetzt aᵢ berechnen.", "de-DE",
       {"case_mismatch major Case mismatch | Aᵢ → aᵢ."}},
      {"a lower-case letter before a capital, outside ASCII", "Open the éCole menu.", "Das ÉCOLE-Menü öffnen.", "de-DE",
       {"camelcase_mismatch major CamelCase mismatch | éCole → ÉCOLE."}},
      {"two capitals after a digit run", "Use 12 OK now.", "12 ok jetzt.", "de-DE",
       {"case_mismatch major Case mismatch | OK → ok."}},
      {"plain words and numbers only", "Set 12 bolts and the Nut.", "12 Bolzen und die MUTTER setzen.", "de-DE", {}},
  });
}

// Two capitals words are too few for a heading, so RELATED and APPLICATIONS each get their own
// issue, in source order. The plural rows go both ways, ABCs → ABC and CPU → CPUs, and the arrow
// runs from source to target.
TEST(UppercaseTokens, MissingAndPluralS) {
  check_rows({
      {"both capitals words missing", "RELATED APPLICATIONS", "相关申请", "zh-CN",
       {"uppercase_missing info Uppercase Token | Uppercase Token “RELATED” from the source is missing from the target.",
        "uppercase_missing info Uppercase Token | Uppercase Token “APPLICATIONS” from the source is missing from the target."}},
      {"plural s dropped: a note, not a missing token", "Learn the ABCs.", "Lerne das ABC.", "de-DE",
       {"plural_s info Alphanumeric Identifier Mismatch | ABCs → ABC: The plural s differs. Check whether it is needed in context."}},
      {"FIG is never a token", "See FIG. 3.", "Siehe Abb. 3.", "de-DE", {}},
      {"a plural s added: the note, and the token is not missing", "Two CPU cores", "Zwei CPUs", "de-DE",
       {"plural_s info Alphanumeric Identifier Mismatch | CPU → CPUs: The plural s differs. Check whether it is needed in context."}},
  });

  // Highlights are not part of the summary strings, so this run reads the issue fields directly.
  RunSpec run{{{"Use AI here.", "Hier KI verwenden."}}};
  run.target_lang = "de-DE";
  run.rules = {RuleKey::uppercase_missing};
  const auto issues = run.issues();
  // An ASSERT, because the lines below index issues[0] and must not run on an empty list.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].source_highlight, "AI");
  // Although AI is missing, the target side still gets a highlight: the capitals word KI that
  // stands there instead. "Hier " fills offsets 0 to 4, so KI starts at 5.
  EXPECT_EQ(issues[0].target_highlight, "KI");
  EXPECT_EQ(issues[0].target_highlight_index, 5);
}

// A digit ends a CamelCase token: pW5 yields pW, which is the name shown in the message. The
// search in the target must therefore accept pW when a digit, an underscore or a Han character
// touches it, or copied ids would be reported as lost.
TEST(CamelCaseTokens, MissingFromTheTarget) {
  check_rows({
      {"translated away", "Open the SmartLink settings.", "打开智能连接设置。", "zh-CN",
       {"camelcase_missing info CamelCase Token | CamelCase Token “SmartLink” from the source is missing from the target."}},
      {"kept beside Han", "Open the SmartLink settings.", "打开SmartLink设置。", "zh-CN", {}},
      {"kept glued to a digit", "Token pW5 here", "Token pW5 hier", "de-DE", {}},
      {"a form id copied unchanged", "Form pW5va9LGfxtYJ", "Formular pW5va9LGfxtYJ", "de-DE", {}},
      {"kept after an underscore", "Set my_SmartLink now.", "Jetzt my_SmartLink setzen.", "de-DE", {}},
      {"glued to a digit and dropped", "Token pW5 here", "Token hier", "de-DE",
       {"camelcase_missing info CamelCase Token | CamelCase Token “pW” from the source is missing from the target."}},
      {"case-sensitive: a case change is the token case rule's", "Open SmartLink.", "smartlink öffnen.", "de-DE",
       {"camelcase_mismatch major CamelCase mismatch | SmartLink → smartlink."}},
  });

  RunSpec run{{{"Open the SmartLink settings.", "打开智能连接设置。"}}};
  run.rules = {RuleKey::camelcase_missing};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].source_highlight, "SmartLink");
  // "Open the " takes offsets 0 to 8, which puts SmartLink at 9.
  EXPECT_EQ(issues[0].source_highlight_index, 9);
}

TEST(TokenHelpers, HeadingsTokensAndCompounds) {
  EXPECT_TRUE(is_all_caps_heading(u"FRONT PANEL CONTROL UNIT"));
  EXPECT_FALSE(is_all_caps_heading(u"RELATED APPLICATIONS"));  // two words are no heading
  EXPECT_FALSE(is_all_caps_heading(u"ABS, ESP, TCS, EBD"));    // a list of abbreviations
  // Four capitals words, like the accepted heading above, but one of them is Cyrillic, and that
  // alone turns the answer to false.
  EXPECT_FALSE(is_all_caps_heading(u"THE ПАНЕЛЬ CONTROL UNIT"));
  EXPECT_EQ(plural_base(u"ABCs"), u"ABC");
  // A final s is dropped only where it follows capitals as in ABCs; cutting it from an ordinary
  // word would turn bus into "bu".
  EXPECT_EQ(plural_base(u"bus"), u"bus");

  const auto tokens = case_tokens(u"H₂O and CO2 at 10mm", {}, {});
  std::vector<std::u16string> values;
  for (const auto& token : tokens) values.push_back(token.value);
  // The value has script characters read plain, so H₂O and H2O can be compared, and 10mm, which
  // starts with its digits, yields no token.
  EXPECT_EQ(values, (std::vector<std::u16string>{u"H2O", u"and", u"CO2", u"at"}));
  // The raw spelling is kept beside the value because messages quote the text as written, as in Aᵢ
  // → aᵢ.
  EXPECT_EQ(tokens[0].raw, u"H₂O");

  // Asked for some keys only: the tokens of those keys, as the whole list holds them (a
  // plural's key loses its "s", script characters read plain, compounds included).
  const std::u16string text = u"ABCs abc Abc XYZ ABC H₂O h2o Smart-Link smart-links";
  const std::vector<std::u16string> compounds = {u"Smart-Link"};
  const std::vector<std::u16string> keys = {u"abc", u"h2o", u"smart-link"};
  std::vector<std::u16string> all_of_keys;
  // Builds the reference answer by listing every token and filtering by key afterwards, in text
  // order; the call with &keys has to give the same list.
  for (const auto& token : case_tokens(text, {}, compounds)) {
    if (std::find(keys.begin(), keys.end(), token.key) != keys.end()) all_of_keys.push_back(token.raw);
  }
  std::vector<std::u16string> asked;
  for (const auto& token : case_tokens(text, {}, compounds, &keys)) asked.push_back(token.raw);
  EXPECT_EQ(asked, all_of_keys);
  // Pins the list itself, since the comparison above would also pass if both ways were wrong
  // alike. XYZ and smart-links are left out.
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"ABCs", u"abc", u"Abc", u"ABC", u"H₂O", u"h2o", u"Smart-Link"}));

  // Hyphenated parts are treated differently: USB stays joined to SmartLink, while the lower-case
  // "like" is cut off and leaves iPhone.
  const auto camel = camel_case_tokens(u"Use the USB-SmartLink adapter and iPhone-like cases");
  ASSERT_EQ(camel.size(), 2u);
  EXPECT_EQ(camel[0].value, u"USB-SmartLink");
  EXPECT_EQ(camel[1].value, u"iPhone");
}

}  // namespace
}  // namespace sorvantide::local_qa::words
