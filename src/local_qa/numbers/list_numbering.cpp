/*
 * Compares the list marker that opens the source with the one that opens the target, then the
 * bracket style of numbered steps. `marker_at` parses one marker and reduces it to a kind and a
 * normal value, so "③", "3." and "三、" agree. Markers i, v and x can be letters or Roman numerals,
 * and `resolve` settles them from the other side and the neighbouring segments before the
 * comparison. `check_list_numbering_step` is the entry point.
 */
#include "local_qa/numbers/list_numbering.hpp"

#include <algorithm>
#include <vector>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/month_words.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::numbers {
namespace {
// Nine digits at most fit an `int`, so `std::stoi` cannot overflow on the result. A longer number
// is cut, which suits a test against a small limit but not a comparison of values.
std::string utf8_digits(std::u16string_view digits) {
  std::string out;
  for (char16_t c : digits.substr(0, 9)) out.push_back(static_cast<char>(c));
  return out;
}

// Takes lower case only and returns 0 for anything that is not a well-formed numeral: "iiii" and
// "ic" fail the pattern.
int roman_numeral_value(std::u16string_view lower) {
  static const Regex valid(u"^m{0,3}(?:cm|cd|d?c{0,3})(?:xc|xl|l?x{0,3})(?:ix|iv|v?i{0,3})$");
  if (lower.empty() || !contains(valid, lower)) return 0;
  int total = 0;
  int previous = 0;
  for (auto it = lower.rbegin(); it != lower.rend(); ++it) {
    int v = 0;
    switch (*it) {
      case u'i': v = 1; break;
      case u'v': v = 5; break;
      case u'x': v = 10; break;
      case u'l': v = 50; break;
      case u'c': v = 100; break;
      case u'd': v = 500; break;
      case u'm': v = 1000; break;
      default: return 0;
    }
    // Read from the right, a digit smaller than the largest seen so far is subtracted: "xiv" gives
    // 5, then 5 - 1 = 4, then 4 + 10 = 14.
    total += v < previous ? -v : v;
    previous = std::max(previous, v);
  }
  return total;
}

// Chinese numeral body: 一..九, 十, and 一..九 before or after 十.
int chinese_marker_value(std::u16string_view body) { return chinese_numeral_value(body); }

// Reads a marker that starts exactly at `at`, which must not lie past the end of the text. The
// offsets returned count from the start of `text`, not from `at`.
std::optional<ListMarker> marker_at(std::u16string_view text, std::size_t at) {
  std::u16string_view rest = text.substr(at);
  if (!rest.empty() && rest[0] >= u'①' && rest[0] <= u'⑳') {
    // The circled numbers are consecutive characters, so ③ is 2 after ① and gives 3. They need no
    // closing mark.
    int value = rest[0] - u'①' + 1;
    return ListMarker{std::u16string(rest.substr(0, 1)), at, at + 1, ListMarker::Kind::number, decimal(value), {}, false};
  }
  // Either a bracketed body (group 1) or a body with a closing mark (groups 2 and 3). The
  // look-ahead wants a blank, a Chinese character or the end, so "3.5" and "e.g." are no markers.
  static const Regex shape(
      u"^(?:[(（]([A-Za-z]+|[0-9]+|[一二三四五六七八九十]+)[)）]|([A-Za-z]+|[0-9]+|[一二三四五六七八九十]+)[ \\t]*([.．)）、､]))"
      u"(?=\\s|\\p{Han}|$)");
  auto m = shape.search(rest);
  if (!m) return std::nullopt;
  std::u16string_view body = has_group(*m, 1) ? group_text(*m, rest, 1) : group_text(*m, rest, 2);
  bool digits = is_ascii_digit(body[0]);
  if (digits && has_group(*m, 3)) {
    std::u16string_view dot = group_text(*m, rest, 3);
    // A number up to 31 with a dot may be the day of a date, as in "5. XII. 2020" or before a
    // month word, and is then no marker.
    if ((dot == u"." || dot == u"．") && std::stoi(utf8_digits(body)) <= 31) {
      std::u16string_view after = rest.substr(m->end);
      std::size_t word_at = 0;
      while (word_at < after.size() && is_white_space(after[word_at])) ++word_at;
      auto months = find_month_words(after);
      bool month_follows = std::any_of(months.begin(), months.end(), [&](const MonthWord& w) { return w.index == word_at; });
      static const Regex roman_date(u"^\\s*(?:XII|XI|X|IX|VIII|VII|VI|V|IV|III|II|I)\\.\\s+[0-9]{2,4}");
      if ((word_at > 0 && month_follows) || contains(roman_date, after)) return std::nullopt;
    }
  }
  ListMarker marker;
  marker.raw = std::u16string(group_text(*m, rest));
  marker.index = at;
  marker.end = at + marker.raw.size();
  if (digits) {
    marker.kind = ListMarker::Kind::number;
    // Without leading zeros "01." equals "1.". The value stays text, so its length does not
    // matter.
    marker.value = strip_leading_zeros(body);
    return marker;
  }
  if (is_han(body[0])) {
    int value = chinese_marker_value(body);
    // The pattern accepts any run of these characters, including ones that form no number.
    if (value <= 0) return std::nullopt;
    marker.kind = ListMarker::Kind::number;
    marker.value = decimal(value);
    return marker;
  }
  std::u16string lower = to_lower_ascii(body);
  if (body.size() == 1) {
    marker.kind = ListMarker::Kind::letter;
    marker.value = lower;
    marker.letter_case = std::u16string(body);
    marker.ambiguous = lower == u"i" || lower == u"v" || lower == u"x";
    return marker;
  }
  // Longer letter runs count only as lower-case Roman numerals: "ii." gives 2, while "II." is no
  // marker.
  if (std::u16string_view(body) == std::u16string_view(lower)) {
    int value = roman_numeral_value(lower);
    if (value > 0) {
      marker.kind = ListMarker::Kind::roman;
      marker.value = decimal(value);
      return marker;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ListMarker> list_marker(std::u16string_view text) {
  static const Regex leading(u"^(?:\\s|<[^>]*>)*");
  std::size_t at = 0;
  if (auto m = leading.search(text)) at = m->end;
  std::u16string_view rest = text.substr(at);
  // Otherwise the "S." of "S. aureus" would pass for a letter marker. Tags may stand between the
  // two parts.
  static const Regex species(u"^(?:S[.．]\\s*(?:<[^>]*>\\s*)*(?:pyogenes|aureus)|E[.．]\\s*(?:<[^>]*>\\s*)*coli)", Regex::icase);
  if (contains(species, rest)) return std::nullopt;
  return marker_at(text, at);
}

namespace {

// Gives nothing beyond either end of the checked list or across a file border. The marker returned
// is unresolved, so an i, v or x still has kind `letter`.
std::optional<ListMarker> neighbour_marker(const SegmentCheck& check, std::ptrdiff_t offset, bool source_side) {
  std::ptrdiff_t at = static_cast<std::ptrdiff_t>(check.position) + offset;
  const auto& list = check.run.checked;
  if (at < 0 || at >= static_cast<std::ptrdiff_t>(list.size())) return std::nullopt;
  const document::Segment& neighbour = *list[static_cast<std::size_t>(at)];
  if (neighbour.file_name != check.segment().file_name) return std::nullopt;
  return list_marker(to_utf16(source_side ? neighbour.source : neighbour.target));
}

// An i, v or x marker read as a letter or a Roman numeral, or dropped when unclear.
bool resolve(std::optional<ListMarker>& marker, const std::optional<ListMarker>& other_side, const SegmentCheck& check,
             bool source_side) {
  // True also means there was nothing to settle; false means the marker was dropped.
  if (!marker || !marker->ambiguous) return true;
  auto previous = neighbour_marker(check, -1, source_side);
  auto next = neighbour_marker(check, 1, source_side);
  int roman = std::stoi(marker->value == u"i" ? "1" : marker->value == u"v" ? "5" : "10");
  auto roman_neighbour = [&](const std::optional<ListMarker>& n) {
    return n && n->kind == ListMarker::Kind::roman && std::abs(std::stoi(to_utf8(n->value)) - roman) == 1;
  };
  auto letter_neighbour = [&](const std::optional<ListMarker>& n) {
    return n && n->kind == ListMarker::Kind::letter && n->value.size() == 1 &&
           std::abs(static_cast<int>(n->value[0]) - static_cast<int>(marker->value[0])) == 1;
  };
  // Roman evidence wins over letter evidence. A neighbour counts when its value is one away, so
  // "v." after "iv." becomes Roman 5, while "i." after "h." stays a letter.
  if ((other_side && other_side->kind == ListMarker::Kind::roman) || roman_neighbour(previous) || roman_neighbour(next)) {
    marker->kind = ListMarker::Kind::roman;
    marker->value = decimal(roman);
    marker->letter_case.clear();
    marker->ambiguous = false;
    return true;
  }
  bool same_letter = other_side && other_side->kind == ListMarker::Kind::letter && other_side->value == marker->value;
  if (letter_neighbour(previous) || letter_neighbour(next) || same_letter) {
    marker->ambiguous = false;
    return true;
  }
  marker.reset();
  return false;
}

// The kind counts as well as the value, so "ii." and "2." differ. Case matters for letters alone:
// "A." and "a." differ.
bool same_marker(const ListMarker& a, const ListMarker& b) {
  if (a.kind != b.kind || a.value != b.value) return false;
  return a.kind != ListMarker::Kind::letter || a.letter_case == b.letter_case;
}

bool check_list_numbering(SegmentCheck& check) {
  auto source = list_marker(check.view.source.written);
  auto target = list_marker(check.view.target.written);
  // `resolve` may change or clear `source`, so the target is judged against the marker as first
  // read.
  auto source_original = source;
  bool source_kept = resolve(source, target, check, true);
  bool target_kept = resolve(target, source_original, check, false);
  // Stored before the early returns, so the spans are there even when nothing is reported.
  if (source) check.scratch.source_list_marker = TextSpan{source->index, source->end};
  if (target) check.scratch.target_list_marker = TextSpan{target->index, target->end};
  // An unclear marker on one side ends the check, since it would otherwise be reported as missing
  // or extra.
  if (!source_kept || !target_kept) return false;
  if (!source && !target) return false;
  if (source && target && same_marker(*source, *target)) return false;
  const Texts& t = check.texts();
  std::string message;
  if (source && target) {
    message = std::string(t.text(TextKey::listNumberingTexts_category)) + ": " + to_utf8(source->raw) + " → " +
              to_utf8(target->raw) + ".";
  } else if (source) {
    message = t.format(TextKey::listNumberingTexts_missing, {to_utf8(source->raw)});
  } else {
    message = t.format(TextKey::listNumberingTexts_extra, {to_utf8(target->raw)});
  }
  QAIssue& issue = check.add(RuleKey::list_numbering, Severity::minor, std::move(message));
  if (source) highlight_source(issue, source->raw, source->index);
  if (target) highlight_target(issue, target->raw, target->index);
  return true;
}

// `key` is the body as written in lower case, so "(01)" and "(1)" do not pair up. `paired` tells
// "(1)" from "1)".
struct BracketMarker {
  ListMarker marker;
  std::u16string key;
  bool paired;
};

std::vector<BracketMarker> numbering_markers(std::u16string_view text) {
  std::vector<ListMarker> found;
  if (auto m = list_marker(text)) found.push_back(*m);
  static const Regex step_word(u"(?:\\b(?:steps?|stages?)\\s+|步骤\\s*|步驟\\s*)", Regex::icase);
  for (const auto& m : step_word.find_all(text)) {
    if (auto marker = marker_at(text, m.end)) found.push_back(*marker);
  }
  // Drops markers that end in a dot or comma, circled numbers and Chinese numerals. Half-width and
  // full-width brackets count as the same.
  static const Regex bracketed(u"^([(（])?([A-Za-z0-9]+)[ \\t]*[)）]$");
  std::vector<BracketMarker> markers;
  for (const auto& marker : found) {
    auto m = bracketed.search(marker.raw);
    if (!m) continue;
    markers.push_back({marker, to_lower_ascii(group_text(*m, marker.raw, 2)), has_group(*m, 1)});
  }
  return markers;
}

void check_numbering_brackets(SegmentCheck& check) {
  auto source = numbering_markers(check.view.source.written);
  auto target = numbering_markers(check.view.target.written);
  auto count = [](const std::vector<BracketMarker>& list, const std::u16string& key) {
    return std::count_if(list.begin(), list.end(), [&](const BracketMarker& m) { return m.key == key; });
  };
  for (const auto& s : source) {
    // A key that occurs twice on a side leaves open which markers belong together. Exactly one
    // match also means the search below always finds its target.
    if (count(source, s.key) != 1 || count(target, s.key) != 1) continue;
    const auto& t = *std::find_if(target.begin(), target.end(), [&](const BracketMarker& m) { return m.key == s.key; });
    if (s.paired == t.paired) continue;
    std::string message = std::string(check.texts().text(TextKey::numberingBracketTexts_category)) + ": " +
                          to_utf8(s.marker.raw) + " → " + to_utf8(t.marker.raw) + ".";
    QAIssue& issue = check.add(RuleKey::numbering_bracket, Severity::info, std::move(message));
    highlight_source(issue, s.marker.raw, s.marker.index);
    highlight_target(issue, t.marker.raw, t.marker.index);
  }
}

}  // namespace

void check_list_numbering_step(SegmentCheck& check) {
  // With `omissions` off the first check does not run, so the scratch spans are not set here, but
  // brackets are still compared. A reported marker gets no second finding about its brackets.
  bool reported = check.run.options.omissions && check_list_numbering(check);
  if (!reported) check_numbering_brackets(check);
}

}  // namespace sorvantide::local_qa::numbers
