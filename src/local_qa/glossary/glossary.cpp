/*
 * Merges glossary entries with the same source term into groups, compiles their terms into
 * matchers, and tells which groups are worth trying on a text and where their matchers hit. The
 * constructor does all the building: it merges the entries, compiles each group's matchers while
 * feeding their required literals to three indexes, and builds those indexes last. Afterwards the
 * candidate functions return group ids, which are positions in groups_, and occurrences runs one
 * matcher list over a text. From then on only the mutex-guarded list of terms that hit the match
 * limit changes.
 */
#include "local_qa/glossary/glossary.hpp"

#include <algorithm>
#include <unordered_map>

#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/utf16.hpp"
#include "util/log.hpp"

namespace sorvantide::local_qa::glossary {
namespace {

// Blank texts are dropped and first-seen order is kept, which decides what targets[0] is. The
// comparison is exact, so "Pump" and "pump" both stay in a list.
void add_unique(std::vector<std::u16string>& list, std::u16string_view text) {
  const std::u16string_view trimmed = trim(text);
  if (trimmed.empty()) return;
  if (std::find(list.begin(), list.end(), trimmed) == list.end()) list.emplace_back(trimmed);
}

std::u16string lower(std::u16string_view text) {
  // Plain-mode group keys ignore letter case ("Pump" and "pump" are one group).
  return fold_for_prefilter(text);
}

// Adds the matchers' required texts to `index` under `id`; a matcher without one puts the
// group among those always tried.
void index_matchers(const std::vector<TermMatcher>& matchers, std::uint32_t id, LiteralIndex& index,
                    std::vector<std::uint32_t>& always) {
  // One non-empty matcher without required literals is enough to make the whole group always
  // tried, since the index could miss it. The flag lets the id enter `always` once, however many
  // such matchers there are.
  bool needs_always = false;
  for (const auto& matcher : matchers) {
    if (matcher.empty()) continue;
    if (matcher.required_literals().empty()) needs_always = true;
    for (const auto& literal : matcher.required_literals()) index.add(literal, id);
  }
  if (needs_always) always.push_back(id);
}

std::vector<std::uint32_t> candidates(const LiteralIndex& index, const std::vector<std::uint32_t>& always,
                                      std::u16string_view text) {
  std::vector<std::uint32_t> ids = always;
  // The text is folded the way occurrences expects for its literal test, so both filters compare
  // literals with the same form.
  if (!index.empty() && !text.empty()) index.collect(fold_for_prefilter(text), ids);
  // collect appends an id per literal hit, so ids can repeat: always {4} plus hits 7, 2, 7 becomes
  // {2, 4, 7}.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

// The third character must be a hyphen if there is one: "DE" and "de-AT" pass, "deu" does not.
bool is_german_code(std::string_view code) {
  if (code.size() < 2) return false;
  const bool de = (code[0] == 'd' || code[0] == 'D') && (code[1] == 'e' || code[1] == 'E');
  return de && (code.size() == 2 || code[2] == '-');
}

CompiledGlossary::CompiledGlossary(const std::vector<TermEntry>& terms, bool regex_mode, std::string_view source_lang,
                                   std::string_view target_lang)
    : regex_mode_(regex_mode) {
  const bool german_source = is_german_code(source_lang);
  const bool german_target = is_german_code(target_lang);
  std::unordered_map<std::u16string, std::size_t> by_key;
  // Like the German pattern lists below, this runs parallel to groups_, with one slot added per
  // new group. The pointers refer to elements of `terms` and are used only inside this
  // constructor.
  std::vector<std::vector<const TermEntry*>> members;
  std::vector<std::u16string> german_targets_of, german_sources_of;
  std::vector<std::vector<std::u16string>> german_target_patterns, german_source_patterns;

  for (const auto& entry : terms) {
    const std::u16string source = std::u16string(trim(to_utf16(entry.source)));
    if (source.empty()) continue;
    const std::u16string key = regex_mode ? source : lower(source);
    // A new key gets the index its group is about to take; a known key keeps the index stored
    // earlier.
    auto [it, inserted] = by_key.try_emplace(key, groups_.size());
    if (inserted) {
      groups_.emplace_back();
      groups_.back().term_src = source;
      members.emplace_back();
      german_target_patterns.emplace_back();
      german_source_patterns.emplace_back();
    }
    const std::size_t g = it->second;
    // The reference is taken after the possible emplace_back, because growing groups_ can move its
    // elements.
    TermGroup& group = groups_[g];
    members[g].push_back(&entry);
    group.terminology_ids.push_back(entry.identity());
    add_unique(group.source_terms, to_utf16(entry.source));
    for (const auto& variant : entry.source_variants) add_unique(group.source_terms, to_utf16(variant));
    add_unique(group.targets, to_utf16(entry.target));
    for (const auto& variant : entry.target_variants) add_unique(group.targets, to_utf16(variant));
    for (const auto& forbidden : entry.forbidden_targets) add_unique(group.forbidden_targets, to_utf16(forbidden));
    if (german_target && entry.german_target_pattern) {
      german_target_patterns[g].push_back(to_utf16(*entry.german_target_pattern));
    }
    if (german_source && entry.german_source_pattern) {
      german_source_patterns[g].push_back(to_utf16(*entry.german_source_pattern));
    }
    // One entry is enough to switch a flag on for the whole group. In plain mode a case-sensitive
    // "Pump" merged with an insensitive "pump" makes both match case-sensitively.
    group.case_sensitive = group.case_sensitive || entry.is_case_sensitive();
    group.check_target_without_source = group.check_target_without_source || entry.checks_target_without_source();
  }

  // Compiling needs a second pass, because a later entry can still turn on the group's case
  // sensitivity or add terms.
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    TermGroup& group = groups_[g];
    const bool cs = group.case_sensitive;
    for (const auto& term : group.source_terms) group.source_matchers.push_back(TermMatcher::compile(term, regex_mode, cs));
    for (const auto& pattern : german_source_patterns[g]) {
      // A pattern for which compile_pattern returns nothing adds no matcher; the group's other
      // terms still work.
      if (auto matcher = TermMatcher::compile_pattern(pattern, cs)) group.source_matchers.push_back(std::move(*matcher));
    }
    for (const auto& term : group.targets) group.target_matchers.push_back(TermMatcher::compile(term, regex_mode, cs));
    for (const auto& pattern : german_target_patterns[g]) {
      if (auto matcher = TermMatcher::compile_pattern(pattern, cs)) group.target_matchers.push_back(std::move(*matcher));
    }
    for (const auto& term : group.forbidden_targets) {
      group.forbidden_matchers.push_back(TermMatcher::compile(term, regex_mode, cs));
    }
    if (!group.targets.empty() && regex_mode) group.first_target_pattern = describe_target_term_pattern(group.targets[0]);

    for (const TermEntry* entry : members[g]) {
      // An entry whose target and target variants are all blank gives no translation, so it must
      // not count as covering a place in the source.
      const bool has_target = !trim(to_utf16(entry->target)).empty() ||
                              std::any_of(entry->target_variants.begin(), entry->target_variants.end(),
                                          [](const std::string& v) { return !trim(to_utf16(v)).empty(); });
      if (!has_target) continue;
      std::vector<TermMatcher> own;
      std::vector<std::u16string> sources;
      add_unique(sources, to_utf16(entry->source));
      for (const auto& variant : entry->source_variants) add_unique(sources, to_utf16(variant));
      // These matchers use the entry's own case flag, not the merged one, so they can hit where
      // the group's matchers do not.
      for (const auto& term : sources) own.push_back(TermMatcher::compile(term, regex_mode, entry->is_case_sensitive()));
      if (german_source && entry->german_source_pattern) {
        if (auto matcher = TermMatcher::compile_pattern(to_utf16(*entry->german_source_pattern), entry->is_case_sensitive())) {
          own.push_back(std::move(*matcher));
        }
      }
      group.covering_entries.push_back(std::move(own));
    }

    // The position in groups_ serves as the id in all indexes. Forbidden matchers are not indexed,
    // because check_group runs them only after a source hit.
    const auto id = static_cast<std::uint32_t>(g);
    index_matchers(group.source_matchers, id, source_index_, source_always_);
    // Entries whose sources differ only in case share a group whose matchers follow the
    // group's case sensitivity; an entry's own matchers are found by the same texts.
    if (group.check_target_without_source) index_matchers(group.target_matchers, id, target_index_, target_always_);
    index_matchers(group.target_matchers, id, all_target_index_, all_target_always_);
  }
  // Building comes after the last add, because the links between literals depend on the complete
  // set.
  source_index_.build();
  target_index_.build();
  all_target_index_.build();
}

std::vector<std::uint32_t> CompiledGlossary::source_candidates(std::u16string_view text) const {
  return candidates(source_index_, source_always_, text);
}

std::vector<std::uint32_t> CompiledGlossary::target_only_candidates(std::u16string_view text) const {
  return candidates(target_index_, target_always_, text);
}

std::vector<std::uint32_t> CompiledGlossary::target_candidates(std::u16string_view text) const {
  return candidates(all_target_index_, all_target_always_, text);
}

std::vector<TermOccurrence> CompiledGlossary::occurrences(std::u16string_view text, std::u16string_view folded,
                                                          const std::vector<TermMatcher>& matchers) const {
  std::vector<TermOccurrence> found;
  if (text.empty()) return found;
  for (const auto& matcher : matchers) {
    // A matcher whose required texts are all absent cannot match: skip the search.
    const auto& literals = matcher.required_literals();
    // One literal found is enough to go on, and a matcher without literals is always tried. The
    // folded text serves only this test; the search itself runs on `text`, so positions refer to
    // that.
    if (!literals.empty() && std::none_of(literals.begin(), literals.end(), [&](const std::u16string& literal) {
          return folded.find(literal) != std::u16string_view::npos;
        })) {
      continue;
    }
    if (!matcher.find(text, found)) report_limit(matcher);
  }
  // Different matchers can hit the same place, such as "pump" and "pump housing", and callers
  // compare the number of occurrences.
  keep_non_overlapping(found);
  return found;
}

void CompiledGlossary::report_limit(const TermMatcher& matcher) const {
  // The lock covers both the lookup and the insertion, so two threads hitting the same term still
  // log it once.
  std::lock_guard lock(limit_mutex_);
  if (std::find(over_limit_.begin(), over_limit_.end(), matcher.term()) != over_limit_.end()) return;
  over_limit_.push_back(matcher.term());
  util::logger("sorvantide_local_qa")
      ->warn("Glossary term “{}” is too costly to match (match limit reached); it counts as not found where "
             "that happens",
             to_utf8(matcher.term()));
}

std::vector<std::u16string> CompiledGlossary::terms_over_limit() const {
  // The copy is made under the lock, so the caller can read it while other threads go on
  // reporting.
  std::lock_guard lock(limit_mutex_);
  return over_limit_;
}

}  // namespace sorvantide::local_qa::glossary
