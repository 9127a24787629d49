/*
 * Compares how often glossary terms and percent-basis forms occur in a segment's source and
 * target, and adds issues for missing, surplus or forbidden forms. compile_glossary puts the
 * shared glossary into run.maps.glossary before the segments are checked, and the rules accept
 * that it may be null. find_percent_basis_step must run before check_percent_basis, since it
 * leaves its matches in check.scratch. Both rules narrow the groups through the glossary's indexes
 * before running matchers, and all positions refer to the folded segment texts.
 */
#include "local_qa/glossary/glossary_rules.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "local_qa/glossary/glossary.hpp"
#include "local_qa/numbers/highlights.hpp"

namespace sorvantide::local_qa::glossary {
namespace {

using numbers::highlight_source;
using numbers::highlight_target;
using numbers::span_of;

// No occurrences give an empty list, which mark_target stores as it is when the target has no hit.
std::vector<HighlightSpan> spans_of(const std::vector<TermOccurrence>& occurrences) {
  std::vector<HighlightSpan> spans;
  for (const auto& occurrence : occurrences) spans.push_back(span_of(occurrence.text, occurrence.index));
  return spans;
}

// With limit 3, the parts a, b, c, d become "a / b / c"; the default limit joins everything.
std::string join(const std::vector<std::u16string>& parts, std::size_t limit = SIZE_MAX) {
  std::string out;
  for (std::size_t i = 0; i < parts.size() && i < limit; ++i) {
    if (i > 0) out += " / ";
    out += to_utf8(parts[i]);
  }
  return out;
}

// Tests a single UTF-16 unit. Half of a surrogate pair is not punctuation to ICU, so characters
// outside the basic plane are never trimmed in part.
bool punctuation_or_space(char16_t c) { return is_trim_space(c) || u_ispunct(c); }

// The first source occurrence without surrounding punctuation and blanks.
std::u16string display_term(const TermGroup& group, const std::vector<TermOccurrence>& source) {
  // Needs at least one occurrence. A hit "(pump)," is shown as "pump"; a hit made only of
  // punctuation falls back to the group's term, so the message never has an empty name.
  std::u16string_view text = source.front().text;
  while (!text.empty() && punctuation_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && punctuation_or_space(text.back())) text.remove_suffix(1);
  return text.empty() ? group.term_src : std::u16string(text);
}

// Needs at least one occurrence: the first becomes the main highlight, and the full list goes into
// source_highlights.
void mark_source(QAIssue& issue, const std::vector<TermOccurrence>& source) {
  highlight_source(issue, source.front().text, source.front().index);
  issue.source_highlights = spans_of(source);
}

// Unlike mark_source this accepts an empty list, because a term can be missing from the target
// altogether.
void mark_target(QAIssue& issue, const std::vector<TermOccurrence>& target) {
  if (target.empty()) {
    numbers::no_target_highlight(issue);
  } else {
    highlight_target(issue, target.front().text, target.front().index);
  }
  issue.target_highlights = spans_of(target);
}

// One group can yield several issues. The frequency and surplus issues exclude each other, since
// the target count cannot be both lower and higher, but the forbidden-form check runs after either
// of them.
void check_group(SegmentCheck& check, const CompiledGlossary& glossary, const TermGroup& group,
                 std::u16string_view source, std::u16string_view source_folded, std::u16string_view target,
                 std::u16string_view target_folded) {
  const Texts& texts = check.texts();
  const auto source_found = glossary.occurrences(source, source_folded, group.source_matchers);
  const auto target_found = glossary.occurrences(target, target_folded, group.target_matchers);
  const std::string term_src = to_utf8(group.term_src);
  const std::string source_count = std::to_string(source_found.size());
  const std::string target_count = std::to_string(target_found.size());

  // Without a source hit only a surplus can be reported, and only for groups that ask for it: no
  // source hit and two target hits give the counts 0 and 2. The return also keeps forbidden forms
  // from being reported for a term the source does not use.
  if (source_found.empty()) {
    if (group.check_target_without_source && !target_found.empty()) {
      auto& issue = check.add(RuleKey::term_extra, Severity::info,
                              texts.format(TextKey::termExtraMessage, {term_src, "0", target_count}));
      issue.terminology_ids = group.terminology_ids;
      highlight_target(issue, target_found.front().text, target_found.front().index);
      issue.target_highlights = spans_of(target_found);
    }
    return;
  }

  const std::string display = to_utf8(display_term(group, source_found));
  // With no target listed there is nothing to count against, so the gap in the glossary itself is
  // reported, at info level.
  if (group.targets.empty()) {
    auto& issue = check.add(RuleKey::term_no_target, Severity::info, texts.format(TextKey::termNoTargetMessage, {display}));
    issue.terminology_ids = group.terminology_ids;
    mark_source(issue, source_found);
  } else if (target_found.size() < source_found.size()) {
    // The branch condition keeps this unsigned subtraction from wrapping: three source hits and
    // one target hit give 2 missing.
    const std::string missing = std::to_string(source_found.size() - target_found.size());
    // source_count is passed twice, once as the number found in the source and once as the number
    // required. The two can differ in check_percent_basis, which uses the same message.
    auto& issue = check.add(RuleKey::term_frequency, Severity::major,
                            texts.format(TextKey::termFrequencyMessage,
                                         {display, source_count, target_count, source_count, missing}));
    issue.terminology_ids = group.terminology_ids;
    issue.term_comparison = TermComparison{display, static_cast<std::int64_t>(source_found.size()),
                                           static_cast<std::int64_t>(target_found.size())};
    // The key uses the group's term rather than the displayed form, so it stays the same whichever
    // inflection or variant the segment contains. The surplus issue below uses the same key.
    issue.frequency_highlight_key = "term:" + term_src;
    mark_source(issue, source_found);
    mark_target(issue, target_found);
    const TermPatternInfo& pattern = group.first_target_pattern;
    std::vector<std::u16string> candidates;
    // A regular expression is no use as a suggested wording, so the pattern's derived candidates
    // are offered instead. If it is structural or has none, a general hint is given.
    if (pattern.is_pattern) {
      candidates = pattern.candidates;
      issue.suggestion = std::string(pattern.is_structural || candidates.empty()
                                         ? texts.text(TextKey::termStructuralSuggestion)
                                         : texts.text(TextKey::termPatternSuggestion));
    } else {
      // Plain terms can be offered literally, so all targets appear both in the suggestion and as
      // candidates.
      candidates = group.targets;
      issue.suggestion = texts.format(TextKey::termSuggestion, {join(candidates)});
    }
    // The optional list stays unset when there is nothing to offer, instead of being present but
    // empty.
    if (!candidates.empty()) {
      issue.candidates.emplace();
      for (const auto& candidate : candidates) issue.candidates->push_back(to_utf8(candidate));
    }
  }

  // More target hits than source hits are accepted unless the group asks for this check. With the
  // flag, one source hit and three target hits are reported as 1 and 3.
  if (group.check_target_without_source && target_found.size() > source_found.size()) {
    auto& issue = check.add(RuleKey::term_extra, Severity::info,
                            texts.format(TextKey::termExtraMessage, {term_src, source_count, target_count}));
    issue.frequency_highlight_key = "term:" + term_src;
    issue.terminology_ids = group.terminology_ids;
    mark_source(issue, source_found);
    mark_target(issue, target_found);
  }

  // This does not depend on the counts: a segment with the right number of approved targets still
  // gets a critical issue if a forbidden form is also there.
  if (!group.forbidden_matchers.empty()) {
    const auto forbidden = glossary.occurrences(target, target_folded, group.forbidden_matchers);
    if (!forbidden.empty()) {
      // The message quotes the form as it stands in the target, not as the glossary lists it.
      // Further forbidden hits add highlights, not issues.
      const std::string form = to_utf8(forbidden.front().text);
      auto& issue = check.add(RuleKey::term_forbidden, Severity::critical,
                              texts.format(TextKey::termForbiddenMessage, {display, form}));
      issue.suggestion = texts.format(TextKey::termForbiddenSuggestion, {form});
      issue.terminology_ids = group.terminology_ids;
      mark_source(issue, source_found);
      highlight_target(issue, forbidden.front().text, forbidden.front().index);
      issue.target_highlights = spans_of(forbidden);
    }
  }
}

// Whether some glossary entry with a target has a source occurrence that holds [begin, end).
bool covered_by_glossary(const CompiledGlossary& glossary, const std::vector<std::uint32_t>& groups,
                         std::u16string_view source, std::u16string_view source_folded, std::size_t begin,
                         std::size_t end) {
  // Uses covering_entries, not source_matchers, so entries without a target do not count. Each
  // entry is searched separately, so an overlapping hit of another entry cannot displace its own.
  for (const std::uint32_t g : groups) {
    for (const auto& entry : glossary.groups()[g].covering_entries) {
      for (const auto& occurrence : glossary.occurrences(source, source_folded, entry)) {
        // A single occurrence must hold the whole range, with exclusive ends: [8, 30) covers [10,
        // 25), while [8, 24) does not.
        if (occurrence.index <= begin && occurrence.end >= end) return true;
      }
    }
  }
  return false;
}

}  // namespace

void compile_glossary(RunContext& run, std::vector<QAIssue>& /*issues*/) {
  // Without terminology the pointer is left alone, and the segment rules test it for null.
  if (run.terminology.empty()) return;
  run.maps.glossary = std::make_shared<const CompiledGlossary>(run.terminology, run.context.regex_terminology,
                                                               run.source_lang, run.target_lang);
}

void find_percent_basis_step(SegmentCheck& check) {
  const auto& source = check.view.source.folded;
  const auto& target = check.view.target.folded;
  check.scratch.percent_basis = find_percent_basis(source, target, check.run.target_lang);
  // The match list is stored even when empty, which is what makes check_percent_basis return
  // early; spans are worked out only when there are matches.
  if (check.scratch.percent_basis.empty()) return;
  auto spans = percent_basis_spans(check.scratch.percent_basis, target, check.run.target_lang);
  check.scratch.percent_basis_source = std::move(spans.source);
  check.scratch.percent_basis_target = std::move(spans.target);
}

void check_glossary_terms(SegmentCheck& check) {
  const CompiledGlossary* glossary = check.run.maps.glossary.get();
  // The group list can be empty even with a compiled glossary, if every entry has a blank source.
  if (glossary == nullptr || glossary->groups().empty()) return;
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  auto groups = glossary->source_candidates(source);
  // A term that occurs only in the target is not found through the source index, so groups that
  // check for this come from the target side.
  const auto target_only = glossary->target_only_candidates(target);
  groups.insert(groups.end(), target_only.begin(), target_only.end());
  // A group found from both sides must be checked once, or its issues would be doubled: {1, 5} and
  // {3, 5} become {1, 3, 5}. Sorting also keeps issues in glossary order.
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  if (groups.empty()) return;
  // Folding waits until some group is a candidate, and the result is shared by all groups.
  const std::u16string source_folded = fold_for_prefilter(source);
  const std::u16string target_folded = fold_for_prefilter(target);
  for (const std::uint32_t g : groups) {
    check_group(check, *glossary, glossary->groups()[g], source, source_folded, target, target_folded);
  }
}

void check_percent_basis(SegmentCheck& check) {
  const auto& matches = check.scratch.percent_basis;
  if (matches.empty()) return;
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  const std::string& target_lang = check.run.target_lang;
  if (percent_language(target_lang, target) == PercentLanguage::none) return;
  const CompiledGlossary* glossary = check.run.maps.glossary.get();
  // Without a glossary this stays empty and every source occurrence counts as required.
  std::vector<std::uint32_t> groups;
  std::u16string source_folded;
  if (glossary != nullptr) {
    groups = glossary->source_candidates(source);
    source_folded = fold_for_prefilter(source);
  }

  // A copy of the target in which forms already paired with a source occurrence are overwritten by
  // spaces. Its length does not change, so indices stay valid. All matches are blanked before any
  // is classified, so one match's paired forms cannot be mistaken for leftovers of another.
  std::u16string blanked(target);
  for (const auto& match : matches) {
    // Only as many target forms are blanked as the source has: with one source and three target
    // occurrences, the last two stay visible to the classification.
    const std::size_t counted = std::min(match.source_occurrences.size(), match.target_occurrences.size());
    for (std::size_t k = 0; k < counted; ++k) {
      const auto& occurrence = match.target_occurrences[k];
      std::fill(blanked.begin() + occurrence.index, blanked.begin() + occurrence.end, u' ');
    }
  }

  const Texts& texts = check.texts();
  for (const auto& match : matches) {
    // Occurrences inside a glossary term are left out, because that term prescribes its own
    // translation. The pointers refer to the match's own list, which is not changed here.
    std::vector<const PercentOccurrence*> required;
    for (const auto& occurrence : match.source_occurrences) {
      if (glossary == nullptr ||
          !covered_by_glossary(*glossary, groups, source, source_folded, occurrence.index, occurrence.end)) {
        required.push_back(&occurrence);
      }
    }
    const std::size_t needed = required.size();
    const std::size_t found = match.target_occurrences.size();
    // Past this line found is below needed, so required[found] exists. A match with no accepted
    // forms is skipped, as there would be nothing to suggest.
    if (found >= needed || match.accepted_target_forms.empty()) continue;
    // Target forms are paired with the required occurrences in order: with three required and one
    // found, the second is the one reported.
    const PercentOccurrence& reported = *required[found];
    const std::string form_text = to_utf8(reported.form.text);
    std::vector<std::u16string> candidates;
    for (const auto& form : match.accepted_target_forms) {
      if (std::find(candidates.begin(), candidates.end(), form.text) == candidates.end()) candidates.push_back(form.text);
    }
    // The text names at most three forms; the candidates list below holds all of them.
    const std::string suggestion_text = join(candidates, 3);
    const auto kind = classify_missing_percent_form(match, blanked, target_lang);
    // The count message is used only when several forms are needed. With four in the source, one
    // of them covered by the glossary, and one found, it gets 4, 1, 3 and 2. When one is needed,
    // none was found, and naming the form is enough.
    std::string message =
        needed > 1 ? texts.format(TextKey::termFrequencyMessage,
                                  {form_text, std::to_string(match.source_occurrences.size()), std::to_string(found),
                                   std::to_string(needed), std::to_string(needed - found)})
                   : texts.format(TextKey::termMessage, {form_text, suggestion_text});
    auto& issue = check.add(RuleKey::percent_basis,
                            kind == MissingPercentForm::unlisted_percent_form ? Severity::info : Severity::major,
                            std::move(message));
    issue.suggestion = texts.format(TextKey::termSuggestion, {suggestion_text});
    issue.candidates.emplace();
    for (const auto& candidate : candidates) issue.candidates->push_back(to_utf8(candidate));
    highlight_source(issue, std::u16string_view(source).substr(reported.index, reported.end - reported.index),
                     reported.index);
    issue.source_highlights.emplace();
    // All required occurrences are highlighted, including those already paired; the ones covered
    // by the glossary are not.
    for (const auto* occurrence : required) {
      issue.source_highlights->push_back(span_of(
          std::u16string_view(source).substr(occurrence->index, occurrence->end - occurrence->index), occurrence->index));
    }
    issue.target_highlights.emplace();
    for (const auto& occurrence : match.target_occurrences) {
      issue.target_highlights->push_back(span_of(
          std::u16string_view(target).substr(occurrence.index, occurrence.end - occurrence.index), occurrence.index));
    }
    // A missing form has no place in the target to point at, so there is no main highlight even if
    // other forms were found and listed.
    numbers::no_target_highlight(issue);
    issue.frequency_highlight_key = "percent-basis:" + match.family;
  }
}

}  // namespace sorvantide::local_qa::glossary
