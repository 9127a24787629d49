/*
 * Compares the numbers of source and target by how they are written, once by digit width and once
 * by sign. Both checks take the same path: cut each text into number records, sort the target
 * numbers into named buckets, pair the exact matches, then pair what is left by a looser name and
 * report those pairs. The two `used` vectors carry the state from one pass to the next, so a
 * number joins one pair at most. Numbers without a partner are passed over. The sign check also
 * reads the protected spans in check.scratch, so these have to be filled before it runs.
 */
#include "local_qa/numbers/sign_width_rules.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/measurement_tokens.hpp"
#include "local_qa/numbers/target_buckets.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

// A number as written, with the folded `key` that makes "１,５" and "1.5" equal. `raw` and `index`
// place the highlight.
struct DigitRun {
  std::u16string raw;
  std::u16string key;
  std::size_t index;
  bool full_width;
};

std::vector<DigitRun> digit_runs(std::u16string_view text) {
  static const Regex run(u"[0-9０-９]+(?:[.,][0-9０-９]+){0,64}");
  std::vector<DigitRun> runs;
  for (const auto& m : run.find_all(text)) {
    std::u16string raw(group_text(m, text));
    std::u16string key = fold_full_width_digits(raw);
    auto comma = key.find(u',');
    // Just the first comma becomes a dot, so "1,234,567" turns into "1.234,567". Both sides go
    // through the same folding, so equal numbers still get equal keys.
    if (comma != std::u16string::npos) key[comma] = u'.';
    // Has to be worked out before `raw` is moved into the record.
    bool full = std::any_of(raw.begin(), raw.end(), [](char16_t c) { return is_fullwidth_digit(c); });
    runs.push_back({std::move(raw), std::move(key), m.begin, full});
  }
  return runs;
}

}  // namespace

// Pairs by raw text, then by key. With source "５ 5" and target "5 5", the first pass joins the
// source's "5" to the first target, and the second pass joins "５" to the other one and reports it
// as minor.
void check_character_width_numbers(SegmentCheck& check) {
  // A finding needs a full-width digit on one side.
  const auto full_width = [](const std::u16string& text) { return std::any_of(text.begin(), text.end(), is_fullwidth_digit); };
  if (!full_width(check.view.source.written) && !full_width(check.view.target.written)) return;
  auto source = digit_runs(check.view.source.written);
  auto target = digit_runs(check.view.target.written);
  TargetBuckets same_raw;
  TargetBuckets same_key;
  for (std::size_t j = 0; j < target.size(); ++j) {
    same_raw.add(target[j].raw, j);
    same_key.add(target[j].key, j);
  }
  std::vector<bool> source_used(source.size(), false);
  std::vector<bool> target_used(target.size(), false);
  // Identical spellings go first; otherwise a full-width number could take the ASCII partner that
  // a later source number matches exactly.
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (const auto j = same_raw.first_unused(source[i].raw, target_used)) source_used[i] = target_used[*j] = true;
  }
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source_used[i]) continue;
    const auto found = same_key.first_unused(source[i].key, target_used);
    if (!found) continue;
    const std::size_t j = *found;
    target_used[j] = true;
    // With ASCII digits on both sides the pair differs just in a separator, as "1,5" and "1.5" do.
    // It is not reported, yet the target stays used, so no later number can claim it.
    if (!source[i].full_width && !target[j].full_width) continue;
    const auto& t = check.texts();
    QAIssue& issue = check.add(RuleKey::character_width_number, Severity::minor,
                               t.format(TextKey::numberWidthTexts_message,
                                        {to_utf8(source[i].raw), to_utf8(target[j].raw)}));
    highlight_source(issue, source[i].raw, source[i].index);
    highlight_target(issue, target[j].raw, target[j].index);
  }
}

