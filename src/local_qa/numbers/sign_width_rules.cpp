#include "local_qa/numbers/sign_width_rules.hpp"

#include <algorithm>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/measurement_tokens.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

struct DigitRun {
  std::u16string raw;
  std::u16string key;
  std::size_t index;
  bool full_width;
};

std::vector<DigitRun> digit_runs(std::u16string_view text) {
  static const Regex run(u"[0-9０-９]+(?:[.,][0-9０-９]+)*");
  std::vector<DigitRun> runs;
  for (const auto& m : run.find_all(text)) {
    std::u16string raw(group_text(m, text));
    std::u16string key = fold_full_width_digits(raw);
    auto comma = key.find(u',');
    if (comma != std::u16string::npos) key[comma] = u'.';
    bool full = std::any_of(raw.begin(), raw.end(), [](char16_t c) { return is_fullwidth_digit(c); });
    runs.push_back({std::move(raw), std::move(key), m.begin, full});
  }
  return runs;
}

}  // namespace

void check_character_width_numbers(SegmentCheck& check) {
  auto source = digit_runs(check.view.source.written);
  auto target = digit_runs(check.view.target.written);
  std::vector<bool> source_used(source.size(), false);
  std::vector<bool> target_used(target.size(), false);
  for (std::size_t i = 0; i < source.size(); ++i) {
    for (std::size_t j = 0; j < target.size(); ++j) {
      if (!target_used[j] && source[i].raw == target[j].raw) {
        source_used[i] = target_used[j] = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source_used[i]) continue;
    for (std::size_t j = 0; j < target.size(); ++j) {
      if (target_used[j] || source[i].key != target[j].key) continue;
      target_used[j] = true;
      if (source[i].full_width || target[j].full_width) {
        const auto& t = check.texts();
        QAIssue& issue = check.add(RuleKey::character_width_number, Severity::minor,
                                   t.format(TextKey::numberWidthTexts_message,
                                            {to_utf8(source[i].raw), to_utf8(target[j].raw)}));
        highlight_source(issue, source[i].raw, source[i].index);
        highlight_target(issue, target[j].raw, target[j].index);
      }
      break;
    }
  }
}

namespace {

struct SignedNumber {
  std::u16string key;
  std::u16string sign;  // "-", "", "±" or "∓"
  std::u16string raw;   // from the sign (when it is one) to the end of the number
  std::u16string unit;  // normalised unit of a measurement starting at the number
  std::size_t index;
};

bool inside(const std::vector<TextSpan>& spans, std::size_t begin, std::size_t end) {
  return std::any_of(spans.begin(), spans.end(), [&](const TextSpan& s) { return begin < s.end && s.begin < end; });
}

// Chinese names of the elements 1 (hydrogen) to 103 (lawrencium).
bool is_chinese_element(char32_t c) {
  static const std::u16string_view elements =
      u"氢氦锂铍硼碳氮氧氟氖钠镁铝硅磷硫氯氩钾钙钪钛钒铬锰铁钴镍铜锌镓锗砷硒溴氪铷锶钇锆铌钼锝钌铑钯银镉铟锡锑碲碘氙"
      u"铯钡镧铈镨钕钷钐铕钆铽镝钬铒铥镱镥铪钽钨铼锇铱铂金汞铊铅铋钋砹氡钫镭锕钍镤铀镎钚镅锔锫锎锿镄钔锘铹";
  return c <= 0xFFFF && elements.find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}

// Whether the sign before a number is a hyphen of a word, a range or a chemical name.
bool sign_is_hyphen(std::u16string_view text, char16_t sign, std::size_t sign_at, std::size_t number_at,
                    std::size_t number_end, bool digits_only, bool measured) {
  std::u16string_view before = text.substr(0, sign_at);
  std::u16string_view after = text.substr(number_end);
  if (sign == u'-') {
    static const Regex range_or_word(u"(?:[0-9)][ \\t\\x{00A0}]*|\\p{Latin}|[0-9][%％‰])$");
    if (contains(range_or_word, before)) return true;
  }
  char32_t last = code_point_before(before, before.size());
  if (is_han(last)) {
    static const Regex chemical_tail(u"^(?:['′’]?[-–](?:\\p{L}|[(\\[（［])|['′’](?:[-–]|\\p{L})|[羟羰氨氧氟])");
    if (contains(chemical_tail, after)) return true;
  }
  static const Regex chemical_head(u"(?:[基烷烯炔式酯胺酸环醇碳氧甾啶咯唑]|[一二三四五六七八九]?十[一二三四五六七八九]?)$");
  static const Regex locant_tail(u"^(?:['′’]?,(?:[0-9]|[lL])|[-–][0-9])");
  if (contains(chemical_head, before) && contains(locant_tail, after)) return true;
  static const Regex decimal_follows(u"^[.,][0-9]");
  if (digits_only && !measured && is_chinese_element(last) && !contains(decimal_follows, after)) return true;
  (void)number_at;
  return false;
}

std::vector<SignedNumber> signed_numbers(std::u16string_view text, const std::vector<TextSpan>& protected_spans,
                                         const MeasurementTokens& measurements) {
  static const Regex number(u"(?<![A-Za-z0-9])[0-9]+(?:[.,][0-9]+)?(?![.,][0-9])");
  std::vector<SignedNumber> found;
  for (const auto& m : number.find_all(text)) {
    if (inside(protected_spans, m.begin, m.end)) continue;
    auto measurement = std::find_if(measurements.begin(), measurements.end(),
                                    [&](const MeasurementToken& t) { return t.number_index == m.begin; });
    bool measured = measurement != measurements.end();
    if (m.end < text.size() && is_ascii_alnum(text[m.end]) && !measured) continue;
    std::u16string_view digits = group_text(m, text);
    SignedNumber token;
    token.key = std::u16string(digits);
    std::replace(token.key.begin(), token.key.end(), u',', u'.');
    token.index = m.begin;
    token.raw = std::u16string(digits);
    if (measured) token.unit = measurement->normalized_unit;
    std::size_t s = m.begin;
    while (s > 0 && is_blank(text[s - 1])) --s;
    if (s > 0) {
      char16_t c = text[s - 1];
      if (c == u'+' || c == u'-' || c == u'−' || c == u'±' || c == u'∓') {
        bool digits_only = digits.find_first_of(u".,") == std::u16string_view::npos;
        if (!sign_is_hyphen(text, c, s - 1, m.begin, m.end, digits_only, measured)) {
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

void check_numeric_signs(SegmentCheck& check) {
  const auto& source_text = check.view.source.view;
  const auto& target_text = check.view.target.view;
  auto source = signed_numbers(source_text, check.scratch.protected_source,
                               measurement_tokens(source_text, std::u16string_view(target_text)));
  auto target = signed_numbers(target_text, check.scratch.protected_target,
                               measurement_tokens(target_text, std::u16string_view(source_text)));
  auto count = [](const std::vector<SignedNumber>& list, const std::u16string& key) {
    return std::count_if(list.begin(), list.end(), [&](const SignedNumber& n) { return n.key == key; });
  };
  auto compatible = [&](const SignedNumber& a, const SignedNumber& b) {
    if (a.key != b.key) return false;
    return a.unit == b.unit || (count(source, a.key) == 1 && count(target, b.key) == 1);
  };
  std::vector<bool> source_used(source.size(), false);
  std::vector<bool> target_used(target.size(), false);
  for (std::size_t i = 0; i < source.size(); ++i) {
    for (std::size_t j = 0; j < target.size(); ++j) {
      if (!target_used[j] && source[i].sign == target[j].sign && compatible(source[i], target[j])) {
        source_used[i] = target_used[j] = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source_used[i]) continue;
    for (std::size_t j = 0; j < target.size(); ++j) {
      if (target_used[j] || !compatible(source[i], target[j])) continue;
      target_used[j] = true;
      QAIssue& issue = check.add(RuleKey::numeric_sign, Severity::critical,
                                 check.texts().format(TextKey::numericSignTexts_message,
                                                      {to_utf8(source[i].raw), to_utf8(target[j].raw)}));
      highlight_source(issue, source[i].raw, source[i].index);
      highlight_target(issue, target[j].raw, target[j].index);
      break;
    }
  }
}

}  // namespace sorvantide::local_qa::numbers
