// Every rule key of the texts file has a row here that makes the engine report it, so a
// rule that stops firing (or a key no rule reports) shows up.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "support/local_qa_harness.hpp"
#include "util/json.hpp"

namespace sorvantide::local_qa {
namespace {

using testing::RunSpec;
using testing::term;

// Describes one run of the engine: a segment pair, its languages, a glossary and a few switches.
// The table fills it by position, so the field order is part of the data: inserting or moving a
// field shifts the strings of existing rows without a compile error wherever the types still fit.
// To reach a late field a row spells out the ones before it, as range_mismatch does with "zh-CN",
// "en-US", {}, {}, {}, true to set symbols_only.
struct Row {
  std::string source;
  std::string target;
  // The target language stands before the source language because rows change it more often; a row
  // that stops after its two texts runs from en-US into de-DE.
  std::string target_lang = "de-DE";
  std::string source_lang = "en-US";
  std::vector<TermEntry> glossary = {};
  // An empty string here means that there is no second segment. The test looks at this field
  // alone, so a second_target without a second_source has no effect.
  std::string second_source = {};  // a second segment, when the rule compares segments
  std::string second_target = {};
  bool symbols_only = false;  // the number rules off (they explain some range findings)
  bool patent = false;        // the patent domain
};

// Takes the entry by value and returns the changed copy, so it can wrap term(...) inside a table
// row. The assignment replaces the whole list of forbidden targets; wrapping twice would keep just
// the outer word.
TermEntry forbidding(TermEntry entry, std::string forbidden) {
  entry.forbidden_targets = {std::move(forbidden)};
  return entry;
}

// Needed for term_extra, whose source "It runs." does not contain "pump" while the target has
// "Pumpe": the flag asks for the target to be checked although the source term is absent.
TermEntry without_source_checked(TermEntry entry) {
  entry.check_target_without_source = true;
  return entry;
}

// Built on the first call and kept for the rest of the program, so references and iterators into
// it stay valid between calls. Being a map, it drops a second row with the same key without
// notice; give each key one row.
const std::map<std::string, Row>& rows() {
  // A row has to provoke its own rule and may provoke others as well, since the test restricts the
  // run to the row's key. Keep the two texts as small as the rule allows, so that a failure points
  // at one cause: number_count, for example, has the number 5 twice in the source and once in the
  // target.
  static const std::map<std::string, Row> table = {
      {"empty_translation", {"Hello", " "}},
      {"tag_unclosed", {"<g id=\"1\">a</g> b", "<g id=\"1\">a b"}},
      {"tag_missing", {"<x id=\"1\"/>Menu", "Menü"}},
      {"tag_extra", {"Menu", "Menü<x id=\"1\"/>"}},
      {"tag_count", {"<x id=\"1\"/>Menu", "<x id=\"1\"/>Menü<x id=\"1\"/>"}},
      {"tag_substituted",
       {"<g id=\"1\" ctype=\"bold\">strong</g> <g id=\"2\" ctype=\"italic\">weak</g>",
        "<g id=\"2\" ctype=\"italic\">stark</g> <g id=\"2\" ctype=\"italic\">schwach</g>"}},
      {"tag_order", {"<x id=\"1\"/> and <x id=\"2\"/>", "<x id=\"2\"/> und <x id=\"1\"/>"}},
      {"character_width_number", {"Order 12 units", "Bestellen Sie １２ Stück"}},
      {"numeric_sign", {"value -3 and 7", "Wert 3 und 7"}},
      {"list_numbering", {"a) Insert the plug.", "b) Stecker einsetzen."}},
      {"numbering_bracket", {"(1) Insert the plug.", "1) Stecker einsetzen."}},
      {"number_missing", {"Press 5 keys", "Tasten drücken"}},
      {"number_extra", {"Press keys", "5 Tasten drücken"}},
      {"number_count", {"5 keys and 5 locks", "5 Tasten und Schlösser"}},
      {"number_ambiguity", {"Take a third sample.", "Eine Probe nehmen."}},
      {"cardinal_notation", {"Take three samples.", "3 Proben nehmen."}},
      {"date_month_mismatch", {"Delivered in March.", "4月交付。", "zh-CN"}},
      {"ordinal_mismatch", {"Do the third step.", "执行第4步。", "zh-CN"}},
      {"number_order", {"Use 2 to 5 units.", "5 bis 2 Einheiten verwenden."}},
      {"number_locale_decimal", {"Length 3.5 mm", "Länge 3.5 mm"}},
      {"number_locale_year_month", {"Issued 2020.05", "Ausgabe 2020.05"}},
      {"numeric_symbol_width", {"Rate 50% now", "Rate 50％ jetzt"}},
      {"numeric_symbol_missing", {"Rate 50% now", "Rate fünfzig jetzt"}},
      {"measurement_micro_sign", {"Pore 10 µm", "Pore 10 um"}},
      {"measurement_added_micro", {"The pores are smaller.", "孔径更 µm 小。", "zh-CN"}},
      {"measurement_repeated_degree", {"Heat to 37 °C", "Auf 37 °°C erhitzen"}},
      {"measurement_missing", {"Length 5 mm", "Länge 5"}},
      {"measurement_misplaced_unit", {"Add 10 mg", "加入 10 个 mg", "zh-CN"}},
      {"measurement_extra", {"Heat for 5 min", "5 min und 3 kg erhitzen"}},
      {"range_mismatch", {"Use 5~10 units.", "使用 5~12 个单位。", "zh-CN", "en-US", {}, {}, {}, true}},
      {"range_missing", {"See Figures 1, 2, 4.", "见图1~3。", "zh-CN", "en-US", {}, {}, {}, true}},
      {"range_approximation", {"Add ~5 g.", "加入 5 g。", "zh-CN"}},
      {"range_literal", {"Run `cd ~/bin` first.", "Zuerst ausführen.", "de-DE", "en-US", {}, {}, {}, true}},
      {"reference_spacing",
       {"The piston 10 moves.", "Der Kolben10 bewegt sich.", "de-DE", "en-US", {}, {}, {}, false, true}},
      {"range_review", {"Press the key ~ then enter.", "Taste drücken und bestätigen."}},
      {"term_frequency", {"The pump.", "Die Vorrichtung.", "de-DE", "en-US", {term("pump", "Pumpe")}}},
      {"term_forbidden",
       {"The pump.", "Die Pumpe, die Förderpumpe.", "de-DE", "en-US", {forbidding(term("pump", "Pumpe"), "Förderpumpe")}}},
      {"term_no_target", {"The pump.", "Die Pumpe.", "de-DE", "en-US", {term("pump", "")}}},
      {"term_extra", {"It runs.", "Die Pumpe läuft.", "de-DE", "en-US", {without_source_checked(term("pump", "Pumpe"))}}},
      {"percent_basis", {"Add 5 wt.% NaCl.", "Man gibt 5 Vol.-% NaCl zu."}},
      {"inconsistent_translation", {"Open the lid.", "Deckel öffnen.", "de-DE", "en-US", {}, "Open the lid.", "Deckel aufmachen."}},
      {"inconsistent_source", {"Open the lid.", "Deckel öffnen.", "de-DE", "en-US", {}, "Open the cover.", "Deckel öffnen."}},
      {"fullwidth_punctuation", {"Done.", "Fertig。"}},
      {"sentence_ending", {"Open the lid.", "Deckel öffnen"}},
      {"standard_spacing", {"According to GB/T 1234.", "根据GB/T1234。", "zh-CN"}},
      {"double_space", {"Open the lid.", "Den  Deckel öffnen."}},
      {"leading_trailing_space", {"Open the lid.", "Den Deckel öffnen. "}},
      {"space_before_punctuation", {"Open, close.", "Öffnen , schließen."}},
      {"possibly_untranslated", {"Hello world", "Hello world"}},
      {"repeated_word", {"Open the lid.", "Den den Deckel öffnen."}},
      {"han_residue", {"泵的外壳", "Das Gehäuse 的 Pumpe", "de-DE", "zh-CN"}},
      {"chinese_punctuation_width", {"Pumps, valves", "泵,阀门", "zh-CN"}},
      {"chinese_extra_space", {"Chinese text", "中文 文本", "zh-CN"}},
      {"chinese_extra_space_near_punctuation", {"a, b", "甲，\u3000乙", "zh-CN"}},
      {"chinese_punctuation_run", {"Done.", "完成。。", "zh-CN"}},
      {"chinese_unpaired_quote", {"He said \"go", "他说：“走", "zh-CN"}},
      {"chinese_invisible_character", {"Chinese text", "中文\u200B文本", "zh-CN"}},
      {"chinese_foreign_word", {"Open the valve", "打开valve阀门", "zh-CN"}},
      {"locant_prime", {"2,3'-dimethyl", "2',3-Dimethyl"}},
      {"locant_prime_count", {"2,3'-x and 2,3'-y", "2,3-x und 2,3-y"}},
      {"locant_count", {"2,3-dimethyl", "Dimethyl"}},
      {"biological_sequence", {"ATGCATGCATGCATGCATGCA", "ATGCATGCATGCATGCATGC"}},
      {"greek_identifier", {"α-helix", "Α-Helix"}},
      {"greek_count", {"angle β and β", "Winkel β"}},
      {"substituent", {"(R_a)", "(R_b)"}},
      {"substituent_count", {"(A_a)", "(Ab)"}},
      {"case_mismatch", {"Call the API.", "Die api aufrufen."}},
      {"camelcase_mismatch", {"Open iOS.", "IOS öffnen."}},
      {"case_count", {"API and API", "API"}},
      {"plural_s", {"Learn the ABCs.", "Lerne das ABC."}},
      {"uppercase_missing", {"RELATED APPLICATIONS", "相关申请", "zh-CN"}},
      {"camelcase_missing", {"Open the SmartLink settings.", "打开智能连接设置。", "zh-CN"}},
      {"address_count", {"See https://example.com/ or https://example.com/.", "Siehe https://example.com/."}},
      {"comparison_count", {"Set x ≠ 3.", "x auf 3 setzen."}},
      {"quote_error", {"Say hello.", "Sag “hallo."}},
      {"quote_extra_symbol", {"Use A1’’ here.", "A1’’’ hier verwenden."}},
      {"symbol_count", {"Press # to start.", "Zum Starten drücken."}},
      {"unpaired_bracket", {"Open the lid.", "Deckel (öffnen."}},
      {"identifier_bracket", {"Apparatus B works.", "装置（B）工作。", "zh-CN"}},
      {"abbreviation_number", {"See ABC (1).", "Siehe ABC (2)."}},
      {"abbreviation_number_count", {"See ABC (1) and ABC (1).", "Siehe ABC (1) und ABC (2) und ABC (3)."}},
      {"seq_id_label", {"SEQ ID NO: 1 and SEQ ID NO: 2", "序列 1 和 2", "zh-CN"}},
      {"extra_identifier", {"Use PEGylated lipids.", "Verwenden Sie PEGylated PEG-Lipide."}},
      {"alphanumeric_missing", {"Use code XY12.", "Code verwenden."}},
      {"alphanumeric_extra", {"Use the code.", "Code XY12 verwenden."}},
      {"alphanumeric_count", {"Use code XY12.", "Code XY12 und XY12 verwenden."}},
      {"single_letter_missing", {"Open valve B now.", "Ventil jetzt öffnen."}},
      {"single_letter_count", {"Valve B and valve B.", "Ventil B und Ventil."}},
      {"single_letter_case", {"加入化合物a。", "Add compound A.", "en-US", "zh-CN"}},
      {"single_letter_extra", {"加入化合物a。", "Add compound a and a.", "en-US", "zh-CN"}},
      {"missing_space_after_punctuation", {"Open it. Then close.", "Öffnen.Dann schließen."}},
      {"quote_spacing", {"He said “hi”.", "He said“hi”.", "en-US"}},
      {"parenthesis_spacing", {"See word (1).", "Siehe Wort(1)."}},
      {"added_text", {"B2", "B2型号", "zh-CN"}},
      {"retained_element", {"Incubate with (rat serum albumin).", "Mit (rat serum albumine) inkubieren."}},
      {"chinese_retained_element", {"The Johnson method", "Jonson方法", "zh-CN"}},
      {"indexed_identifier", {"Use Rₐ and Rₐ.", "Ra verwenden."}},
      {"chemical_formula", {"CH3-C(=O)-NH2 is formed.", "CH3-C(=O)-NH3 entsteht."}},
      {"chemical_formula_count", {"CH3-C(=O)-NH2 is formed.", "Acetamid entsteht."}},
  };
  return table;
}

// The path is a macro that the build has to define as a string. The keys come from the texts file
// itself and not from a list in this test, so a rule added there demands a row here without
// further changes.
std::vector<std::string> rule_keys_of_texts_file() {
  std::ifstream in(SORVANTIDE_LOCAL_QA_TEXTS_JSON);
  const Json texts = Json::parse(in);
  std::vector<std::string> keys;
  // The loop has to name both halves of each item, but the key is the part that is collected; the
  // value plays no role in this test.
  for (const auto& [key, category] : texts.at("rules").items()) keys.push_back(key);
  return keys;
}

// Walks the keys of the texts file and looks up the row for each one. The check runs in that
// direction only: a row whose key has left the texts file is never visited and stays in the table
// unnoticed.
TEST(RuleKeys, EveryKeyFiresInItsRow) {
  const auto keys = rule_keys_of_texts_file();
  // Without this an empty key list would skip the loop and the test would pass having checked
  // nothing.
  ASSERT_FALSE(keys.empty());
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    const auto found = rows().find(key);
    if (found == rows().end()) {
      // A non-fatal failure followed by continue, so one run lists every key that lacks a row
      // instead of stopping at the first.
      ADD_FAILURE() << "no row for rule key " << key;
      continue;
    }
    const Row& row = found->second;
    // RunSpec takes the source language before the target language, the reverse of Row. Both are
    // strings, so swapping them here would compile and run each row in the wrong direction.
    RunSpec run{{{row.source, row.target}}, row.glossary, false, row.source_lang, row.target_lang};
    if (!row.second_source.empty()) run.segments.push_back({row.second_source, row.second_target});
    // The chained assignment turns both options off. The range_mismatch, range_missing and
    // range_literal rows depend on it.
    if (row.symbols_only) run.options.numeric = run.options.accuracy = false;
    if (row.patent) run.domain = "domain_patent";
    const auto rule = parse_rule_name(key);
    // Guards the dereference below. Unlike a missing row, a name that does not parse ends the
    // whole test, so the keys after it are not checked in that run.
    ASSERT_TRUE(rule);
    // Narrows the run to the rule under test. Without it a finding of some other rule on the same
    // texts would satisfy the check below and hide that this rule is silent.
    run.rules = {*rule};
    // One issue of any wording or severity is enough here.
    EXPECT_FALSE(run.issues().empty()) << "rule " << key << " did not fire on “" << row.source << "” → “" << row.target << "”";
  }
}

}  // namespace
}  // namespace sorvantide::local_qa
