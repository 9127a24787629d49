/*
 * Compares the numbers of a source and a target segment and reports those that are lost, added,
 * repeated a different number of times, swapped or written with the wrong decimal sign.
 * NumberFamily collects number tokens from both sides, settles spelled-out and patent numerals,
 * and then groups the tokens by value for the count checks. Months, ordinals and identifiers get a
 * chance to explain a difference before it is reported. The order and decimal checks use the same
 * token lists, so the steps of run depend on their sequence. Amounts with a percent or currency
 * sign are compared separately, by check_numeric_symbols.
 */
#include "local_qa/numbers/number_rules.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

#include "local_qa/numbers/alphanumeric_tokens.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/measurement_tokens.hpp"
#include "local_qa/numbers/month_words.hpp"
#include "local_qa/numbers/number_tokens.hpp"
#include "local_qa/numbers/ordinals.hpp"
#include "local_qa/numbers/patent_numerals.hpp"
#include "local_qa/numbers/spelled_numbers.hpp"
#include "local_qa/numbers/target_buckets.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

// The tokens of one side grouped by value, values in order of first appearance.
struct ValueGroups {
  std::vector<std::u16string> order;
  // The pointers refer to elements of the token vector given to the constructor, so that vector
  // must outlive the groups and must not grow, shrink or be reordered while they are in use.
  std::map<std::u16string, std::vector<const NumberToken*>> members;

  explicit ValueGroups(const NumberTokens& tokens) {
    for (const auto& t : tokens) {
      auto& list = members[t.normalized];
      // An empty list means operator[] has just created the entry, so the value is seen for the
      // first time and takes its place in order.
      if (list.empty()) order.push_back(t.normalized);
      list.push_back(&t);
    }
  }
  std::size_t count(const std::u16string& value) const {
    auto it = members.find(value);
    return it == members.end() ? 0 : it->second.size();
  }
  // An unknown value yields a shared empty list, so callers can loop over the result without
  // asking whether the side has the value at all.
  const std::vector<const NumberToken*>& of(const std::u16string& value) const {
    static const std::vector<const NumberToken*> none;
    auto it = members.find(value);
    return it == members.end() ? none : it->second;
  }
};

// Reads the digits at the start of the value: "12.5" gives 12, and a value that starts with
// another character gives nothing. Stopping after nine digits keeps the result at 999999999 or
// below, which fits an int.
std::optional<int> leading_integer(std::u16string_view value) {
  std::size_t i = 0;
  long long n = 0;
  while (i < value.size() && is_ascii_digit(value[i]) && i < 9) n = n * 10 + (value[i++] - u'0');
  if (i == 0) return std::nullopt;
  return static_cast<int>(n);
}

std::string u8(std::u16string_view text) { return to_utf8(text); }
std::string num(long long value) { return std::to_string(value); }

class NumberFamily {
 public:
  // Keeps a reference to the check and views of its two texts, so the check has to outlive this
  // object. Token offsets used below count from the start of these views.
  explicit NumberFamily(SegmentCheck& check)
      : check_(check),
        t_(check.texts()),
        source_(check.view.source.view),
        target_(check.view.target.view) {}

  void run() {
    // The list markers come from the scratch data of the check, so they must be in place before
    // run is called.
    source_tokens_ = tokens_outside_marker(source_, target_, check_.run.source_lang, check_.scratch.source_list_marker);
    target_tokens_ = tokens_outside_marker(target_, source_, check_.run.target_lang, check_.scratch.target_list_marker);
    cardinal_notation();
    add_half_counterparts(source_, source_tokens_, target_tokens_);
    add_half_counterparts(target_, target_tokens_, source_tokens_);
    if (check_.run.context.patent_domain()) patent_numerals();
    // The groups point into the token lists. Whatever adds or removes tokens, such as the merging
    // in patent_numerals, therefore has to come before this line.
    ValueGroups source_groups(source_tokens_);
    ValueGroups target_groups(target_tokens_);
    source_side(source_groups, target_groups);
    // Worked out once for the segment and handed to target_side, which is the direction in which a
    // split identifier shows up as a surplus number.
    auto explained = digits_explained_by_identifiers();
    target_side(source_groups, target_groups, explained);
    number_order(source_groups, target_groups);
    locale_format();
  }

 private:
  NumberTokens tokens_outside_marker(std::u16string_view text, std::u16string_view other, const std::string& language,
                                     const std::optional<TextSpan>& marker) {
    NumberTokens tokens = number_tokens(text, other, language);
    // A number that starts inside the list marker takes no part in any later comparison, so a
    // label such as "1." on one side alone does not count as a lost or added number.
    if (marker) {
      tokens.erase(std::remove_if(tokens.begin(), tokens.end(),
                                  [&](const NumberToken& t) { return marker->contains(t.index); }),
                   tokens.end());
    }
    return tokens;
  }

