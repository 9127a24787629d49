/*
 * Finds runs of locant numbers in both sides and compares their prime marks. chemical_locants
 * splits each run into its number list and its prime counts; check_locant_primes groups the runs
 * by number list and matches them within a group by prime counts. One leftover on each side is
 * reported as a changed run, and other leftovers go to the shared count issue. Offsets refer to
 * the folded text of each side.
 */
#include "local_qa/chemistry/locant_primes.hpp"

#include <map>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "local_qa/chemistry/keyed_matching.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::chemistry {
namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_prime(char16_t c) {
  return c == u'\'' || c == u'’' || c == u'‘' || c == u'′' || c == u'ʼ' || c == u'＇';
}
bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\u202F' || c == u'\u3000'; }
bool is_locant_dash(char16_t c) { return c == u'-' || c == u'‐' || c == u'‑'; }

bool is_latin_letter(UChar32 c) {
  if (c < 0x80) return numbers::is_ascii_letter(static_cast<char32_t>(c));
  UErrorCode status = U_ZERO_ERROR;
  return u_isalpha(c) && uscript_getScript(c, &status) == USCRIPT_LATIN;
}

// The code point that ends just before `at`.
UChar32 code_point_before(std::u16string_view text, std::size_t at) {
  // Needs at > 0. A surrogate pair is joined so that a supplementary letter is judged as one
  // character.
  if (at >= 2 && U16_IS_TRAIL(text[at - 1]) && U16_IS_LEAD(text[at - 2])) {
    return U16_GET_SUPPLEMENTARY(text[at - 2], text[at - 1]);
  }
  return text[at - 1];
}

bool glued_on_left(std::u16string_view text, std::size_t at) {
  if (at == 0) return false;
  const UChar32 before = code_point_before(text, at);
  return is_digit(static_cast<char16_t>(before)) || before == u'_' || before == u'.' || before == u',' ||
         is_latin_letter(before);
}

}  // namespace

std::vector<LocantRun> chemical_locants(std::u16string_view text) {
  std::vector<LocantRun> runs;
  std::size_t i = 0;
  while (i < text.size()) {
    // A run must start at a digit that nothing is glued to. In "C2,3-" the 2 follows a letter and
    // the 3 follows a comma, so neither starts a run.
    if (!is_digit(text[i]) || glued_on_left(text, i)) {
      ++i;
      continue;
    }
    // Read the list; whatever happens, no later start inside it can end differently, so
    // the scan goes on after it (this keeps the whole scan linear).
    LocantRun run;
    run.index = i;
    std::size_t at = i;
    bool well_formed = true;
    while (true) {
      std::size_t digits = 0;
      while (at < text.size() && is_digit(text[at])) ++at, ++digits;
      // An empty number (a comma with no digit after it) or one of four or more digits spoils the
      // whole list.
      if (digits == 0 || digits > 3) {
        well_formed = false;
        break;
      }
      std::size_t primes = 0;
      while (at < text.size() && is_prime(text[at])) ++at, ++primes;
      if (!run.numbers.empty()) run.numbers += u',', run.primes += u',';
      // at stands behind the primes, so going back over primes and digits reaches the number's
      // first digit. "2,3'-" gives numbers "2,3" and primes "0,1".
      run.numbers += text.substr(at - primes - digits, digits);
      run.primes += to_utf16(std::to_string(primes));
      std::size_t next = at;
      while (next < text.size() && is_blank(text[next])) ++next;
      if (next < text.size() && text[next] == u',') {
        ++next;
        while (next < text.size() && is_blank(text[next])) ++next;
        at = next;
        continue;
      }
      at = next;
      break;
    }
    if (!well_formed || at >= text.size() || !is_locant_dash(text[at])) {
      i = std::max(at, i + 1);
      continue;
    }
    std::size_t after = at + 1;
    while (after < text.size() && is_blank(text[after])) ++after;
    // The letter is only looked at: the run ends with the dash, and blanks after it stay outside
    // raw.
    if (after < text.size() && u_isalpha(numbers::code_point_at(text, after))) {
      run.end = at + 1;
      run.raw = std::u16string(text.substr(run.index, run.end - run.index));
      runs.push_back(std::move(run));
    }
    // Scanning resumes behind the dash even when no letter follows, so in "2-3-methyl" the 2 is
    // dropped and "3-" is still found.
    i = at + 1;
  }
  return runs;
}

void check_locant_primes(SegmentCheck& check) {
  const auto source_runs = chemical_locants(check.view.source.folded);
  const auto target_runs = chemical_locants(check.view.target.folded);
  if (source_runs.empty() && target_runs.empty()) return;
  // Per number list, in order of first appearance (source first).
  std::vector<std::u16string> lists;
  // Keyed by number list, with the prime counts as item key, so "2,3'-" is compared with "2,3-"
  // and not with "2,4-".
  std::map<std::u16string, std::pair<std::vector<KeyedItem>, std::vector<KeyedItem>>> by_list;
  const auto collect = [&](const std::vector<LocantRun>& runs, bool source) {
    for (const auto& run : runs) {
      auto [entry, added] = by_list.try_emplace(run.numbers);
      if (added) lists.push_back(run.numbers);
      (source ? entry->second.first : entry->second.second).push_back(KeyedItem{run.raw, run.index, run.primes});
    }
  };
  collect(source_runs, true);
  collect(target_runs, false);
  const Texts& texts = check.texts();
  for (const auto& list : lists) {
    const auto& [source, target] = by_list[list];
    const KeyedMatch match = match_by_key(source, target);
    // Exactly one leftover on each side reads as one run whose primes changed, such as "2,3'-"
    // turned into "2,3-".
    if (match.missing.size() == 1 && match.remaining.size() == 1) {
      const KeyedItem& from = match.missing.front();
      const KeyedItem& to = match.remaining.front();
      QAIssue& issue = check.add(RuleKey::locant_prime, Severity::major, to_utf8(from.raw) + " → " + to_utf8(to.raw) + ".");
      issue.suggestion = std::string(texts.text(TextKey::locantPrimeTexts_suggestion));
      continue;
    }
    // Leftovers on both sides mean primes differ in several places; leftovers on one side mean
    // runs were added or lost. The call adds nothing when the group matched fully.
    const bool both_sides_left = !match.missing.empty() && !match.remaining.empty();
    add_count_mismatch_issue(check, both_sides_left ? RuleKey::locant_prime_count : RuleKey::locant_count, source,
                             target, match);
  }
}

}  // namespace sorvantide::local_qa::chemistry
