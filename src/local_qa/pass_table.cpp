// The engine's wiring: which step runs when, in which order. A family adds its rows here
// (see family.hpp); a family that is not built has no row.
#include "local_qa/chemistry/biological_sequences.hpp"
#include "local_qa/chemistry/chemical_formulas.hpp"
#include "local_qa/chemistry/greek_identifiers.hpp"
#include "local_qa/chemistry/locant_primes.hpp"
#include "local_qa/chemistry/substituents.hpp"
#include "local_qa/chinese/chinese_text.hpp"
#include "local_qa/chinese/han_residue.hpp"
#include "local_qa/consistency/consistency.hpp"
#include "local_qa/family.hpp"
#include "local_qa/glossary/glossary_rules.hpp"
#include "local_qa/identifiers/identifier_rules.hpp"
#include "local_qa/identifiers/indexed_identifiers.hpp"
#include "local_qa/identifiers/missing_identifiers.hpp"
#include "local_qa/identifiers/patent_markers.hpp"
#include "local_qa/identifiers/refine_identifier_issues.hpp"
#include "local_qa/identifiers/single_letters.hpp"
#include "local_qa/numbers/list_numbering.hpp"
#include "local_qa/numbers/measurement_rules.hpp"
#include "local_qa/numbers/measurement_tokens.hpp"
#include "local_qa/numbers/number_rules.hpp"
#include "local_qa/numbers/range_rule.hpp"
#include "local_qa/numbers/sign_width_rules.hpp"
#include "local_qa/post_pass.hpp"
#include "local_qa/punctuation/punctuation_rules.hpp"
#include "local_qa/punctuation/spacing_after_punctuation.hpp"
#include "local_qa/rules/empty_translation.hpp"
#include "local_qa/symbols/symbol_rules.hpp"
#include "local_qa/tags/inline_tags.hpp"
#include "local_qa/words/added_text.hpp"
#include "local_qa/words/retained_names.hpp"
#include "local_qa/words/token_case.hpp"
#include "local_qa/words/word_rules.hpp"