  // Words that have an equal word on the other side need no report. With "three" twice in the
  // source and "three" and "3" in the target, the first word pairs with the word, and the second
  // is left over to be tried against the digit.
  void cardinal_notation() {
    NumberTokens source_words = spelled_numbers(source_, check_.run.source_lang);
    NumberTokens target_words = spelled_numbers(target_, check_.run.target_lang);
    // Words of equal value on both sides pair off first.
    std::vector<bool> target_used(target_words.size(), false);
    NumberTokens source_left;
    for (const auto& word : source_words) {
      bool paired = false;
      for (std::size_t j = 0; j < target_words.size() && !paired; ++j) {
        // Setting paired also ends the inner loop, so one source word uses up one target word and
        // repeated words pair one to one.
        if (!target_used[j] && target_words[j].normalized == word.normalized) target_used[j] = paired = true;
      }
      if (!paired) source_left.push_back(word);
    }
    NumberTokens target_left;
    for (std::size_t j = 0; j < target_words.size(); ++j) {
      if (!target_used[j]) target_left.push_back(target_words[j]);
    }
    for (const auto& pair : pair_spelled_with_digits(source_left, source_tokens_, target_tokens_, source_, target_)) {
      report_cardinal(pair.word, pair.digit);
    }
    // The same search the other way round, for words of the target and digits of the source. The
    // arguments of the report are swapped so that the source token still comes first.
    for (const auto& pair : pair_spelled_with_digits(target_left, target_tokens_, source_tokens_, target_, source_)) {
      report_cardinal(pair.digit, pair.word);
    }
  }

  // Patent texts: primed numerals of the source ("Kolben10′" against "10′") count as numbers;
  // numerals glued to their word ("Kolben10") or to a function word ("10und") count as
  // numbers, and each glued one in a target whose language spaces its words is reported.
  void patent_numerals() {
    std::vector<JoinedNumeral> primed = primed_reference_numerals(source_, target_);
    NumberTokens primed_tokens;
    for (const auto& numeral : primed) primed_tokens.push_back({numeral.raw, numeral.normalized, numeral.index, false});
    // Merged before the function words are examined, because the test below looks in the source
    // tokens and should also find the primed numerals.
    merge_number_tokens(source_tokens_, primed_tokens);

    std::vector<JoinedNumeral> function_words;
    for (auto& numeral : glued_function_word_numerals(target_, check_.run.target_lang)) {
      // A numeral glued to a function word counts only if the source has the same value; otherwise
      // it is dropped and cannot turn up as an extra number.
      const bool in_source = std::any_of(source_tokens_.begin(), source_tokens_.end(),
                                         [&](const NumberToken& t) { return t.normalized == numeral.normalized; });
      if (in_source) function_words.push_back(std::move(numeral));
    }
    NumberTokens function_word_tokens;
    for (const auto& numeral : function_words) {
      function_word_tokens.push_back({numeral.raw, numeral.normalized, numeral.index, false});
    }
    merge_number_tokens(target_tokens_, function_word_tokens);

    // Runs after both merges, so it sees the token lists with primed and function-word numerals
    // included. It also gets the alphanumeric tokens of both sides, in which a glued numeral could
    // otherwise pass for part of an identifier.
    SeparatedNumerals separated =
        separate_joined_numerals(source_tokens_, target_tokens_, glued_reference_numerals(source_),
                                 glued_reference_numerals(target_), alphanumeric_tokens(source_),
                                 alphanumeric_tokens(target_));
    // Where words are not spaced, a glued numeral is normal writing. The numerals have been added
    // to the counts by now, and just the spacing findings are left out.
    if (!writes_spaces_between_words(check_.run.target_lang)) return;
    std::vector<JoinedNumeral> joined = std::move(separated.target);
    joined.insert(joined.end(), function_words.begin(), function_words.end());
    // Two lists were joined end to end; sorting by position makes the findings follow the target
    // text.
    std::stable_sort(joined.begin(), joined.end(),
                     [](const JoinedNumeral& a, const JoinedNumeral& b) { return a.joined_index < b.joined_index; });
    for (const auto& numeral : joined) {
      QAIssue& issue = check_.add(RuleKey::reference_spacing, Severity::minor,
                                  t_.format(TextKey::referenceSpacingMessage, {u8(numeral.joined), u8(numeral.spaced)}));
      issue.suggestion = std::string(t_.text(TextKey::referenceSpacingSuggestion));
      highlight_target(issue, numeral.joined, numeral.joined_index);
    }
  }

  // Expects the source token first, whichever side has the word: "three" against "3" and "3"
  // against "three" both come here. The severity is info because the value agrees and only the
  // notation differs.
  void report_cardinal(const NumberToken& source, const NumberToken& target) {
    QAIssue& issue = check_.add(RuleKey::cardinal_notation, Severity::info,
                                t_.format(TextKey::cardinalNotationMessage, {u8(source.raw), u8(target.raw)}));
    issue.suggestion = std::string(t_.text(TextKey::cardinalNotationSuggestion));
    highlight_source(issue, source.raw, source.index);
    highlight_target(issue, target.raw, target.index);
  }

