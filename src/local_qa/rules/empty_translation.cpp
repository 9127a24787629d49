/*
 * Marks the rest of the segment's checks as skipped when the folded target trims to nothing; the
 * critical finding also needs `omissions` on and a non-blank source.
 */
#include "local_qa/rules/empty_translation.hpp"

namespace sorvantide::local_qa {

void check_empty_translation(SegmentCheck& check) {
  if (!trim(check.view.target.folded).empty()) return;
  check.scratch.skip_remaining = true;
  if (!check.run.options.omissions || trim(check.view.source.folded).empty()) return;
  check.add(RuleKey::empty_translation, Severity::critical,
            std::string(check.texts().pair_message(TextKey::empty)));
}

}  // namespace sorvantide::local_qa
