/*
 * Compares the source and target of a segment for addresses, comparisons, German quotes, symbol
 * counts and brackets, and adds an issue where the target deviates. check_addresses_and_quotes
 * must run before check_symbol_counts: it leaves the spans of addresses and matched comparisons in
 * check.scratch, and the later step skips the symbols inside them. Positions refer to the folded
 * view of each side, and the further symbol folding keeps them valid. filter_paragraph_pairs works
 * on the finished issue list of a run and removes quote and bracket findings that the neighbouring
 * segments of the same paragraph resolve.
 */
#include "local_qa/symbols/symbol_rules.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_set>
#include <unordered_map>

#include "local_qa/chinese/chinese_text.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/regex.hpp"
#include "local_qa/symbols/addresses.hpp"
#include "local_qa/symbols/comparisons.hpp"
#include "local_qa/symbols/pairing.hpp"

namespace sorvantide::local_qa::symbols {
namespace {

using numbers::highlight_source;
using numbers::highlight_target;
using numbers::no_source_highlight;
using numbers::no_target_highlight;
using numbers::span_of;

// A token compared by key (an address or a comparison).
struct KeyedToken {
  std::u16string text;
  std::size_t index = 0;
  // Tokens are grouped by this alone; the text and index serve the message and the highlights.
  std::string key;
};

// Its callers use this to spot a target that merely repeats the source. They then take the source
// as having no failures, because identical defects on both sides would otherwise cancel out and go
// unreported.
bool same_after_trimming(std::u16string_view a, std::u16string_view b) { return trim(a) == trim(b); }

// `countMismatchByKey`: one issue per key (in order of first appearance, source first) whose
// two sides have different counts.
void count_mismatch_by_key(SegmentCheck& check, const std::vector<KeyedToken>& source,
                           const std::vector<KeyedToken>& target, RuleKey rule, std::string_view kind) {
  // The hash map has no useful order, so this list records the order in which the issues are
  // added.
  std::vector<std::string> keys;
  std::unordered_map<std::string, std::pair<std::vector<const KeyedToken*>, std::vector<const KeyedToken*>>> sides;
  for (const auto& token : source) {
    auto& entry = sides[token.key];
    // Both lists are empty just when the key is new, so the test has to come before the push. The
    // stored pointers refer to the caller's vectors, which must not change until this function
    // returns.
    if (entry.first.empty() && entry.second.empty()) keys.push_back(token.key);
    entry.first.push_back(&token);
  }
  for (const auto& token : target) {
    auto& entry = sides[token.key];
    if (entry.first.empty() && entry.second.empty()) keys.push_back(token.key);
    entry.second.push_back(&token);
  }
  for (const auto& key : keys) {
    const auto& [from_source, from_target] = sides[key];
    if (from_source.size() == from_target.size()) continue;
    // The counts differ, so at least one side has a token. The source's wording is preferred for
    // the message, and the target's is used when the source has none.
    const KeyedToken& first = from_source.empty() ? *from_target.front() : *from_source.front();
    QAIssue& issue = check.add_to(
        check.scratch.address_and_punctuation_issues, rule, Severity::major,
        check.texts().format(TextKey::symbolMessage, {to_utf8(first.text), std::to_string(from_source.size()),
                                                      std::to_string(from_target.size())}));
    // The kind in front keeps an address and a comparison with equal keys apart.
    issue.frequency_highlight_key = std::string(kind) + ":" + key;
    // Both lists are created even if one stays empty, so a side without tokens has an empty list
    // rather than no list. They hold every occurrence, while the single highlights below mark the
    // first one on each side.
    issue.source_highlights.emplace();
    issue.target_highlights.emplace();
    for (const KeyedToken* token : from_source) issue.source_highlights->push_back(span_of(token->text, token->index));
    for (const KeyedToken* token : from_target) issue.target_highlights->push_back(span_of(token->text, token->index));
    if (!from_source.empty()) highlight_source(issue, from_source.front()->text, from_source.front()->index);
    if (!from_target.empty()) highlight_target(issue, from_target.front()->text, from_target.front()->index);
  }
}

// Comparisons of both sides; only the signed ones and those matching a signed one of the
// other side are compared (a word comparison alone is ordinary prose).
void check_comparisons(SegmentCheck& check, const std::vector<TextSpan>& source_addresses,
                       const std::vector<TextSpan>& target_addresses) {
  const std::u16string& source_text = check.view.source.folded;
  const std::u16string& target_text = check.view.target.folded;
  // Without a written sign on either side no token could be kept below, so the search for
  // expressions is spared.
  if (!has_comparison_sign(source_text) && !has_comparison_sign(target_text)) return;
  // Signs inside an address, such as "=" in a query string, are left out here through the address
  // spans.
  const auto source = comparison_tokens(source_text, comparison_language(check.run.source_lang), source_addresses);
  const auto target = comparison_tokens(target_text, comparison_language(check.run.target_lang), target_addresses);
  const auto literal_keys = [](const std::vector<ComparisonToken>& tokens) {
    std::unordered_set<std::string> keys;
    for (const auto& token : tokens) {
      if (token.literal) keys.insert(token.key);
    }
    return keys;
  };
  const auto kept = [](const std::vector<ComparisonToken>& tokens, const std::unordered_set<std::string>& other_literals) {
    std::vector<KeyedToken> out;
    for (const auto& token : tokens) {
      // A word comparison counts when the other side writes the same key with a sign. For "≥ 5"
      // against "不小于5" both tokens carry the key "greaterOrEqual:5", so the counts are 1 and 1 and
      // nothing is reported. "at least 5" against "至少5" is dropped on both sides, even if another
      // sign in the text let the check run.
      if (token.literal || other_literals.contains(token.key)) {
        out.push_back({token.text, token.index, token.key});
      }
    }
    return out;
  };
  // The sets are crossed on purpose: each side is filtered by the signed keys of the other one.
  const auto source_kept = kept(source, literal_keys(target));
  const auto target_kept = kept(target, literal_keys(source));
  count_mismatch_by_key(check, source_kept, target_kept, RuleKey::comparison_count, "comparison");
  // These spans stop check_symbol_counts from counting the same signs a second time. They are
  // recorded whether or not the counts matched, so one deviation does not lead to two issues.
  for (const auto& token : source_kept) check.scratch.protected_source.push_back({token.index, token.index + token.text.size()});
  for (const auto& token : target_kept) check.scratch.protected_target.push_back({token.index, token.index + token.text.size()});
}

bool is_prime_mark(char16_t c) { return std::u16string_view(u"'’‘′ʼ＇").find(c) != std::u16string_view::npos; }
bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A run of two or more primes right after a letter and digits ("A1''") around `at`.
struct PrimeRun {
  std::size_t label_start = 0;  // the letter
  std::size_t begin = 0;        // first mark
  std::size_t end = 0;          // after the last mark
};

// The caller must pass an index inside the text. Any mark of the run gives the same result, since
// the search widens in both directions from it.
std::optional<PrimeRun> prime_run_at(std::u16string_view text, std::size_t at) {
  if (!is_prime_mark(text[at])) return std::nullopt;
  std::size_t begin = at;
  while (begin > 0 && is_prime_mark(text[begin - 1])) --begin;
  std::size_t end = at + 1;
  while (end < text.size() && is_prime_mark(text[end])) ++end;
  // A single mark is not treated as a run, so it gets the plain message for an unpaired mark.
  if (end - begin < 2) return std::nullopt;
  std::size_t digits = begin;
  while (digits > 0 && is_ascii_digit(text[digits - 1])) --digits;
  // There must be at least one digit with an ASCII letter directly before it; the test for 0
  // protects the access to the unit before. "A1''" gives label_start 0, begin 2 and end 4. In
  // "BA1''" the label is still "A1", as one letter is taken.
  if (digits == begin || digits == 0 || !is_ascii_letter(text[digits - 1])) return std::nullopt;
  return PrimeRun{digits - 1, begin, end};
}

// The one length of the prime runs that follow `label` in the source, when they all have
// one length (none when the label has no primes there or the lengths differ).
std::optional<std::size_t> source_prime_length(std::u16string_view source, std::u16string_view label) {
  std::optional<std::size_t> length;
  // Each occurrence of the label is visited, including one inside a longer word. An occurrence
  // without marks says nothing about the length and is skipped, so "A1 and A1'" gives 1, while
  // "A1' and A1''" gives none.
  for (std::size_t at = source.find(label); at != std::u16string_view::npos; at = source.find(label, at + 1)) {
    std::size_t end = at + label.size();
    std::size_t run = 0;
    while (end + run < source.size() && is_prime_mark(source[end + run])) ++run;
    if (run == 0) continue;
    if (length && *length != run) return std::nullopt;
    length = run;
  }
  return length;
}

void check_german_quotes(SegmentCheck& check) {
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  // Failures in the source are taken as a budget: the target is reported when it has more of them.
  // Once it has, all its failures are gone through, not just the surplus.
  const std::size_t source_failures = same_after_trimming(source, target) ? 0 : quote_failures(source).size();
  const auto target_failures = quote_failures(target);
  if (target_failures.size() <= source_failures) return;
  const Texts& texts = check.texts();
  // A long run of marks gives one failure per mark: each run and each label is looked at once,
  // and each distinct message is reported once (the run keeps only the first anyway).
  std::optional<PrimeRun> run;
  std::size_t allowed = 0;  // primes of the current run the source writes too (0: none, report plainly)
  std::map<std::u16string, std::optional<std::size_t>> source_lengths;
  std::set<std::string> reported;
  std::set<std::pair<std::size_t, char16_t>> extra_reported;
  for (const MarkPosition& failure : target_failures) {
    const std::u16string mark(1, failure.mark);
    // Failures arrive sorted by index, so those of one run follow each other and the run found for
    // the first serves the rest. After a failure outside such a run the value is empty and the
    // next one is looked up anew.
    if (!run || failure.index < run->begin || failure.index >= run->end) {
      run = prime_run_at(target, failure.index);
      allowed = 0;
      if (run) {
        const std::u16string label(target.substr(run->label_start, run->begin - run->label_start));
        auto found = source_lengths.find(label);
        if (found == source_lengths.end()) found = source_lengths.emplace(label, source_prime_length(source, label)).first;
        // The source has to write the label with one consistent, shorter run. For "A1'" in the
        // source and "A1''" in the target the lengths are 1 and 2, so one prime is allowed. In
        // other cases the value stays 0 and the plain message is used.
        if (found->second && run->end - run->begin > *found->second) allowed = *found->second;
      }
    }
    if (run && allowed > 0) {
      // With one prime allowed in "A1''", the run begins at 2 and the failing mark is at 3. The
      // difference of 1 is not below 1, so this mark is reported as extra.
      if (failure.index - run->begin < allowed) continue;  // the primes the source writes too
      // One message per run and mark: the run's text may be long, so it is formatted once.
      if (!extra_reported.insert({run->begin, failure.mark}).second) continue;
      std::string message =
          format_phrase(texts.language(), "译文“{0}”多出符号 {1}。", "The translation “{0}” has an extra symbol {1}.",
                        {to_utf8(std::u16string_view(target).substr(run->label_start, run->end - run->label_start)),
                         to_utf8(mark)});
      // Two runs with the same text and mark would give the same message, so the first position
      // stands for both.
      if (!reported.insert(message).second) continue;
      QAIssue& issue = check.add_to(check.scratch.address_and_punctuation_issues, RuleKey::quote_extra_symbol,
                                    Severity::major, std::move(message));
      issue.suggestion = phrase_for(texts.language(), "请对照原文核实多出的符号。", "Check the extra symbol against the source.");
      highlight_target(issue, mark, failure.index);
      continue;
    }
    std::string message = texts.format(TextKey::unpairedBracketMessage, {to_utf8(mark)});
    // The message names the mark alone, so repeated failures of one mark lead to a single issue at
    // the first of them.
    if (!reported.insert(message).second) continue;
    QAIssue& issue =
        check.add_to(check.scratch.address_and_punctuation_issues, RuleKey::quote_error, Severity::major, std::move(message));
    issue.suggestion = std::string(texts.text(TextKey::unpairedBracketSuggestion));
    highlight_target(issue, mark, failure.index);
  }
}

std::vector<KeyedToken> keyed(const std::vector<AddressToken>& tokens) {
  std::vector<KeyedToken> out;
  for (const auto& token : tokens) out.push_back({token.text, token.index, token.key});
  return out;
}

std::vector<TextSpan> spans_of(const std::vector<AddressToken>& tokens) {
  std::vector<TextSpan> out;
  for (const auto& token : tokens) out.push_back({token.index, token.index + token.text.size()});
  return out;
}

// --- symbol counts (step 28) ---

constexpr std::u16string_view kCountedSymbols = u"@#$%^&*_+=|\\<>`";

// Holds for Chinese paired with English or German, in either direction. English with German is not
// included, nor is a pair with an unrecognised language.
bool comparison_aware_pair(std::string_view source_lang, std::string_view target_lang) {
  const auto source = comparison_language(source_lang);
  const auto target = comparison_language(target_lang);
  using L = ComparisonLanguage;
  return (source == L::en && target == L::zh) || (source == L::zh && target == L::en) ||
         (source == L::de && target == L::zh) || (source == L::zh && target == L::de);
}

// A decimal comma becomes a point, so that "2,5" in German matches "2.5". The result is compared
// as text and not as a number, so "5" and "5.0" stay different.
std::u16string percent_number(std::u16string_view text) {
  std::u16string out(text);
  std::replace(out.begin(), out.end(), u',', u'.');
  return out;
}

// Ranges written "5-10%" in the source and "5%-10%" in the target count one extra "%".
std::size_t matched_percent_ranges(std::u16string_view source, std::u16string_view target) {
  // The first number may not carry a sign of its own: "5-10%" matches, "5%-10%" does not. Source
  // ranges that repeat the sign therefore never explain an extra one in the target.
  static const Regex source_range(
      u"(\\d+(?:[.,]\\d+)?)\\s*(?:to|bis|-|~|～|至|到)\\s*(\\d+(?:[.,]\\d+)?)\\s*%", Regex::icase);
  static const Regex target_range(u"(\\d+(?:[.,]\\d+)?)\\s*%\\s*(?:-|~|～|至|到)\\s*(\\d+(?:[.,]\\d+)?)\\s*%(?!%)");
  const auto numbers_of = [](std::u16string_view text, const RegexMatch& m) {
    return std::pair{percent_number(text.substr(m.groups[0]->first, m.groups[0]->second - m.groups[0]->first)),
                     percent_number(text.substr(m.groups[1]->first, m.groups[1]->second - m.groups[1]->first))};
  };
  std::vector<std::pair<std::u16string, std::u16string>> unused;
  for (const auto& m : source_range.find_all(source)) unused.push_back(numbers_of(source, m));
  std::size_t matched = 0;
  for (const auto& m : target_range.find_all(target)) {
    const auto numbers = numbers_of(target, m);
    const auto found = std::find(unused.begin(), unused.end(), numbers);
    if (found == unused.end()) continue;
    // Each source range can explain one target range. If "5-10%" occurs once and "5%-10%" twice,
    // the result is 1.
    unused.erase(found);
    ++matched;
  }
  return matched;
}

// Marks the positions of a text that lie inside any of the spans (one pass, however many spans).
std::vector<bool> mask_of(std::size_t length, const std::vector<TextSpan>& spans) {
  std::vector<bool> mask(length, false);
  for (const TextSpan& span : spans) {
    // Spans are half-open, and the end is cut to the text length so that a span reaching past it
    // cannot write outside the mask.
    for (std::size_t i = span.begin; i < std::min(span.end, length); ++i) mask[i] = true;
  }
  return mask;
}

std::vector<std::size_t> symbol_positions(std::u16string_view folded, char16_t symbol,
                                          const std::vector<std::size_t>& operator_positions,
                                          const std::vector<bool>& protected_mask, const std::vector<bool>* percent_mask) {
  std::vector<std::size_t> positions;
  for (std::size_t i = folded.find(symbol); i != std::u16string_view::npos; i = folded.find(symbol, i + 1)) {
    // The binary search needs the operator positions in ascending order, which is why the caller
    // sorts them. The masks are read by position, so they must be as long as this text.
    if (std::binary_search(operator_positions.begin(), operator_positions.end(), i)) continue;
    if (protected_mask[i]) continue;
    if (percent_mask != nullptr && (*percent_mask)[i]) continue;
    positions.push_back(i);
  }
  return positions;
}

// German source (or target): its guillemets are quotes, not brackets.
std::optional<std::size_t> list_label_bracket(std::u16string_view text, std::u16string* label) {
  // Recognises a list label at the start, one number or one letter with a closing bracket. "1)
  // Text" gives the label "1" and the bracket index 1, while "1)2" fails because space, a letter
  // or the end must follow. The label is written through the pointer on a match and left alone
  // otherwise.
  static const Regex pattern(u"^\\s*(\\d+|[A-Za-z])\\s*([)）])(?=\\s|$|\\p{L})");
  const auto m = pattern.match_at(text, 0);
  if (!m) return std::nullopt;
  *label = std::u16string(text.substr(m->groups[0]->first, m->groups[0]->second - m->groups[0]->first));
  return m->groups[1]->first;
}

}  // namespace

void check_addresses_and_quotes(SegmentCheck& check) {
  // The addresses are needed three times below: as protected spans, for their own count, and as
  // places where comparisons are not looked for.
  const auto source_addresses = find_addresses(check.view.source.folded);
  const auto target_addresses = find_addresses(check.view.target.folded);
  const bool symbol = check.run.options.symbol;
  if (symbol) {
    for (const auto& span : spans_of(source_addresses)) check.scratch.protected_source.push_back(span);
    for (const auto& span : spans_of(target_addresses)) check.scratch.protected_target.push_back(span);
  }
  // The Chinese punctuation-width rule (punctuation) and the spacing rules after
  // punctuation and before brackets belong to this step too; they are not part of this
  // family.
  if (!symbol) return;
  // Here and in the two checks after it, issues go to a list in the scratch data instead of
  // directly to the segment's issues.
  count_mismatch_by_key(check, keyed(source_addresses), keyed(target_addresses), RuleKey::address_count, "address");
  check_comparisons(check, spans_of(source_addresses), spans_of(target_addresses));
  if (is_german(check.run.target_lang)) check_german_quotes(check);
}

void check_symbol_counts(SegmentCheck& check) {
  const std::u16string source = fold_symbols(check.view.source.folded);
  const std::u16string target = fold_symbols(check.view.target.folded);
  // Without this flag the operator lists stay empty, and signs in comparisons are counted like any
  // others unless a protected span covers them.
  const bool comparison_aware = check.run.options.accuracy && comparison_aware_pair(check.run.source_lang, check.run.target_lang);
  std::vector<std::size_t> source_operators;
  std::vector<std::size_t> target_operators;
  if (comparison_aware) {
    source_operators = comparison_operator_positions(source, comparison_language(check.run.source_lang));
    target_operators = comparison_operator_positions(target, comparison_language(check.run.target_lang));
    std::sort(source_operators.begin(), source_operators.end());
    std::sort(target_operators.begin(), target_operators.end());
  }
  const bool terminology = check.run.options.terminology;
  // The protected spans were measured on the text before symbol folding. They fit here because
  // folding keeps the length.
  const auto source_protected = mask_of(source.size(), check.scratch.protected_source);
  const auto target_protected = mask_of(target.size(), check.scratch.protected_target);
  const auto source_percent = mask_of(source.size(), check.scratch.percent_basis_source);
  const auto target_percent = mask_of(target.size(), check.scratch.percent_basis_target);
  const Texts& texts = check.texts();
  // The counted symbols are ASCII: one pass over each text says which of them occur, and a
  // symbol found on neither side has nothing to count.
  std::array<bool, 128> occurs{};
  for (const std::u16string* text : {&source, &target}) {
    for (const char16_t c : *text) {
      // The bound keeps a character outside ASCII from indexing past the array.
      if (c < 128) occurs[c] = true;
    }
  }
  for (const char16_t symbol : kCountedSymbols) {
    if (!occurs[symbol]) continue;
    // Equal raw counts settle the matter before any sign is excluded. A comparison may be
    // recognised on one side and missed on the other; with one ">" on each side, excluding just
    // one of them would give 0 against 1 and a false report.
    if (comparison_aware && (symbol == u'<' || symbol == u'>' || symbol == u'=') &&
        std::count(source.begin(), source.end(), symbol) == std::count(target.begin(), target.end(), symbol)) {
      continue;
    }
    // The percent spans apply to "%" alone, and just with the terminology option on; for other
    // symbols the null pointer switches the mask off.
    const bool percent = symbol == u'%' && terminology;
    const auto in_source = symbol_positions(source, symbol, source_operators, source_protected,
                                            percent ? &source_percent : nullptr);
    const auto in_target = symbol_positions(target, symbol, target_operators, target_protected,
                                            percent ? &target_percent : nullptr);
    if (in_source.size() == in_target.size()) continue;
    std::size_t tolerance = 0;
    // The tolerance covers missing symbols, so it is worked out when the target has fewer. With 3
    // in the source, 1 in the target and a tolerance of 1, the gap of 2 is too large and the issue
    // is reported with the full counts.
    if ((symbol == u'&' || symbol == u'#') && in_target.size() < in_source.size()) {
      tolerance = symbol_count_tolerance(source, target, symbol);
      if (in_source.size() - in_target.size() <= tolerance) continue;
    }
    // The surplus must be exactly the number of matched ranges. "5-10%" against "5%-10%" gives 1
    // and 2 with one match, so it passes; a further "%" in the target would be reported.
    if (symbol == u'%' && in_target.size() == in_source.size() + matched_percent_ranges(source, target)) continue;
    const std::u16string written(1, symbol);
    QAIssue& issue = check.add(RuleKey::symbol_count, Severity::major,
                               texts.format(TextKey::symbolMessage, {to_utf8(written), std::to_string(in_source.size()),
                                                                     std::to_string(in_target.size())}));
    issue.frequency_highlight_key = "symbol:" + to_utf8(written);
    issue.source_highlights.emplace();
    issue.target_highlights.emplace();
    for (const std::size_t at : in_source) {
      // The character is taken from the view and not from the text folded here, so the highlight
      // shows a full-width sign if the view still has one.
      issue.source_highlights->push_back(span_of(std::u16string_view(check.view.source.folded).substr(at, 1), at));
    }
    for (const std::size_t at : in_target) {
      issue.target_highlights->push_back(span_of(std::u16string_view(check.view.target.folded).substr(at, 1), at));
    }
    if (in_source.size() > in_target.size()) {
      // The target's count and the tolerance together stand for the symbols already accounted for,
      // and the next one is marked. With 3, 1 and a tolerance of 1 this is index 2, the third
      // symbol. The choice goes by order, not by matching the symbols themselves.
      const std::size_t at = in_source[std::min(in_target.size() + tolerance, in_source.size() - 1)];
      highlight_source(issue, std::u16string_view(check.view.source.folded).substr(at, 1), at);
      no_target_highlight(issue);
    } else {
      // The first symbol beyond the source's count is marked: with 1 in the source and 2 in the
      // target, the one at index 1.
      const std::size_t at = in_target[std::min(in_source.size(), in_target.size() - 1)];
      highlight_target(issue, std::u16string_view(check.view.target.folded).substr(at, 1), at);
      no_source_highlight(issue);
    }
  }
}

void check_unpaired_brackets(SegmentCheck& check) {
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  std::u16string source_label;
  std::u16string target_label;
  const auto source_label_at = list_label_bracket(source, &source_label);
  const auto target_label_at = list_label_bracket(target, &target_label);
  std::optional<std::size_t> source_skip;
  std::optional<std::size_t> target_skip;
  // A label such as "1)" has no opening bracket and would count as unbalanced. It is excused when
  // both sides start with the same label; if one side lacks it or has another, its bracket is
  // checked like the rest.
  if (source_label_at && target_label_at && source_label == target_label) {
    source_skip = source_label_at;
    target_skip = target_label_at;
  }
  const auto in_target = unbalanced_brackets(target, target_skip, is_german(check.run.target_lang));
  if (in_target.empty()) return;
  const auto in_source = same_after_trimming(source, target)
                             ? std::vector<MarkPosition>()
                             : unbalanced_brackets(source, source_skip, is_german(check.run.source_lang));
  const auto counts_of = [](const std::vector<MarkPosition>& marks) {
    std::map<char16_t, std::size_t> counts;
    // Folding before counting makes ） in one text and ) in the other the same kind of failure.
    for (const MarkPosition& m : marks) ++counts[fold_bracket(m.mark)];
    return counts;
  };
  const auto target_counts = counts_of(in_target);
  const auto source_counts = counts_of(in_source);
  const auto count = [](const std::map<char16_t, std::size_t>& counts, char16_t folded) {
    const auto found = counts.find(folded);
    return found == counts.end() ? std::size_t{0} : found->second;
  };
  const Texts& texts = check.texts();
  for (const BracketPair& pair : bracket_pairs()) {
    for (const MarkPosition& mark : in_target) {
      const char16_t folded = fold_bracket(mark.mark);
      if (folded != pair.opening && folded != pair.closing) continue;
      // Failures are weighed per character, not per pair. One "(" left open in both texts is not
      // reported, whereas "(" left open in the source does not excuse a lone ")" in the target.
      if (count(target_counts, folded) <= count(source_counts, folded)) continue;
      const std::u16string shown = std::u16string(1, pair.opening) + u"..." + std::u16string(1, pair.closing);
      QAIssue& issue = check.add(RuleKey::unpaired_bracket, Severity::major,
                                 texts.format(TextKey::unpairedBracketMessage, {to_utf8(shown)}));
      issue.suggestion = std::string(texts.text(TextKey::unpairedBracketSuggestion));
      highlight_target(issue, std::u16string(1, mark.mark), mark.index);
      // One issue per pair is enough, since the message shows the whole pair; the highlight is the
      // first mark whose kind is in excess.
      break;
    }
  }
}

void filter_paragraph_pairs(RunContext& run, std::vector<QAIssue>& issues) {
  // Only quote and bracket findings are filtered; without one the paragraphs are not read.
  const bool any_to_filter = std::any_of(issues.begin(), issues.end(), [](const QAIssue& issue) {
    return issue.rule && (*issue.rule == RuleKey::chinese_unpaired_quote || *issue.rule == RuleKey::quote_error ||
                          *issue.rule == RuleKey::quote_extra_symbol || *issue.rule == RuleKey::unpaired_bracket);
  });
  if (!any_to_filter) return;
  // Paragraphs by (file, paragraph id), members in list order.
  std::map<std::pair<std::string, std::string>, std::vector<const document::Segment*>> paragraphs;
  std::unordered_map<std::string, const std::vector<const document::Segment*>*> paragraph_of;
  for (const document::Segment* segment : run.checked) {
    if (segment->paragraph_id.empty()) continue;
    // The file name is part of the key, so equal paragraph ids in two files stay apart. Segments
    // without an id were left out above, and their findings are never filtered.
    paragraphs[{segment->file_name, segment->paragraph_id}].push_back(segment);
  }
  for (const auto& [key, members] : paragraphs) {
    // The pointers lead to vectors inside the map, so the map must not be changed after this loop.
    // They also serve as cache keys further down.
    for (const document::Segment* segment : members) paragraph_of[segment->id] = &members;
  }
  struct Joined {
    bool quote_failure = false;
    bool brackets_unbalanced = false;
  };
  std::map<const std::vector<const document::Segment*>*, Joined> verdicts;
  const bool german_source = is_german(run.source_lang);
  const bool german_target = is_german(run.target_lang);
  const auto verdict = [&](const std::vector<const document::Segment*>* members) -> const Joined& {
    auto found = verdicts.find(members);
    // Each paragraph is joined and tested at most once, however many findings it has. References
    // into a std::map survive later insertions, so returning one is sound.
    if (found != verdicts.end()) return found->second;
    std::u16string sources;
    std::u16string targets;
    for (std::size_t k = 0; k < members->size(); ++k) {
      if (k > 0) {
        // The space keeps the end of one segment from touching the start of the next, where a
        // letter or digit before a quotation mark would change how quote_pairing reads it.
        sources += u' ';
        targets += u' ';
      }
      sources += to_utf16((*members)[k]->source);
      targets += to_utf16((*members)[k]->target);
    }
    Joined joined;
    joined.quote_failure = !quote_failures(targets).empty();
    // Brackets must balance in the joined source as well as the target, while quotes are judged by
    // the target alone.
    joined.brackets_unbalanced = !unbalanced_brackets(sources, std::nullopt, german_source).empty() ||
                                 !unbalanced_brackets(targets, std::nullopt, german_target).empty();
    return verdicts.emplace(members, joined).first->second;
  };
  // An unpaired Chinese quote stays only when the quote is still unpaired at its place in
  // the paragraph's joined text of its side.
  std::map<std::pair<const std::vector<const document::Segment*>*, bool>, std::vector<std::size_t>> chinese_unpaired;
  const auto chinese_quote_closed_nearby = [&](const QAIssue& issue,
                                               const std::vector<const document::Segment*>* members) {
    // A finding with a source highlight is looked up in the joined source, any other in the joined
    // target.
    const bool source_side = issue.source_highlight && !issue.source_highlight->empty();
    const auto index = source_side ? issue.source_highlight_index : issue.target_highlight_index;
    // Without an index the place cannot be found, so the finding stays.
    if (!index) return false;
    auto found = chinese_unpaired.find({members, source_side});
    if (found == chinese_unpaired.end()) {
      std::u16string joined;
      for (std::size_t k = 0; k < members->size(); ++k) {
        if (k > 0) joined += u' ';
        joined += to_utf16(source_side ? (*members)[k]->source : (*members)[k]->target);
      }
      found = chinese_unpaired.emplace(std::make_pair(members, source_side), chinese::unpaired_chinese_quotes(joined)).first;
    }
    std::size_t offset = 0;
    for (const document::Segment* segment : *members) {
      if (segment->id == issue.segment_id) break;
      // The added 1 stands for the joining space, so this sum must follow the way the text was
      // joined above. If the first segment has 10 units, index 3 in the second becomes 10 + 1 + 3
      // = 14.
      offset += to_utf16(source_side ? segment->source : segment->target).size() + 1;
    }
    const std::size_t at = offset + static_cast<std::size_t>(*index);
    // The search relies on the unpaired positions being in ascending order. Absence from the list
    // means that the paragraph pairs this quote.
    return !std::binary_search(found->second.begin(), found->second.end(), at);
  };
  // Returning true removes the issue. Findings without a rule or with another rule stay.
  std::erase_if(issues, [&](const QAIssue& issue) {
    if (!issue.rule) return false;
    if (*issue.rule == RuleKey::chinese_unpaired_quote) {
      const auto found = paragraph_of.find(issue.segment_id);
      // A paragraph of one segment adds no context, so its finding stays.
      if (found == paragraph_of.end() || found->second->size() < 2) return false;
      return chinese_quote_closed_nearby(issue, found->second);
    }
    const bool quote = *issue.rule == RuleKey::quote_error || *issue.rule == RuleKey::quote_extra_symbol;
    const bool bracket = *issue.rule == RuleKey::unpaired_bracket;
    if (!quote && !bracket) return false;
    if (!issue.target_highlight || issue.target_highlight->empty()) return false;
    const auto found = paragraph_of.find(issue.segment_id);
    if (found == paragraph_of.end() || found->second->size() < 2) return false;
    const Joined& joined = verdict(found->second);
    // The verdict covers the whole paragraph and not the single mark: one quote still unpaired
    // anywhere in the joined target keeps all its quote findings, and brackets work the same way.
    return quote ? !joined.quote_failure : !joined.brackets_unbalanced;
  });
}

}  // namespace sorvantide::local_qa::symbols