  // Collects all places of the value on both sides, not just the reported one. For a lost number
  // the target list comes out empty. The key joins "number:" and the value, as in "number:5", so
  // it is the same for different spellings that normalise alike.
  void add_highlight_set(QAIssue& issue, const std::u16string& value, const ValueGroups& source,
                         const ValueGroups& target, bool with_key) {
    if (with_key) issue.frequency_highlight_key = "number:" + u8(value);
    std::vector<HighlightSpan> source_spans;
    for (const auto* t : source.of(value)) source_spans.push_back(span_of(t->raw, t->index));
    std::vector<HighlightSpan> target_spans;
    for (const auto* t : target.of(value)) target_spans.push_back(span_of(t->raw, t->index));
    issue.source_highlights = std::move(source_spans);
    issue.target_highlights = std::move(target_spans);
  }

  // The empty test is needed because all_of is true for an empty range. A single token without the
  // flag makes the answer false, and the value is then reported at full severity.
  static bool all_ambiguous(const std::vector<const NumberToken*>& tokens) {
    return !tokens.empty() &&
           std::all_of(tokens.begin(), tokens.end(), [](const NumberToken* t) { return t->ambiguous_ordinal_fraction; });
  }

  // raw plus 月 or 월 when the text writes that form.
  static std::u16string with_month_suffix(std::u16string_view text, const std::u16string& raw) {
    // For raw "3" in a text with "3月5日" this gives "3月", so that message and highlight show the
    // month as written. 月 is tried first, and without either form the bare number is returned.
    for (std::u16string_view suffix : {u"月", u"월"}) {
      if (text.find(raw + std::u16string(suffix)) != std::u16string_view::npos) return raw + std::u16string(suffix);
    }
    return raw;
  }

  void report_ordinal(const OrdinalComparison& result, int n) {
    // A comparison that brings no actual value falls back to n, the number that led to it.
    int actual = result.actual_value.value_or(n);
    QAIssue& issue = check_.add(RuleKey::ordinal_mismatch, Severity::critical,
                                t_.format(TextKey::ordinalMismatchMessage,
                                          {u8(result.source_word), num(result.expected_value), u8(result.target_word),
                                           num(actual)}));
    issue.suggestion = t_.format(TextKey::ordinalMismatchSuggestion, {num(result.expected_value)});
    highlight_source(issue, result.source_word, result.source_index);
    highlight_target(issue, result.target_word, result.target_index);
  }

  // Handles the values that occur less often in the target. A value that is absent altogether may
  // be written there as a month or an ordinal, so these are asked first. Either answer settles the
  // value: a match is silent, a mismatch gets its own finding, and neither is reported again as a
  // lost number.
  void source_side(const ValueGroups& source, const ValueGroups& target) {
    for (const auto& value : source.order) {
      std::size_t s = source.count(value);
      std::size_t t = target.count(value);
      // Equal counts need nothing, and a surplus in the target is the business of target_side, so
      // no value is reported from both directions.
      if (t >= s) continue;
      const auto& tokens = source.of(value);
      const NumberToken& first = *tokens.front();
      auto n = leading_integer(value);
      bool ambiguous = all_ambiguous(tokens);
      if (t == 0) {
        if (n) {
          if (auto month = match_source_number_to_target_month(source_, target_, *n)) {
            // With "3月" in the source and "April" in the target, 3 finds no equal month but the
            // source writes it as one, so the finding sets "3月" (3) against "April" (4).
            if (!month->matched) {
              std::u16string written = with_month_suffix(source_, first.raw);
              QAIssue& issue = check_.add(RuleKey::date_month_mismatch, Severity::critical,
                                          t_.format(TextKey::dateMonthMismatchMessage,
                                                    {u8(written), num(*n), u8(month->word.word), num(month->word.month)}));
              issue.suggestion = t_.format(TextKey::dateMonthMismatchSuggestion, {num(*n)});
              highlight_source(issue, written, first.index);
              highlight_target(issue, month->word.word, month->word.index);
            }
            continue;
          }
          if (auto ordinal = compare_source_ordinal(source_, target_, *n, first.raw)) {
            if (!ordinal->matched) report_ordinal(*ordinal, *n);
            continue;
          }
        }
        report_missing_or_count(RuleKey::number_missing, first, value, source, target, ambiguous, s, t, true);
        continue;
      }
      // If the source has a value three times and the target twice, t is 2 and tokens[2], the
      // third occurrence, is shown: the first one left over when occurrences are paired in list
      // order.
      const NumberToken& reported = t < tokens.size() ? *tokens[t] : first;
      report_missing_or_count(RuleKey::number_count, reported, value, source, target, ambiguous, s, t, true);
    }
  }