namespace {

// A number with its sign split off. Once a sign is accepted, `raw` and `index` reach back to it so
// that the highlight covers it, while `key` stays unsigned.
struct SignedNumber {
  std::u16string key;
  std::u16string sign;  // "-", "", "±" or "∓"
  std::u16string raw;   // from the sign (when it is one) to the end of the number
  std::u16string unit;  // normalised unit of a measurement starting at the number
  std::size_t index;
};

// Half-open overlap: a number at [5, 7) is outside a span [3, 5).
bool inside(const std::vector<TextSpan>& spans, std::size_t begin, std::size_t end) {
  return std::any_of(spans.begin(), spans.end(), [&](const TextSpan& s) { return begin < s.end && s.begin < end; });
}

// Chinese names of the elements 1 (hydrogen) to 103 (lawrencium).
bool is_chinese_element(char32_t c) {
  static const std::u16string_view elements =
      u"氢氦锂铍硼碳氮氧氟氖钠镁铝硅磷硫氯氩钾钙钪钛钒铬锰铁钴镍铜锌镓锗砷硒溴氪铷锶钇锆铌钼锝钌铑钯银镉铟锡锑碲碘氙"
      u"铯钡镧铈镨钕钷钐铕钆铽镝钬铒铥镱镥铪钽钨铼锇铱铂金汞铊铅铋钋砹氡钫镭锕钍镤铀镎钚镅锔锫锎锿镄钔锘铹";
  // The range test comes before the cast, which would cut a code point above U+FFFF down to 16
  // bits and could then hit an unrelated name.
  return c <= 0xFFFF && elements.find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}

// Whether the sign before a number is a hyphen of a word, a range or a chemical name. Reads
// only a few characters around the number (and the blanks before the sign), so a long
// segment costs linear time.
bool sign_is_hyphen(std::u16string_view text, char16_t sign, std::size_t sign_at, std::size_t number_end,
                    bool digits_only, bool measured) {
  std::u16string_view after = text.substr(number_end);
  if (sign == u'-' && sign_at > 0) {
    // After a digit or ")" (blanks between), a Latin letter, or a digit with "%" or "‰".
    std::size_t last = sign_at;
    while (last > 0 && (text[last - 1] == u' ' || text[last - 1] == u'\t' || text[last - 1] == 0x00A0)) --last;
    // In "5 - 3" the blanks are skipped and the 5 is found, so 3 carries no sign. The letter and
    // percent tests below look right next to the hyphen: "A-3" has a hyphen, "A -3" may still have
    // a minus.
    if (last > 0 && (is_ascii_digit(text[last - 1]) || text[last - 1] == u')')) return true;
    if (is_latin_letter(code_point_before(text, sign_at))) return true;
    const char16_t before_sign = text[sign_at - 1];
    if ((before_sign == u'%' || before_sign == u'％' || before_sign == u'‰') && sign_at > 1 &&
        is_ascii_digit(text[sign_at - 2])) {
      return true;
    }
  }
  // From here on the tests apply to every sign character the caller accepts, not just to "-".
  std::u16string_view before = text_before(text, sign_at, 4);
  char32_t last = code_point_before(before, before.size());
  if (is_han(last)) {
    static const Regex chemical_tail(u"^(?:['′’]?[-–](?:\\p{L}|[(\\[（［])|['′’](?:[-–]|\\p{L})|[羟羰氨氧氟])");
    if (contains(chemical_tail, after)) return true;
  }
  static const Regex chemical_head(u"(?:[基烷烯炔式酯胺酸环醇碳氧甾啶咯唑]|[一二三四五六七八九]?十[一二三四五六七八九]?)$");
  static const Regex locant_tail(u"^(?:['′’]?,(?:[0-9]|[lL])|[-–][0-9])");
  // Head and tail are both needed: in "基-1-3" the text before the sign ends in 基 and "-3" follows
  // the 1, so the sign belongs to the name.
  if (contains(chemical_head, before) && contains(locant_tail, after)) return true;
  const bool decimal_follows = after.size() >= 2 && (after[0] == u'.' || after[0] == u',') && is_ascii_digit(after[1]);
  // "碳-14" names an isotope, so 14 gets no sign. A decimal as in "碳-1.5", or a number that starts
  // a measurement, is not caught here.
  if (digits_only && !measured && is_chinese_element(last) && !decimal_follows) return true;
  return false;
}

std::vector<SignedNumber> signed_numbers(std::u16string_view text, const std::vector<TextSpan>& protected_spans,
                                         const MeasurementTokens& measurements) {
  static const Regex number(u"(?<![A-Za-z0-9])[0-9]+(?:[.,][0-9]+)?(?![.,][0-9])");
  std::unordered_map<std::size_t, const MeasurementToken*> measurement_at;
  // When two measurements share a number position, emplace keeps the first. The pointers lead into
  // `measurements`, which outlives this map.
  for (const auto& t : measurements) measurement_at.emplace(t.number_index, &t);
  std::vector<SignedNumber> found;
  for (const auto& m : number.find_all(text)) {
    if (inside(protected_spans, m.begin, m.end)) continue;
    const auto measurement = measurement_at.find(m.begin);
    bool measured = measurement != measurement_at.end();
    // Backtracking can end a match inside a longer number: "12,345,678" first yields "12,34", and
    // the 5 behind it drops that piece. Letters glued to the digits drop a number too, unless a
    // measurement starts there, as in "5kg".
    if (m.end < text.size() && is_ascii_alnum(text[m.end]) && !measured) continue;
    std::u16string_view digits = group_text(m, text);
    SignedNumber token;
    token.key = std::u16string(digits);
    std::replace(token.key.begin(), token.key.end(), u',', u'.');
    token.index = m.begin;
    token.raw = std::u16string(digits);
    if (measured) token.unit = measurement->second->normalized_unit;
    std::size_t s = m.begin;
    while (s > 0 && is_blank(text[s - 1])) --s;
    if (s > 0) {
      char16_t c = text[s - 1];
      if (c == u'+' || c == u'-' || c == u'−' || c == u'±' || c == u'∓') {
        bool digits_only = digits.find_first_of(u".,") == std::u16string_view::npos;
        if (!sign_is_hyphen(text, c, s - 1, m.end, digits_only, measured)) {
          // "−" folds into "-" and "+" into no sign, so "+5" agrees with "5". "±" and "∓" stay as
          // they are and differ from each other.
          token.sign = (c == u'-' || c == u'−') ? u"-" : (c == u'+' ? u"" : std::u16string(1, c));
          token.raw = std::u16string(text.substr(s - 1, m.end - (s - 1)));
          token.index = s - 1;
        }
      }
    }
    found.push_back(std::move(token));
  }
  return found;
}

}  // namespace

