// The engine's wiring: which step runs when, in which order. A family adds its rows here
// (see family.hpp); a family that is not built has no row.
#include "local_qa/family.hpp"
#include "local_qa/numbers/list_numbering.hpp"
#include "local_qa/numbers/measurement_rules.hpp"
#include "local_qa/numbers/measurement_tokens.hpp"
#include "local_qa/numbers/number_rules.hpp"
#include "local_qa/numbers/range_rule.hpp"
#include "local_qa/numbers/sign_width_rules.hpp"
#include "local_qa/rules/empty_translation.hpp"
#include "local_qa/tags/inline_tags.hpp"

namespace sorvantide::local_qa {
namespace {

PassTable build_pass_table() {
  PassTable table;
  table.segment_steps = {
      {1, "full-width digits", numbers::numbers_enabled, numbers::check_character_width_numbers},
      {2, "empty target", nullptr, check_empty_translation},
      {4, "inline tags", [](const QASettings& o) { return o.tags; }, check_tags_step},
      {7, "list numbering", nullptr, numbers::check_list_numbering_step},
      {9, "held-back address and punctuation issues", nullptr, add_held_back_address_and_punctuation_issues},
      {17, "micro units", [](const QASettings& o) { return o.measurements; }, numbers::check_micro_units},
      {18, "held-back Chinese-text issues", nullptr, add_held_back_chinese_text_issues},
      {20, "numeric signs", numbers::numbers_enabled, numbers::check_numeric_signs},
      {22, "numbers", [](const QASettings& o) { return o.numeric || o.accuracy; }, numbers::check_numbers},
      {28, "tilde ranges", [](const QASettings& o) { return o.symbol; }, numbers::check_tilde_ranges},
      {30, "measurements", [](const QASettings& o) { return o.measurements; }, numbers::check_measurements},
      {34, "numeric symbols", [](const QASettings& o) { return o.numeric_symbol; }, numbers::check_numeric_symbols},
  };
  table.measurement_spans = numbers::measurement_spans;
  table.folded_spacing_categories = {TextKey::doubleSpace,      TextKey::leadingTrailingSpace,
                                     TextKey::spaceBeforePunctuation, TextKey::unitSpace,
                                     TextKey::referenceSpacing, TextKey::standardSpacing};
  return table;
}

}  // namespace

const PassTable& pass_table() {
  static const PassTable table = build_pass_table();
  return table;
}

}  // namespace sorvantide::local_qa