  // Shared end of both directions. The counts s and t reach only the count message. on_source
  // tells which side the token belongs to; its offset is valid in that text alone, so it decides
  // where the highlight goes.
  void report_missing_or_count(RuleKey rule, const NumberToken& token, const std::u16string& value,
                               const ValueGroups& source, const ValueGroups& target, bool ambiguous, std::size_t s,
                               std::size_t t, bool on_source) {
    std::string raw = u8(token.raw);
    QAIssue* issue = nullptr;
    // Takes precedence over the rule passed in: a value whose tokens all carry the ambiguity flag
    // gives an info finding, whether it is lost, extra or miscounted.
    if (ambiguous) {
      issue = &check_.add(RuleKey::number_ambiguity, Severity::info, t_.format(TextKey::numberAmbiguityMessage, {raw}));
      issue->suggestion = std::string(t_.text(TextKey::numberAmbiguitySuggestion));
    } else if (rule == RuleKey::number_missing) {
      issue = &check_.add(rule, Severity::critical, t_.format(TextKey::numberMessage, {raw}));
      issue->suggestion = t_.format(TextKey::numberSuggestion, {raw});
    } else if (rule == RuleKey::number_extra) {
      issue = &check_.add(rule, Severity::critical, t_.format(TextKey::numberExtraMessage, {raw}));
      issue->suggestion = t_.format(TextKey::numberExtraSuggestion, {raw});
    } else {
      issue = &check_.add(rule, Severity::critical, t_.format(TextKey::numberCountMessage, {raw, num(s), num(t)}));
      issue->suggestion = t_.format(TextKey::numberCountSuggestion, {raw, num(s)});
    }
    if (on_source) {
      highlight_source(*issue, token.raw, token.index);
      no_target_highlight(*issue);
    } else {
      no_source_highlight(*issue);
      highlight_target(*issue, token.raw, token.index);
    }
    // Comes last because it sets the highlight lists of both sides to all occurrences. Ambiguous
    // findings get no frequency key.
    add_highlight_set(*issue, value, source, target, !ambiguous);
  }

  // The source's identifiers; in a patent text the German markers ("S10" of "S10ist") stand
  // for their glued text, and primed reference numerals are numbers, not identifiers.
  std::vector<AlphanumericToken> source_identifiers() const {
    std::vector<AlphanumericToken> tokens = alphanumeric_tokens(source_);
    const auto& joined = check_.scratch.patent_source_joined;
    if (joined.empty()) return tokens;
    std::erase_if(tokens, [&](const AlphanumericToken& t) {
      // Half-open overlap test: a token at 4 to 7 does not touch a span that starts at 7, but does
      // touch one that starts at 6.
      return std::any_of(joined.begin(), joined.end(),
                         [&](const TextSpan& span) { return t.index < span.end && span.begin < t.end(); });
    });
    // Added after the removal, so a marker that overlaps a joined span is not itself dropped.
    for (const auto& marker : check_.scratch.german_markers) tokens.push_back({marker.raw, marker.normalized, marker.index});
    return tokens;
  }

  // Digit runs inside the alphanumeric tokens (ABC123) of each side; a target number split
  // out of a source identifier ("ABC 123") is explained by it.
  std::map<std::u16string, long long> digits_explained_by_identifiers() {
    auto count = [](const std::vector<AlphanumericToken>& tokens) {
      std::map<std::u16string, long long> runs;
      for (const auto& token : tokens) {
        const std::u16string_view raw = token.raw;
        for (std::size_t i = 0; i < raw.size();) {
          if (!is_ascii_digit(raw[i])) {
            ++i;
            continue;
          }
          std::size_t end = i;
          while (end < raw.size() && is_ascii_digit(raw[end])) ++end;
          // Each run is counted by itself and without leading zeros, so that it can be compared
          // with normalised values: "A012B7" counts once for 12 and once for 7.
          ++runs[strip_leading_zeros(raw.substr(i, end - i))];
          i = end;
        }
      }
      return runs;
    };
    auto source = count(source_identifiers());
    auto target = count(alphanumeric_tokens(target_));
    std::map<std::u16string, long long> explained;
    // Only identifiers that the target does not repeat can explain loose digits. "ABC123" against
    // "ABC 123" gives 1 - 0 = 1, and the extra 123 is accepted; if the target also keeps "ABC123",
    // 1 - 1 = 0 explains nothing. The floor of 0 covers a target with more such runs than the
    // source.
    for (const auto& [run, n] : source) explained[run] = std::max(0LL, n - target[run]);
    return explained;
  }