namespace sorvantide::local_qa {
namespace {

// Builds the whole schedule of checks as plain data: lists of rows for work before the segments,
// per segment, over the document and on the finished issues. A row pairs a label with a condition
// on QASettings and the function to run, and segment rows also carry a step number. The conditions
// are captureless lambdas or shared functions that read only the settings passed to them, so one
// table serves differing settings. Data prepared by the first list is used by later rows, which
// makes both the order and the conditions part of the contract. pass_table() hands the result out
// read-only.
PassTable build_pass_table() {
  PassTable table;
  // A preparation row needs a condition at least as wide as that of the rows relying on its
  // result. With terminology off and omissions on, for example, the glossary is still compiled:
  // glossary terms (23) stays off, but Han residue (14) runs and needs the masked targets.
  // Narrowing the first condition to terminology alone would leave that rule without them. In the
  // same way, consistency groups and inline tag facts repeat the exact conditions of steps 31 and
  // 4, so change such pairs together.
  table.pre_pass = {
      // The glossary serves the term rules and masks glossary targets for the Han-residue rule.
      {"glossary", [](const QASettings& o) { return o.terminology || o.omissions; }, glossary::compile_glossary},
      {"retained names", [](const QASettings& o) { return o.omissions; }, words::build_retained_names},
      {"consistency groups", [](const QASettings& o) { return o.consistency; }, consistency::build_consistency_maps},
      {"single-letter identifiers", [](const QASettings& o) { return o.alpha_numeric || o.accuracy; },
       identifiers::check_single_letter_identifiers},
      {"biological sequences", [](const QASettings& o) { return o.alpha_numeric || o.accuracy || o.omissions; },
       chemistry::check_biological_sequences},
      {"inline tag facts", [](const QASettings& o) { return o.tags; }, prepare_tag_facts},
  };
  // Step numbers never fall from one row to the next, and related rows may share one, as the four
  // rows of 12 do. Keep a new row in its numeric place. Position matters where a row builds on an
  // earlier one: percent-basis matches are found in 3 and checked in 24, and the held-back issues
  // of 9 and 18 follow the checks of 6 and 13. A nullptr condition ties the row to no option. A
  // condition joined with || says only that at least one option is on: with spacing alone set, the
  // lambdas of 6 (first and third rows), 13, 32, 36 and 37 return true.
  table.segment_steps = {
      {1, "full-width digits", numbers::numbers_enabled, numbers::check_character_width_numbers},
      {2, "empty target", nullptr, check_empty_translation},
      {3, "percent-basis matches", [](const QASettings& o) { return o.terminology; }, glossary::find_percent_basis_step},
      {4, "inline tags", [](const QASettings& o) { return o.tags; }, check_tags_step},
      {5, "possibly untranslated", [](const QASettings& o) { return o.omissions; }, words::check_possibly_untranslated},
      {6, "addresses, comparisons and quotes", [](const QASettings& o) { return o.symbol || o.punctuation || o.spacing; },
       symbols::check_addresses_and_quotes},
      {6, "Chinese punctuation width", [](const QASettings& o) { return o.punctuation; },
       chinese::check_chinese_punctuation_width},
      {6, "spacing after punctuation and around brackets", [](const QASettings& o) { return o.spacing || o.punctuation; },
       punctuation::check_punctuation_spacing},
      {7, "list numbering", nullptr, numbers::check_list_numbering_step},
      {8, "identifier brackets", [](const QASettings& o) { return o.symbol || o.alpha_numeric || o.accuracy; },
       identifiers::check_identifier_brackets},
      {9, "held-back address and punctuation issues", nullptr, add_held_back_address_and_punctuation_issues},
      {10, "added text next to a short identifier", [](const QASettings& o) { return o.accuracy || o.omissions; },
       words::check_added_text},
      {11, "chemical locant primes", [](const QASettings& o) { return o.symbol || o.numeric || o.accuracy; },
       chemistry::check_locant_primes},
      {12, "bracketed substituents", [](const QASettings& o) { return o.alpha_numeric || o.accuracy; },
       chemistry::check_substituents},
      {12, "indexed identifiers", [](const QASettings& o) { return o.alpha_numeric || o.accuracy; },
       identifiers::check_indexed_identifiers},
      {12, "SEQ ID NO labels", [](const QASettings& o) { return o.alpha_numeric || o.accuracy; },
       identifiers::check_seq_id_labels},
      {12, "chemical formulas", [](const QASettings& o) { return o.alpha_numeric || o.accuracy; },
       chemistry::check_chemical_formulas},
      {13, "Chinese text (target)", [](const QASettings& o) { return o.spacing || o.punctuation || o.symbol || o.omissions; },
       chinese::check_chinese_text_target},
      {14, "Han residue", [](const QASettings& o) { return o.omissions; }, chinese::check_han_residue},
      {15, "retained elements", [](const QASettings& o) { return o.omissions; }, words::check_retained_elements},
      {16, "full-width punctuation", [](const QASettings& o) { return o.punctuation; }, punctuation::check_full_width_punctuation},
      {17, "micro units", [](const QASettings& o) { return o.measurements; }, numbers::check_micro_units},
      {17, "Chinese foreign words seen by the micro-unit rule", nullptr, chinese::drop_foreign_words_seen_by_micro_units},
      {18, "held-back Chinese-text issues", nullptr, add_held_back_chinese_text_issues},
      {19, "Chinese text (source)", [](const QASettings& o) { return o.source_errors; }, chinese::check_chinese_text_source},
      {20, "numeric signs", numbers::numbers_enabled, numbers::check_numeric_signs},
      {21, "patent joined numerals", nullptr, identifiers::find_patent_joined_numerals},
      {22, "abbreviation numbers", [](const QASettings& o) { return o.numeric || o.accuracy; },
       identifiers::check_abbreviation_numbers},
      {22, "numbers", [](const QASettings& o) { return o.numeric || o.accuracy; }, numbers::check_numbers},
      {23, "glossary terms", [](const QASettings& o) { return o.terminology; }, glossary::check_glossary_terms},
      {24, "percent basis", [](const QASettings& o) { return o.terminology; }, glossary::check_percent_basis},
      {25, "token case", nullptr, words::check_token_case},
      {26, "upper-case tokens", [](const QASettings& o) { return o.all_upper_case; }, words::check_uppercase_tokens},
      {27, "CamelCase tokens", [](const QASettings& o) { return o.camel_case; }, words::check_camel_case_tokens},
      {28, "Greek identifiers", [](const QASettings& o) { return o.symbol; }, chemistry::check_greek_identifiers},
      {28, "tilde ranges", [](const QASettings& o) { return o.symbol; }, numbers::check_tilde_ranges},
      {28, "symbol counts", [](const QASettings& o) { return o.symbol; }, symbols::check_symbol_counts},
      {28, "unpaired brackets", [](const QASettings& o) { return o.symbol; }, symbols::check_unpaired_brackets},
      {29, "sentence-ending punctuation", [](const QASettings& o) { return o.punctuation; }, punctuation::check_sentence_ending},
      {30, "measurements", [](const QASettings& o) { return o.measurements; }, numbers::check_measurements},
      {31, "consistency", [](const QASettings& o) { return o.consistency; }, consistency::check_consistency},
      {32, "standard-identifier spacing", [](const QASettings& o) { return o.spacing; }, punctuation::check_standard_spacing},
      {33, "alphanumeric identifiers", [](const QASettings& o) { return o.alpha_numeric; },
       identifiers::check_alphanumeric_identifiers},
      {34, "numeric symbols", [](const QASettings& o) { return o.numeric_symbol; }, numbers::check_numeric_symbols},
      {35, "repeated words", [](const QASettings& o) { return o.fluency || o.grammar; }, words::check_repeated_words},
      {35, "repeated Chinese characters", [](const QASettings& o) { return o.fluency || o.grammar; },
       chinese::check_chinese_repeats},
      {36, "double spaces", [](const QASettings& o) { return o.spacing; }, punctuation::check_double_spaces},
      {37, "space before punctuation", [](const QASettings& o) { return o.spacing || o.punctuation; },
       punctuation::check_space_before_punctuation},
  };
  // Missing identifiers are judged over the document rather than inside one segment, hence a list
  // apart from the numbered steps. The condition matches that of the single-letter identifiers row
  // in the first list, so the two switch on and off together.
  table.document_pass = {
      {"missing identifiers", [](const QASettings& o) { return o.alpha_numeric || o.accuracy; },
       identifiers::check_missing_identifiers},
  };
  // These rows take the collected issues by mutable reference, so each one sees what the row
  // before it left behind. Paragraph pairs are filtered before colours are assigned, and
  // identifier refinement comes last, working on issues that already went through colouring. The
  // lambda around assign_highlight_colors only adapts the signature: that function needs the issue
  // list but no RunContext, while the rows are called with both.
  table.post_pass = {
      {"paragraph pairs", nullptr, symbols::filter_paragraph_pairs},
      {"highlight colours", nullptr, [](RunContext&, std::vector<QAIssue>& issues) { assign_highlight_colors(issues); }},
      {"identifier refinement", [](const QASettings& o) { return o.alpha_numeric || o.accuracy || o.symbol; },
       identifiers::refine_identifier_issues},
  };
  // Assigned by name without a call, so building the table measures nothing. It stands outside the
  // row lists and therefore has no option condition attached.
  table.measurement_spans = numbers::measurement_spans;
  // This list is kept by hand and is not derived from the rows above. A new spacing category that
  // should be folded like these has to be added here as well as reported by its check. The two
  // Chinese-text keys put extra spaces found in Chinese text on the same footing as the general
  // spacing categories.
  table.folded_spacing_categories = {TextKey::doubleSpace,      TextKey::leadingTrailingSpace,
                                     TextKey::spaceBeforePunctuation, TextKey::unitSpace,
                                     TextKey::referenceSpacing, TextKey::standardSpacing,
                                     TextKey::chineseTextTexts_extraSpace,
                                     TextKey::chineseTextTexts_extraSpaceNearPunctuation};
  return table;
}

}  // namespace

// Callers get a const reference to one shared table, not a copy, so they cannot reorder or switch
// off rows for a single run; that choice belongs to the settings given to the conditions.
const PassTable& pass_table() {
  // A function-local static is built on the first call and reused afterwards, and the language
  // guarantees that concurrent first calls build it just once. Building on demand also avoids
  // depending on the initialisation order of globals in other source files. No settings are read
  // at this point, so a later change of options needs no rebuild.
  static const PassTable table = build_pass_table();
  return table;
}

}  // namespace sorvantide::local_qa