// With source "-5 mm, 5 mm" and target "5 mm, 5 mm", the unsigned 5 takes the first target; then
// -5 meets the second and is reported as critical.
void check_numeric_signs(SegmentCheck& check) {
  const auto& source_text = check.view.source.view;
  const auto& target_text = check.view.target.view;
  auto source = signed_numbers(source_text, check.scratch.protected_source,
                               measurement_tokens(source_text, std::u16string_view(target_text)));
  auto target = signed_numbers(target_text, check.scratch.protected_target,
                               measurement_tokens(target_text, std::u16string_view(source_text)));
  // Two numbers are compatible when their keys are equal and so are their units, or when
  // the key occurs once on each side. A bucket name says which numbers are compatible.
  std::unordered_map<std::u16string, std::size_t> source_count;
  std::unordered_map<std::u16string, std::size_t> target_count;
  for (const auto& n : source) ++source_count[n.key];
  for (const auto& n : target) ++target_count[n.key];
  const auto bucket = [&](const SignedNumber& n, bool with_sign) {
    // Both counts must be complete before the first call. A key missing on one side counts as 0
    // there, so it is not lone and its unit joins the name. A lone key leaves the unit out, so its
    // sign is compared even where the units differ.
    const bool lone = source_count[n.key] == 1 && target_count[n.key] == 1;
    std::u16string name = n.key;
    // The NUL characters keep key, unit and sign apart, so different parts cannot run together
    // into the same name.
    name += u'\0';
    if (!lone) name += n.unit;
    name += u'\0';
    if (with_sign) name += n.sign;
    return name;
  };
  TargetBuckets same_sign;
  TargetBuckets any_sign;
  for (std::size_t j = 0; j < target.size(); ++j) {
    same_sign.add(bucket(target[j], true), j);
    any_sign.add(bucket(target[j], false), j);
  }
  std::vector<bool> source_used(source.size(), false);
  std::vector<bool> target_used(target.size(), false);
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (const auto j = same_sign.first_unused(bucket(source[i], true), target_used)) {
      source_used[i] = target_used[*j] = true;
    }
  }
  // A pair found here has different signs: with equal signs both numbers would share a bucket in
  // same_sign, and the pass above would have joined them.
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source_used[i]) continue;
    const auto j = any_sign.first_unused(bucket(source[i], false), target_used);
    if (!j) continue;
    target_used[*j] = true;
    QAIssue& issue = check.add(RuleKey::numeric_sign, Severity::critical,
                               check.texts().format(TextKey::numericSignTexts_message,
                                                    {to_utf8(source[i].raw), to_utf8(target[*j].raw)}));
    highlight_source(issue, source[i].raw, source[i].index);
    highlight_target(issue, target[*j].raw, target[*j].index);
  }
}

}  // namespace sorvantide::local_qa::numbers