  // The counterpart of source_side for values that occur more often in the target. It first asks
  // the identifiers, then months and ordinals.
  void target_side(const ValueGroups& source, const ValueGroups& target,
                   const std::map<std::u16string, long long>& explained_runs) {
    for (const auto& value : target.order) {
      std::size_t t = target.count(value);
      std::size_t s = source.count(value);
      if (s >= t) continue;
      auto it = explained_runs.find(value);
      long long explained = it == explained_runs.end() ? 0 : it->second;
      const auto& tokens = target.of(value);
      const NumberToken& first = *tokens.front();
      auto n = leading_integer(value);
      bool ambiguous = all_ambiguous(tokens);
      if (s == 0) {
        // The identifiers have to cover all occurrences. With two in the target and one explained,
        // the value goes on to the month and ordinal tests.
        if (explained > 0 && static_cast<long long>(t) <= explained) continue;
        if (n) {
          if (auto month = match_target_number_to_source_month(source_, target_, *n)) {
            if (!month->matched) {
              std::u16string written = with_month_suffix(target_, first.raw);
              QAIssue& issue = check_.add(RuleKey::date_month_mismatch, Severity::critical,
                                          t_.format(TextKey::dateMonthMismatchMessage,
                                                    {u8(month->word.word), num(month->word.month), u8(written), num(*n)}));
              issue.suggestion = t_.format(TextKey::dateMonthMismatchSuggestion, {num(month->word.month)});
              highlight_source(issue, month->word.word, month->word.index);
              highlight_target(issue, written, first.index);
            }
            continue;
          }
          if (auto ordinal = compare_target_ordinal(source_, target_, *n, first.raw)) {
            if (!ordinal->matched) report_ordinal(*ordinal, *n);
            continue;
          }
        }
        report_missing_or_count(RuleKey::number_extra, first, value, source, target, ambiguous, s, t, false);
        continue;
      }
      // Part of the occurrences already has partners in the source, so just the surplus t - s
      // needs an explanation.
      if (explained > 0 && static_cast<long long>(t - s) <= explained) continue;
      // With one occurrence in the source and two in the target, s is 1 and tokens[1], the first
      // surplus one, is shown.
      const NumberToken& reported = s < tokens.size() ? *tokens[s] : first;
      // A match still explains the surplus here, but a mismatch is passed over: the value does
      // exist in the source, so the difference is reported as a count and not as a wrong month or
      // ordinal.
      if (n) {
        auto month = match_target_number_to_source_month(source_, target_, *n);
        if (month && month->matched) continue;
        auto ordinal = compare_target_ordinal(source_, target_, *n, reported.raw);
        if (ordinal && ordinal->matched) continue;
      }
      report_missing_or_count(RuleKey::number_count, reported, value, source, target, ambiguous, s, t, false);
    }
  }

  // Tells whether two source numbers belong to one range or list, where their order carries
  // meaning. The text between them may hold a connector such as "to" or "和", or be nothing but a
  // comma with blanks, as in "5, 10".
  bool has_order_connector(std::u16string_view between, std::size_t first_index) const {
    static const Regex connector(
        u"至|到|～|~|和|与|及|以及|或|或者|(?:^|\\s)[-–—](?:\\s|$)|[-–—](?=[0-9])|"
        u"\\b(?:to|through|and|or|bis|und|oder|sowie|zu|nach)\\b",
        Regex::icase);
    static const Regex only_comma(u"^[ \\t\\x{00A0}]*[,，、][ \\t\\x{00A0}]*$");
    if (contains(connector, between) || contains(only_comma, between)) return true;
    // Failing that, a range opener before the first number is enough, as in "from about 5". It is
    // looked for in the 15 code units before that number, with one unbroken word between the two.
    static const Regex from_word(u"(?:\\bfrom|\\bvon|从)\\s+\\S+\\s*$", Regex::icase);
    std::size_t begin = first_index > 15 ? first_index - 15 : 0;
    return contains(from_word, source_.substr(begin, first_index - begin));
  }

  // Looks from two code units before the token to two after its end, the token included, so "10′"
  // counts as primed, and so does a number that follows "'-". The offsets are applied to the
  // source text, so only source tokens may be passed.
  bool primed(const NumberToken& token) const {
    auto is_prime = [](char16_t c) { return c == u'\'' || c == u'’' || c == u'′'; };
    std::size_t begin = token.index > 2 ? token.index - 2 : 0;
    for (std::size_t i = begin; i < token.index; ++i) {
      if (is_prime(source_[i])) return true;
    }
    std::size_t end = std::min(source_.size(), token.end() + 2);
    for (std::size_t i = token.index; i < end; ++i) {
      if (is_prime(source_[i])) return true;
    }
    return false;
  }

  void number_order(const ValueGroups& source, const ValueGroups& target) {
    // Order is compared only between sides with the same values. At least two distinct values are
    // needed, and the loop below demands equal counts for each; a segment with lost or extra
    // numbers has its findings already.
    if (source_tokens_.size() < 2 || source.order.size() < 2 || source.order.size() != target.order.size()) return;
    for (const auto& value : source.order) {
      if (source.count(value) != target.count(value)) return;
    }
    // Each source value's place in the target, looked up once: the pair loop below compares
    // plain numbers, so a segment with thousands of values in the same order stays cheap.
    std::map<std::u16string_view, std::size_t> target_places;
    for (std::size_t k = 0; k < target.order.size(); ++k) target_places[target.order[k]] = k;
    // Source values 5, 10, 20 against target values 10, 5, 20 give the ranks 1, 0, 2. Rising ranks
    // throughout mean the same order on both sides; the step from 1 down to 0 shows a swap.
    std::vector<std::size_t> target_rank(source.order.size(), 0);
    for (std::size_t i = 0; i < source.order.size(); ++i) {
      const auto found = target_places.find(source.order[i]);
      if (found != target_places.end()) target_rank[i] = found->second;
    }
    // Values written in the same order in both: no pair is swapped.
    if (std::adjacent_find(target_rank.begin(), target_rank.end(),
                           [](std::size_t a, std::size_t b) { return a >= b; }) == target_rank.end()) {
      return;
    }
    // What the pair loop reads of each value, worked out once per value rather than once per
    // pair: its first token on each side and the few characters around its first source token.
    const std::size_t n = source.order.size();
    std::vector<const NumberToken*> first_source(n), first_target(n);
    std::vector<char> figure(n), operand(n), with_prime(n);
    // The early end of the inner loop relies on this. If the first tokens do not rise in position,
    // a later value may stand closer than the current one, and the loop has to go on.
    bool source_in_text_order = true;
    for (std::size_t k = 0; k < n; ++k) {
      first_source[k] = source.of(source.order[k]).front();
      first_target[k] = target.of(source.order[k]).front();
      figure[k] = in_figure_context(source_, first_source[k]->index);
      operand[k] = after_operator(source_, first_source[k]->index);
      with_prime[k] = primed(*first_source[k]);
      if (k > 0 && first_source[k]->index < first_source[k - 1]->index) source_in_text_order = false;
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        const NumberToken& si = *first_source[i];
        const NumberToken& sj = *first_source[j];
        // Every later value stands further away still, behind a separator too long to pair.
        if (source_in_text_order && si.end() <= sj.index &&
            trim(source_.substr(si.end(), sj.index - si.end())).size() > kLongestPairedSeparator) {
          break;
        }
        // A higher rank means the target keeps the order of this pair. For "5 to 10" against "10
        // bis 5" the ranks are 1 and 0, so the pair goes on to the tests below and ends as "5, 10"
        // against "10, 5".
        if (target_rank[j] > target_rank[i]) continue;
        const NumberToken& ti = *first_target[i];
        const NumberToken& tj = *first_target[j];
        // Both numbers must be in a figure context or both outside one. Numbers after an operator
        // and primed ones are left out altogether.
        if (figure[i] != figure[j]) continue;
        if (operand[i] || operand[j]) continue;
        if (with_prime[i] || with_prime[j]) continue;
        // The first number must end before the second starts in the source, and the other way
        // round in the target. Without this, the unsigned lengths in the two substr calls below
        // could wrap around.
        if (si.end() > sj.index || tj.end() > ti.index) continue;
        std::u16string_view source_between = source_.substr(si.end(), sj.index - si.end());
        std::u16string_view target_between = target_.substr(tj.end(), ti.index - tj.end());
        if (is_long_separator(source_between) || is_long_separator(target_between)) continue;
        if (!has_order_connector(source_between, si.index)) continue;
        // In patent texts a swap also has to pass patent_order_test, which gets the spans of both
        // numbers on both sides.
        if (check_.run.context.patent_domain() &&
            !patent_order_test(source_, target_, check_.run.source_lang, check_.run.target_lang,
                               {si.index, si.end()}, {sj.index, sj.end()}, {ti.index, ti.end()}, {tj.index, tj.end()})) {
          continue;
        }
        std::string first = u8(si.raw);
        std::string second = u8(sj.raw);
        QAIssue& issue =
            check_.add(RuleKey::number_order, Severity::major, t_.format(TextKey::numberOrderMessage, {first, second}));
        issue.suggestion = std::string(t_.text(TextKey::numberOrderSuggestion));
        // The text form shows the pair in the order of each side, and the span lists below follow
        // the same order.
        issue.source_highlight = first + ", " + second;
        issue.target_highlight = second + ", " + first;
        issue.source_highlights = std::vector<HighlightSpan>{span_of(si.raw, si.index), span_of(sj.raw, sj.index)};
        issue.target_highlights = std::vector<HighlightSpan>{span_of(sj.raw, tj.index), span_of(si.raw, ti.index)};
        return;  // one order finding per segment
      }
    }
  }

  // Exempts numbers in chemical names from the decimal check, since the comma in "1,2-" separates
  // positions. The tests go from the whole target to the token's neighbours and then to chemistry
  // words.
  bool locant_like(const NumberToken& token) {
    static const Regex locant_list(u"(?:^|[-~～—/(\\[（［【\\s])[0-9]+(?:,[0-9]+){1,64}['′]?-");
    // One such list anywhere in the target exempts all tokens of the segment, which is why the
    // answer can be kept and reused.
    if (!has_locant_list_) has_locant_list_ = contains(locant_list, target_);  // once per segment
    if (*has_locant_list_) return true;
    // The tests before the token look at its last few characters only.
    std::u16string_view before = text_before(target_, token.index, 4);
    std::u16string_view after = target_.substr(token.end());
    static const Regex prime_before(u"['′]-?$");
    static const Regex closing_before(u"[\\])］）}]$");
    static const Regex opening_after(u"^[\\[(［（{]");
    static const Regex locant_after(u"^['′]?-");
    static const Regex locant_start(u"(?:^|[-~～—/(\\[（［【\\s])$");
    // A prime or closing bracket directly before the number, or an opening bracket directly after
    // it, is enough by itself. The next test needs both sides: a boundary before and a hyphen
    // after, as in "-1,2-".
    if (contains(prime_before, before) || contains(closing_before, before) || contains(opening_after, after)) return true;
    if (contains(locant_start, before) && contains(locant_after, after)) return true;
    std::size_t first = target_.find(token.raw);
    static const Regex chemistry(u"二基|油酰基|烷|烯|醇|酸|酯|胺|基");
    if (!last_chemistry_word_) {  // where the last chemistry word starts, once per segment
      // Set to npos before the search, so a target without chemistry words is remembered as
      // searched and not scanned again for the next token.
      last_chemistry_word_ = std::u16string_view::npos;
      for (const auto& m : chemistry.find_all(target_)) last_chemistry_word_ = m.begin;
    }
    // True if a chemistry word starts at or after the first place where the number's text occurs
    // in the target. That place is found by text search, so it need not be the token's own.
    return first != std::u16string_view::npos && *last_chemistry_word_ != std::u16string_view::npos &&
           *last_chemistry_word_ >= first;
  }

  // Checks the decimal sign of the target's numbers against the target language. It does nothing
  // if the language settles on neither sign.
  void locale_format() {
    const std::string& language = check_.run.target_lang;
    bool decimal_comma = uses_decimal_comma(language);
    bool decimal_point = uses_decimal_point(language, target_);
    if (!decimal_comma && !decimal_point) return;
    static const Regex year_month(u"^(?:19|20|21)[0-9]{2}\\.(?:0?[1-9]|1[0-2])$");
    MeasurementTokens measurements = measurement_tokens(target_, source_);
    // Holds raw texts, so a number written the same way several times gives one finding, at its
    // first reported place.
    std::unordered_set<std::u16string> reported;
    std::string ui_code(ui_language_code(check_.run.language));
    for (const auto& token : target_tokens_) {
      if (reported.contains(token.raw)) continue;
      auto parts = split_decimal_number(token.raw);
      if (!parts || locant_like(token)) continue;
      auto counterpart = counterpart_by_rank(source_tokens_, target_tokens_, token);
      // Shared by both findings below: the source highlight goes to the counterpart if there is
      // one, and the target highlight always to the token.
      auto place = [&](QAIssue& issue) {
        if (counterpart) highlight_source(issue, counterpart->raw, counterpart->index);
        else no_source_highlight(issue);
        highlight_target(issue, token.raw, token.index);
      };
      bool in_measurement = std::any_of(measurements.begin(), measurements.end(), [&](const MeasurementToken& m) {
        return token.index >= m.index && token.index < m.end();
      });
      // "2020.05" may be a year and month, so in a decimal-comma language it gets an info finding
      // and no corrected form. "2020.13" has no such month and goes on to the decimal test, as
      // does a number that starts inside a measurement.
      if (decimal_comma && contains(year_month, token.raw) && !in_measurement) {
        place(check_.add(RuleKey::number_locale_year_month, Severity::info,
                         t_.format(TextKey::dateLikeNumberMessage, {u8(token.raw)})));
        reported.insert(token.raw);
        continue;
      }
      // Stays 0 if the sign already suits the language. In a decimal-comma language "3.5" gets a
      // comma here and is suggested as "3,5"; in a decimal-point language "3,5" goes the other
      // way.
      char16_t expected_sep = 0;
      if (decimal_point && parts->sep == u',') expected_sep = u'.';
      if (decimal_comma && parts->sep == u'.') expected_sep = u',';
      if (!expected_sep) continue;
      std::u16string expected = parts->int_part + std::u16string(1, expected_sep) + parts->frac_part;
      QAIssue& issue = check_.add(RuleKey::number_locale_decimal, Severity::major,
                                  t_.format(TextKey::numberFormatLocaleMessage,
                                            {u8(token.raw), u8(expected), language_display_name(language, target_, ui_code)}));
      issue.suggestion = t_.format(TextKey::numberFormatLocaleSuggestion, {u8(expected)});
      place(issue);
      reported.insert(token.raw);
    }
  }

  SegmentCheck& check_;
  const Texts& t_;
  std::u16string_view source_;
  std::u16string_view target_;
  NumberTokens source_tokens_;
  NumberTokens target_tokens_;
  // No value until locant_like first asks, then the answer for the whole target.
  std::optional<bool> has_locant_list_;
  // No value means not searched yet, npos means searched without a hit.
  std::optional<std::size_t> last_chemistry_word_;
};

}  // namespace

// A new object for each call, so the answers kept by locant_like do not carry over to another
// segment.
void check_numbers(SegmentCheck& check) { NumberFamily(check).run(); }

// Gives each amount two comparison keys. "1,5 ％" becomes the notation "1.5％", without blanks and
// with a point for the comma, and then the normalized form "1.5%" with a half-width sign. Raw text
// and index stay as written, for the highlights.
std::vector<UnitSignToken> unit_sign_tokens(std::u16string_view text) {
  // Starts only where a number starts, and never backtracks into it: a long run of digit
  // groups is read once.
  // A number that ends a word of Latin letters, digits or "_" ("X11 $DISPLAY", "ARG1 %")
  // is no amount, nor is the position of a placeholder ("%2$s").
  static const Regex token(u"(?<![\\p{Latin}0-9_])(?<![0-9][.,])[0-9]++(?:[.,][0-9]++){0,64}+\\s*+[%％$＄€£¥￥]");
  std::vector<UnitSignToken> tokens;
  for (const auto& m : token.find_all(text)) {
    // Drops the "2$" of "%2$s". The lookbehind does not catch it, because a percent sign may stand
    // before a real amount.
    if (m.begin > 0 && text[m.begin - 1] == u'%' && text[m.end - 1] == u'$') continue;
    UnitSignToken t;
    t.raw = std::u16string(group_text(m, text));
    t.index = m.begin;
    for (char16_t c : t.raw) {
      if (is_white_space(c)) continue;
      t.notation.push_back(c == u',' ? u'.' : c);
    }
    t.normalized = t.notation;
    for (auto& c : t.normalized) {
      if (c == u'％') c = u'%';
      else if (c == u'＄') c = u'$';
      else if (c == u'￥') c = u'¥';
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// Pairs amounts one to one in two passes over the folded texts, first by notation and then by
// normalized form. What matches only in the second pass differs in sign width; what matches in
// neither is reported as lost. Target amounts left without a partner give no finding here.
void check_numeric_symbols(SegmentCheck& check) {
  auto source = unit_sign_tokens(check.view.source.folded);
  auto target = unit_sign_tokens(check.view.target.folded);
  TargetBuckets same_notation;
  TargetBuckets same_normalized;
  for (std::size_t j = 0; j < target.size(); ++j) {
    same_notation.add(target[j].notation, j);
    same_normalized.add(target[j].normalized, j);
  }
  // Shared by both lookups, so a target amount taken by its exact notation is not offered again
  // for the looser comparison.
  std::vector<bool> used(target.size(), false);
  std::vector<bool> source_done(source.size(), false);
  // Has to finish for all source amounts before the looser pass starts. With "5%" and "5％" in the
  // source and the reverse order in the target, a single loose pass would pair "5%" with "5％" and
  // report a width difference that does not exist.
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (const auto j = same_notation.first_unused(source[i].notation, used)) used[*j] = source_done[i] = true;
  }
  const Texts& t = check.texts();
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source_done[i]) continue;
    if (const auto j = same_normalized.first_unused(source[i].normalized, used)) {
      used[*j] = true;
      QAIssue& issue = check.add(RuleKey::numeric_symbol_width, Severity::minor,
                                 t.format(TextKey::numberWidthTexts_message, {to_utf8(source[i].raw), to_utf8(target[*j].raw)}));
      highlight_source(issue, source[i].raw, source[i].index);
      highlight_target(issue, target[*j].raw, target[*j].index);
      continue;
    }
    std::string message = t.missing_token(TextKey::numericSymbol, to_utf8(source[i].raw));
    // The message contains just the amount's text, so the same amount lost twice is reported once.
    if (check.already_reported(RuleKey::numeric_symbol_missing, Severity::major, message)) continue;
    QAIssue& issue = check.add(RuleKey::numeric_symbol_missing, Severity::major, std::move(message));
    highlight_source(issue, source[i].raw, source[i].index);
  }
}

}  // namespace sorvantide::local_qa::numbers
