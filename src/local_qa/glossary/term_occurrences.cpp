/*
 * Turns glossary terms into compiled matchers, finds where they occur in a text, and reads a
 * target term's pattern back into plain spellings. Compiling also derives literals of which at
 * least one must occur in any match, folded by fold_for_prefilter, so that a term can be ruled out
 * cheaply; an empty list means the term has to be tried. find_term_occurrences gathers the hits of
 * all matchers and then removes overlaps. describe_target_term_pattern compiles nothing and scans
 * the pattern by hand. It shares class_end, group_end and split_alternatives with the literal
 * reader, so a change to these affects both.
 */
#include "local_qa/glossary/term_occurrences.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::glossary {
namespace {

using numbers::escape_regex;

// White space between the words of a plain term: every Unicode space, no-break and
// typographic spaces included.
constexpr std::u16string_view kTermSpace =
    u"[\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    u"\\x{3000}\\x{FEFF}]+";
// A plain term with Latin letters or digits must not be glued to these.
constexpr std::u16string_view kGlueBefore = u"(?<![\\p{Latin}0-9\\p{M}])";
// Combining marks are included so that "cafe" is not found where a separate accent follows its
// last letter and makes it another word.
constexpr std::u16string_view kGlueAfter = u"(?![\\p{Latin}0-9\\p{M}])";

bool is_space(char16_t c) { return is_trim_space(c); }

// The words are views into `text` and must not outlive it. Leading, trailing and repeated spaces
// give no empty words; a text of spaces gives an empty list.
std::vector<std::u16string_view> words_of(std::u16string_view text) {
  std::vector<std::u16string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t begin = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > begin) words.push_back(text.substr(begin, i - begin));
  }
  return words;
}

// Decides whether a plain term gets the glue guards; one Latin letter or ASCII digit anywhere in
// it is enough.
bool has_latin_letter_or_digit(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); i += numbers::code_point_width(text, i)) {
    const char32_t c = numbers::code_point_at(text, i);
    if (numbers::is_ascii_digit(c) || numbers::is_latin_letter(c)) return true;
  }
  return false;
}

// Words are escaped one by one and joined by the space class, so a term with a single blank also
// matches across a line break or a no-break space.
std::u16string plain_pattern(std::u16string_view term) {
  std::u16string pattern;
  for (const auto word : words_of(term)) {
    if (!pattern.empty()) pattern += kTermSpace;
    pattern += escape_regex(word);
  }
  // A term without Latin letters or digits stays unguarded: the guards would refuse "摩尔" in "5摩尔".
  if (has_latin_letter_or_digit(term)) {
    pattern = std::u16string(kGlueBefore) + u"(?:" + pattern + u")" + std::u16string(kGlueAfter);
  }
  return pattern;
}

// End (one past) of the character class that opens at `open` ("["), or npos.
std::size_t class_end(std::u16string_view p, std::size_t open) {
  std::size_t i = open + 1;
  if (i < p.size() && p[i] == u'^') ++i;
  if (i < p.size() && p[i] == u']') ++i;  // a "]" first is a member
  while (i < p.size()) {
    // An escaped "]" does not close the class. A backslash at the very end moves `i` past the
    // text, which ends the loop with npos.
    if (p[i] == u'\\') {
      i += 2;
      continue;
    }
    // The "]" of a named class such as "[:digit:]" belongs to that name. In "[[:digit:]x]" the
    // scan jumps from 1 to 10 and returns 12.
    if (p[i] == u'[' && i + 1 < p.size() && p[i + 1] == u':') {
      const auto close = p.find(u":]", i + 2);
      if (close != std::u16string_view::npos) {
        i = close + 2;
        continue;
      }
    }
    if (p[i] == u']') return i + 1;
    ++i;
  }
  return std::u16string_view::npos;
}

// End (one past) of the group that opens at `open` ("("), or npos.
std::size_t group_end(std::u16string_view p, std::size_t open) {
  // Counts open parentheses, leaving out those that are escaped or inside a class. For "(a(b)c)d"
  // the depth returns to zero at index 6, so the result is 7.
  int depth = 0;
  for (std::size_t i = open; i < p.size();) {
    const char16_t c = p[i];
    if (c == u'\\') {
      i += 2;
      continue;
    }
    if (c == u'[') {
      const std::size_t end = class_end(p, i);
      if (end == std::u16string_view::npos) return end;
      i = end;
      continue;
    }
    if (c == u'(') ++depth;
    if (c == u')' && --depth == 0) return i + 1;
    ++i;
  }
  return std::u16string_view::npos;
}

// A negated class at the start of the term or of an alternative checks the character
// before the term without taking it into the match: "[^a-z]Ab" reads "(?<![a-z])Ab".
std::u16string negated_classes_as_lookbehind(std::u16string_view p) {
  std::u16string out;
  // True where a match could begin: at the start, after "|" and right after an opening "(" or
  // "(?:".
  bool alternative_start = true;
  for (std::size_t i = 0; i < p.size();) {
    const char16_t c = p[i];
    if (alternative_start && c == u'[' && i + 1 < p.size() && p[i + 1] == u'^') {
      const std::size_t end = class_end(p, i);
      // A quantified class is left alone, since a lookbehind can express neither an optional nor a
      // repeated character.
      const bool quantified =
          end != std::u16string_view::npos && end < p.size() && std::u16string_view(u"?*+{").find(p[end]) != std::u16string_view::npos;
      if (end != std::u16string_view::npos && !quantified && end - i > 3) {
        // For "[^a-z]Ab" the class ends at 6 and the copied part is "a-z]". Unlike the class, the
        // lookbehind also holds at the very start of the text, where there is no character to
        // check.
        out += u"(?<![";
        out += p.substr(i + 2, end - i - 2);  // members and the closing "]"
        out += u")";
        i = end;
        // A second negated class right behind this one stays a class and takes its character into
        // the match.
        alternative_start = false;
        continue;
      }
    }
    alternative_start = false;
    if (c == u'\\') {
      out += p.substr(i, 2);
      i += 2;
      continue;
    }
    if (c == u'[') {
      const std::size_t end = class_end(p, i);
      // An unclosed class is copied to the end as it stands, which leaves the verdict to the regex
      // compiler.
      const std::size_t stop = end == std::u16string_view::npos ? p.size() : end;
      out += p.substr(i, stop - i);
      i = stop;
      continue;
    }
    out.push_back(c);
    ++i;
    if (c == u'|') alternative_start = true;
    if (c == u'(') {
      // "(?:" and named groups open an alternative after their prefix.
      if (i < p.size() && p[i] == u'?' && i + 1 < p.size() && p[i + 1] == u':') {
        out += u"?:";
        i += 2;
      }
      alternative_start = true;
    }
  }
  return out;
}

// --- required literals (the prefilter's view of a pattern) ---

struct Requirement {
  std::vector<std::u16string> any_of;  // empty: nothing required
  // Length of the shortest literal, because the text may hold just that one: {"ab", "xyz"} has
  // strength 2.
  std::size_t strength() const {
    if (any_of.empty()) return 0;
    std::size_t weakest = SIZE_MAX;
    for (const auto& literal : any_of) weakest = std::min(weakest, literal.size());
    return weakest;
  }
};

// Splits only at the top level: "a|(b|c)|d" gives "a", "(b|c)" and "d". There is always at least
// one part, and parts may be empty: "a|" gives "a" and an empty one. An unclosed class or group
// takes the rest of the text into the last part.
std::vector<std::u16string_view> split_alternatives(std::u16string_view p) {
  std::vector<std::u16string_view> parts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < p.size();) {
    const char16_t c = p[i];
    if (c == u'\\') {
      i += 2;
      continue;
    }
    if (c == u'[') {
      const std::size_t end = class_end(p, i);
      i = end == std::u16string_view::npos ? p.size() : end;
      continue;
    }
    if (c == u'(') {
      const std::size_t end = group_end(p, i);
      i = end == std::u16string_view::npos ? p.size() : end;
      continue;
    }
    if (c == u'|') {
      parts.push_back(p.substr(begin, i - begin));
      begin = i + 1;
    }
    ++i;
  }
  parts.push_back(p.substr(begin));
  return parts;
}

// Escapes that stand for one literal character.
bool escaped_literal(char16_t c) {
  // A letter or digit after a backslash may mean a class, an anchor or a back reference, so it is
  // not taken as itself here.
  return !(numbers::is_ascii_alnum(c));
}

// Returns -1 for anything that is no hexadecimal digit, which is what stops the digit loop of
// hex_escape.
int hex_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A character written by its code in hexadecimal at `at` (a backslash): `\xhh`, `\uhhhh` or
// `\u{h...}`, read alike by both pattern syntaxes the terms use. Its text and the end of the
// escape, or nothing (`\x{h...}` too: with the pages' escapes it is an "x" and a count).
std::optional<std::pair<std::u16string, std::size_t>> hex_escape(std::u16string_view p, std::size_t at) {
  if (at + 1 >= p.size() || (p[at + 1] != u'x' && p[at + 1] != u'u')) return std::nullopt;
  std::size_t i = at + 2;
  const bool braced = i < p.size() && p[i] == u'{';
  if (braced && p[at + 1] == u'x') return std::nullopt;
  if (braced) ++i;
  // In braces up to eight digits are read, which still fit into 32 bits; a ninth stands where "}"
  // is expected, so the escape is refused. Without braces the count must be exact.
  const std::size_t digits = braced ? 8 : (p[at + 1] == u'x' ? 2 : 4);
  char32_t code = 0;
  std::size_t count = 0;
  while (i < p.size() && count < digits && hex_value(p[i]) >= 0) {
    code = code * 16 + static_cast<char32_t>(hex_value(p[i]));
    ++i;
    ++count;
  }
  if (braced) {
    if (count == 0 || i >= p.size() || p[i] != u'}') return std::nullopt;
    ++i;
  } else if (count != digits) {
    return std::nullopt;
  }
  // Half of a surrogate pair is no character of its own, so it is refused like a code beyond the
  // Unicode range.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  std::u16string text;
  // Splits into a surrogate pair: for 0x1F600 the offset is 0xF600, whose upper part 0x3D gives
  // 0xD83D and whose lower part 0x200 gives 0xDE00.
  if (code > 0xFFFF) {
    text.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
  } else {
    text.push_back(static_cast<char16_t>(code));
  }
  return std::pair{std::move(text), i};
}

// Declared ahead because groups make the two readers call each other.
std::optional<Requirement> requirement_of(std::u16string_view p);

// One alternative: the strongest of its literal runs and required groups. Nothing when
// the pattern uses syntax the reader does not follow (the term is then always tried).
std::optional<Requirement> requirement_of_alternative(std::u16string_view p) {
  Requirement best;
  std::u16string run;
  // Ends the current run of adjoining characters and keeps it if it is longer than the best so
  // far; on a tie the earlier one stays.
  const auto close_run = [&] {
    if (run.size() > best.strength()) best = Requirement{{run}};
    run.clear();
  };
  std::size_t i = 0;
  while (i < p.size()) {
    const char16_t c = p[i];
    std::size_t token_end = i + 1;
    std::optional<std::u16string> literal;           // the token is this one character
    std::optional<Requirement> group_requirement;     // the token is a group
    if (c == u'\\') {
      if (i + 1 >= p.size()) return std::nullopt;
      const char16_t next = p[i + 1];
      token_end = i + 2;
      if (escaped_literal(next)) {
        literal = std::u16string(1, next);
      } else if (auto written = hex_escape(p, i)) {
        literal = std::move(written->first);
        token_end = written->second;
      } else if (std::u16string_view(u"pPxkgNou").find(next) != std::u16string_view::npos &&
                 token_end < p.size() && (p[token_end] == u'{' || p[token_end] == u'<')) {
        // Skips the name in "\p{...}" or "\k<...>", whose letters would otherwise be read as
        // required text.
        const char16_t closer = p[token_end] == u'{' ? u'}' : u'>';
        const auto close = p.find(closer, token_end);
        if (close == std::u16string_view::npos) return std::nullopt;
        token_end = close + 1;
      } else if (next == u'Q' || next == u'E' || next == u'c') {
        // These escapes change how the characters behind them are read, so the reader gives up.
        return std::nullopt;
      }
    } else if (c == u'[') {
      token_end = class_end(p, i);
      if (token_end == std::u16string_view::npos) return std::nullopt;
    } else if (c == u'(') {
      token_end = group_end(p, i);
      if (token_end == std::u16string_view::npos) return std::nullopt;
      // The text between the parentheses: for "(ab)" at 0 the end is 4, which leaves two units
      // from index 1.
      std::u16string_view inner = p.substr(i + 1, token_end - i - 2);
      if (!inner.empty() && inner[0] == u'?') {
        if (inner.starts_with(u"?:") || inner.starts_with(u"?|")) {
          group_requirement = requirement_of(inner.substr(2));
        } else if (inner.starts_with(u"?<") && inner.size() > 2 && inner[2] != u'=' && inner[2] != u'!') {
          // The name of the group is skipped; only what follows ">" is part of the matched text.
          const auto close = inner.find(u'>');
          if (close == std::u16string_view::npos) return std::nullopt;
          group_requirement = requirement_of(inner.substr(close + 1));
        } else if (inner.starts_with(u"?=") || inner.starts_with(u"?!") || inner.starts_with(u"?<=") ||
                   inner.starts_with(u"?<!")) {
          group_requirement = Requirement{};  // zero-width: requires nothing
        } else {
          return std::nullopt;  // inline options and the like
        }
        if (!group_requirement) return std::nullopt;
      } else {
        group_requirement = requirement_of(inner);
        if (!group_requirement) return std::nullopt;
      }
    } else if (c == u')' || c == u'|') {
      // Alternatives were split off beforehand and whole groups are skipped at once, so either
      // sign here means that the parentheses do not balance.
      return std::nullopt;
    } else if (c != u'.' && c != u'^' && c != u'$' && c != u'?' && c != u'*' && c != u'+' && c != u'{') {
      literal = std::u16string(1, c);
    }
    // The quantifier after the token, if any.
    bool optional = false;
    bool repeated = false;
    std::size_t next = token_end;
    if (next < p.size()) {
      const char16_t q = p[next];
      if (q == u'?' || q == u'*') {
        optional = true;
        ++next;
      } else if (q == u'+') {
        repeated = true;
        ++next;
      } else if (q == u'{') {
        const auto close = p.find(u'}', next);
        const std::u16string_view body =
            close == std::u16string_view::npos ? std::u16string_view() : p.substr(next + 1, close - next - 1);
        const bool is_count = !body.empty() && std::all_of(body.begin(), body.end(), [](char16_t u) {
          return (u >= u'0' && u <= u'9') || u == u',';
        });
        if (is_count) {
          // A count that starts with "0" or "," permits no occurrence at all. Treating too much as
          // optional is harmless: it only weakens the requirement.
          optional = body[0] == u'0' || body[0] == u',';
          repeated = true;
          next = close + 1;
        }
      }
      // A second "?" or "+" makes the quantifier lazy or possessive and does not change what is
      // required.
      if (next > token_end && next < p.size() && (p[next] == u'?' || p[next] == u'+')) ++next;
    }
    if (optional) {
      // The optional token itself is not added and breaks the run: "ab?c" also matches "ac", so
      // neither "ab" nor "abc" may be required.
      close_run();
    } else if (literal) {
      run += *literal;
      // The first occurrence still joins the run, but nothing may be attached after it: "ab+c"
      // matches "abbc", which holds "ab" but not "abc".
      if (repeated) close_run();
    } else {
      close_run();
      // In "ab(?:cat|horse)" the run "ab" has strength 2 and the group 3, so the group's two
      // literals win. With "abcd" in front, the run would win with 4.
      if (group_requirement && group_requirement->strength() > best.strength()) best = *group_requirement;
    }
    i = next;
  }
  close_run();
  return best;
}

// A choice requires one of the literals of all its alternatives together: "cat|horse" gives both
// words. If one alternative cannot be read, nothing can be said about the whole.
std::optional<Requirement> requirement_of(std::u16string_view p) {
  const auto alternatives = split_alternatives(p);
  if (alternatives.size() == 1) return requirement_of_alternative(p);
  Requirement all;
  for (const auto alternative : alternatives) {
    auto requirement = requirement_of_alternative(alternative);
    if (!requirement) return std::nullopt;
    if (requirement->any_of.empty()) return Requirement{};  // one alternative requires nothing
    for (auto& literal : requirement->any_of) all.any_of.push_back(std::move(literal));
  }
  return all;
}

// Literals that differ only in case become equal here and are kept once.
std::vector<std::u16string> folded(const std::vector<std::u16string>& literals) {
  std::vector<std::u16string> out;
  for (const auto& literal : literals) {
    std::u16string f = fold_for_prefilter(literal);
    if (!f.empty() && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(std::move(f));
  }
  return out;
}

// Gives 2 only for a complete surrogate pair. A lone surrogate counts as 1, so a caller that steps
// by this width always advances.
std::size_t unit_width_at(std::u16string_view text, std::size_t index) {
  if (index + 1 < text.size() && text[index] >= 0xD800 && text[index] <= 0xDBFF && text[index + 1] >= 0xDC00 &&
      text[index + 1] <= 0xDFFF) {
    return 2;
  }
  return 1;
}

}  // namespace

// Folds unit by unit, so the length and all positions stay as they were. Literals agree with a
// text only if both have gone through this function.
std::u16string fold_for_prefilter(std::u16string_view text) {
  std::u16string out(text);
  for (auto& unit : out) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    if (unit < 0x80) {
      if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
      continue;
    }
    const UChar32 f = u_foldCase(unit, U_FOLD_CASE_DEFAULT);
    // A fold that does not fit into one unit is left out to keep the length.
    if (f <= 0xFFFF) unit = static_cast<char16_t>(f);
  }
  return out;
}

// An empty term gives a matcher without a pattern, which finds nothing. With regex_mode an invalid
// expression is not an error but falls through to the plain reading below.
TermMatcher TermMatcher::compile(std::u16string_view term, bool regex_mode, bool case_sensitive) {
  TermMatcher matcher;
  const std::u16string_view trimmed = trim(term);
  matcher.term_ = std::u16string(trimmed);
  if (trimmed.empty()) return matcher;
  const unsigned flags = case_sensitive ? Regex::none : Regex::icase;
  if (regex_mode) {
    const std::u16string pattern = negated_classes_as_lookbehind(trimmed);
    try {
      // Compiling comes first: if it throws, no literals have been derived yet from an expression
      // that is about to be taken literally.
      matcher.pattern_.emplace(pattern, flags | Regex::javascript_escapes);
      const auto requirement = requirement_of(pattern);
      // Without a readable requirement the list stays empty. Literals are folded even for a
      // case-sensitive term, which lets more texts through but loses none for their case.
      if (requirement) matcher.literals_ = folded(requirement->any_of);
      return matcher;
    } catch (const RegexError&) {
      // Not a valid expression: the term is taken literally.
    }
  }
  matcher.pattern_.emplace(plain_pattern(trimmed), flags);
  std::u16string longest;
  for (const auto word : words_of(trimmed)) {
    // A single word is used because the space between words may appear in many forms. "Lithium ion
    // cell" requires "lithium"; among equally long words the first is kept.
    if (word.size() > longest.size()) longest = std::u16string(word);
  }
  matcher.literals_ = folded({longest});
  return matcher;
}

// Stricter than compile: an empty or invalid pattern gives nothing instead of a literal reading,
// and neither the script-style escapes nor the lookbehind rewrite are applied.
std::optional<TermMatcher> TermMatcher::compile_pattern(std::u16string_view pattern, bool case_sensitive) {
  const std::u16string_view trimmed = trim(pattern);
  if (trimmed.empty()) return std::nullopt;
  TermMatcher matcher;
  matcher.term_ = std::u16string(trimmed);
  try {
    matcher.pattern_.emplace(trimmed, case_sensitive ? Regex::none : Regex::icase);
  } catch (const RegexError&) {
    return std::nullopt;
  }
  const auto requirement = requirement_of(trimmed);
  if (requirement) matcher.literals_ = folded(requirement->any_of);
  return matcher;
}

// Appends the hits from left to right. The result is false only when the match limits were
// reached, not when nothing was found.
bool TermMatcher::find(std::u16string_view text, std::vector<TermOccurrence>& out) const {
  if (!pattern_ || text.empty()) return true;
  // `out` may already hold the hits of other matchers; this mark lets a failed search remove just
  // its own.
  const std::size_t kept = out.size();
  // One budget serves all searches in this text.
  LimitBudget budget;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto found = pattern_->search(text, start, &budget);
    if (budget.skipped_starts > 0) {
      // A term that runs into the match limits counts as not found in this text.
      out.resize(kept);
      return false;
    }
    if (!found) break;
    const auto& m = *found;
    if (m.end > m.begin) {
      out.push_back({std::u16string(text.substr(m.begin, m.end - m.begin)), m.begin, m.end});
      start = m.end;
    } else {
      // An empty match is not reported, but the search has to move on or it would find the same
      // place forever. The step covers a whole surrogate pair so that the next start does not
      // split it.
      if (m.begin >= text.size()) break;
      start = m.begin + unit_width_at(text, m.begin);
    }
  }
  return true;
}

// Sorts by start, longest first, then sweeps once. Of 0-4, 0-10, 8-12 and 10-13, the spans 0-10
// and 10-13 remain. The sort is stable, so among identical spans the one found first wins.
void keep_non_overlapping(std::vector<TermOccurrence>& occurrences) {
  std::stable_sort(occurrences.begin(), occurrences.end(), [](const TermOccurrence& a, const TermOccurrence& b) {
    if (a.index != b.index) return a.index < b.index;
    return a.end - a.index > b.end - b.index;
  });
  std::vector<TermOccurrence> kept;
  std::size_t last_end = 0;
  for (auto& occurrence : occurrences) {
    if (!kept.empty() && occurrence.index < last_end) continue;
    last_end = occurrence.end;
    kept.push_back(std::move(occurrence));
  }
  occurrences = std::move(kept);
}

// The matcher pointers must not be null. Those that reached the limits are reported through
// `hit_limit` if it is given; they contribute no hits.
std::vector<TermOccurrence> find_term_occurrences(std::u16string_view text,
                                                  std::span<const TermMatcher* const> matchers,
                                                  std::vector<const TermMatcher*>* hit_limit) {
  std::vector<TermOccurrence> occurrences;
  if (text.empty()) return occurrences;
  for (const TermMatcher* matcher : matchers) {
    if (!matcher->find(text, occurrences) && hit_limit != nullptr) hit_limit->push_back(matcher);
  }
  keep_non_overlapping(occurrences);
  return occurrences;
}

std::vector<TermOccurrence> find_term_occurrences(std::u16string_view text, const std::vector<std::u16string>& terms,
                                                  bool regex_mode, bool case_sensitive,
                                                  const std::vector<std::u16string>& extra_patterns) {
  std::vector<TermMatcher> compiled;
  for (const auto& term : terms) compiled.push_back(TermMatcher::compile(term, regex_mode, case_sensitive));
  // Extra patterns are regexes whatever `regex_mode` says, and one that does not compile is
  // skipped.
  for (const auto& pattern : extra_patterns) {
    if (auto matcher = TermMatcher::compile_pattern(pattern, case_sensitive)) compiled.push_back(std::move(*matcher));
  }
  // Pointers are taken only once the vector is complete, since growing it moves its elements.
  std::vector<const TermMatcher*> pointers;
  for (const auto& matcher : compiled) pointers.push_back(&matcher);
  return find_term_occurrences(text, pointers);
}

// --- describeTargetTermPattern ---
namespace {

// One of these signs is enough for a term to count as a pattern, even the full stop in "ca.". That
// term then yields the single candidate "ca." and is not structural.
constexpr std::u16string_view kPatternSigns = u"\\^$.*+?()[]{}|";

// "(" ... ")" or "(?:" ... ")" around the whole text: the inside; else the text.
std::u16string_view strip_outer_group(std::u16string_view text) {
  // The first parenthesis has to close at the very end: "(a)(b)" is returned whole. Just one layer
  // is removed.
  if (text.size() < 2 || text[0] != u'(' || group_end(text, 0) != text.size()) return text;
  std::u16string_view inner = text.substr(1, text.size() - 2);
  if (inner.starts_with(u"?:")) inner.remove_prefix(2);
  return inner;
}

// `from` must not be empty, or the search would never end. The scan continues behind the inserted
// text, so a replacement is not replaced again.
std::u16string replace_all(std::u16string text, std::u16string_view from, std::u16string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::u16string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Letters of a class body when it is made of letters only ("aäAÄ" -> those).
bool class_letters(std::u16string_view body, std::u16string& letters) {
  letters.clear();
  for (char16_t c : body) {
    // The "-" of a range is no letter, so "[a-z]" is refused here.
    if (!u_isalpha(c)) return false;
    letters.push_back(c);
  }
  return !letters.empty();
}

// One class of letters, read as the letter it stands for in a German spelling fold, or
// nothing when it is no such class.
std::optional<char16_t> folded_class_letter(std::u16string_view body) {
  std::u16string letters;
  if (!class_letters(body, letters)) return std::nullopt;
  std::u16string lower;
  for (char16_t c : letters) lower.push_back(static_cast<char16_t>(u_tolower(c)));
  std::sort(lower.begin(), lower.end());
  // After lowering, sorting and removing repeats, "aäAÄ" has become "aä", so one comparison covers
  // each order and case of the letters.
  lower.erase(std::unique(lower.begin(), lower.end()), lower.end());
  if (lower == u"aä") return u'a';
  if (lower == u"oö") return u'o';
  if (lower == u"uü") return u'u';
  // Both letters are the same but for case, and the first is taken as written: "[Pp]" gives "P",
  // "[pP]" gives "p".
  if (lower.size() == 1 && letters.size() == 2) return letters[0];  // [Pp]
  return std::nullopt;
}

// Letters of German inflection endings; with "klein[enrsm]?" the class is dropped and "klein"
// remains.
bool is_optional_ending_class(std::u16string_view body) {
  return !body.empty() && std::all_of(body.begin(), body.end(), [](char16_t c) {
    return std::u16string_view(u"enrsm").find(c) != std::u16string_view::npos;
  });
}

// The same for endings written as a group, so "Zelle(n)?" becomes "Zelle".
bool is_optional_ending_group(std::u16string_view inner) {
  if (inner.starts_with(u"?:")) inner.remove_prefix(2);
  return inner == u"es" || inner == u"s" || inner == u"n" || inner == u"ns" || inner == u"en";
}

bool all_letters(std::u16string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return u_isalpha(c); });
}

// The classes and groups of one alternative, simplified; a group that still holds "|"
// is left in place for expansion.
std::u16string simplify(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    if (c == u'\\') {
      out += text.substr(i, 2);
      i += 2;
      continue;
    }
    if (c == u'[') {
      const std::size_t end = class_end(text, i);
      if (end == std::u16string_view::npos) {
        out += text.substr(i);
        break;
      }
      const std::u16string_view body = text.substr(i + 1, end - i - 2);
      std::size_t next = end;
      const bool optional = next < text.size() && (text[next] == u'?' || text[next] == u'*');
      if (body.starts_with(u"^")) {  // negated classes are removed
        // A quantifier sign behind the removed class has to go with it, or it would apply to the
        // character before.
        i = next + ((next < text.size() && std::u16string_view(u"?*+").find(text[next]) != std::u16string_view::npos) ? 1 : 0);
        continue;
      }
      if (optional && is_optional_ending_class(body)) {
        i = next + 1;
        continue;
      }
      if (const auto letter = folded_class_letter(body)) {
        out.push_back(*letter);
        // Only the class is replaced; a quantifier behind it stays in the text for literal_forms
        // to handle.
        i = next;
        continue;
      }
      out += text.substr(i, end - i);
      i = end;
      continue;
    }
    if (c == u'(') {
      const std::size_t end = group_end(text, i);
      if (end == std::u16string_view::npos) {
        out += text.substr(i);
        break;
      }
      std::u16string_view inner = text.substr(i + 1, end - i - 2);
      const bool optional = end < text.size() && text[end] == u'?';
      if (optional && is_optional_ending_group(inner)) {
        i = end + 1;
        continue;
      }
      std::u16string_view bare = inner.starts_with(u"?:") ? inner.substr(2) : inner;
      // Unlike an ending, a longer optional part is kept: "(Ionen)?zelle" becomes "Ionenzelle".
      // The endings must therefore be tested first.
      if (optional && all_letters(bare)) {  // an optional group of letters keeps its letters
        out += bare;
        i = end + 1;
        continue;
      }
      out += u"(";
      // The group stays, with its contents simplified, so that expand_first_choice can still split
      // it.
      out += simplify(inner);
      out += u")";
      i = end;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

// Finds what cannot be written out as a plain spelling, such as "\d" or "{2".
bool has_class_or_count(std::u16string_view form) {
  for (std::size_t i = 0; i + 1 < form.size(); ++i) {
    if (form[i] == u'\\' && std::u16string_view(u"dDwWsS").find(form[i + 1]) != std::u16string_view::npos) return true;
    if (form[i] == u'{' && form[i + 1] >= u'0' && form[i + 1] <= u'9') return true;
  }
  return false;
}

// Declared ahead because expanding a choice calls back into it.
void literal_forms(std::u16string_view alternative, std::vector<std::u16string>& forms, int depth);

// Expands the first group that holds "|" into one form per alternative.
bool expand_first_choice(const std::u16string& text, std::vector<std::u16string>& forms, int depth) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == u'\\') {
      i += 2;
      continue;
    }
    if (text[i] == u'[') {
      const std::size_t end = class_end(text, i);
      if (end == std::u16string_view::npos) return false;
      i = end;
      continue;
    }
    if (text[i] == u'(') {
      const std::size_t end = group_end(text, i);
      if (end == std::u16string_view::npos) return false;
      std::u16string_view inner = std::u16string_view(text).substr(i + 1, end - i - 2);
      if (inner.starts_with(u"?:")) inner.remove_prefix(2);
      const auto choices = split_alternatives(inner);
      if (choices.size() > 1) {
        std::size_t after = end;
        if (after < text.size() && text[after] == u'?') ++after;
        for (const auto choice : choices) {
          // "a(b|c)d" gives "abd" and "acd". Each result goes through literal_forms again, which
          // expands the next choice.
          literal_forms(text.substr(0, i) + std::u16string(choice) + text.substr(after), forms, depth + 1);
        }
        // Tells the caller that the forms have been added already and that the unexpanded text
        // must not be.
        return true;
      }
      i = end;
      continue;
    }
    ++i;
  }
  return false;
}

void literal_forms(std::u16string_view alternative, std::vector<std::u16string>& forms, int depth) {
  // Each level resolves one choice, so this bounds the growth: eight groups of two give at most
  // 256 forms, and a branch that goes deeper adds none.
  if (depth > 8) return;
  std::u16string text(strip_outer_group(trim(alternative)));
  text = replace_all(std::move(text), u"\\b", u"");
  if (text.starts_with(u"^")) text.erase(0, 1);
  // An escaped dollar sign at the end is text, not an anchor, and is kept.
  if (text.ends_with(u"$") && !text.ends_with(u"\\$")) text.pop_back();
  text = simplify(text);
  if (expand_first_choice(text, forms, depth)) return;
  // White space escapes become blanks before the class test below, which would otherwise reject
  // the form for its "\s".
  text = replace_all(std::move(text), u"\\s+", u" ");
  text = replace_all(std::move(text), u"\\s?", u" ");
  text = replace_all(std::move(text), u"\\s*", u" ");
  text = replace_all(std::move(text), u"\\s", u" ");
  if (has_class_or_count(text)) {
    // Passed on with its signs; describe_target_term_pattern leaves such forms out of the
    // candidates.
    forms.push_back(text);
    return;
  }
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escaped sign is taken as text and so escapes the removal below: "3\.5" becomes "3.5".
    if (text[i] == u'\\' && i + 1 < text.size()) {
      out.push_back(text[++i]);
      continue;
    }
    // Only the sign is dropped, not the character it applies to, so "Zellen?" becomes "Zellen".
    if (std::u16string_view(u"?*+()[]{}^$").find(text[i]) != std::u16string_view::npos) continue;
    out.push_back(text[i]);
  }
  std::u16string collapsed;
  for (char16_t c : out) {
    if (is_trim_space(c)) {
      // Leading blanks are dropped and runs shrink to one; the trim below removes a last one.
      if (!collapsed.empty() && collapsed.back() != u' ') collapsed.push_back(u' ');
    } else {
      collapsed.push_back(c);
    }
  }
  forms.emplace_back(trim(collapsed));
}

// Tells whether a candidate still looks like a pattern, or holds no letter or digit at all, as "%"
// from "(%)" does.
bool structural_form(std::u16string_view form) {
  if (has_class_or_count(form)) return true;
  if (form.find_first_of(u"+*?") != std::u16string_view::npos) return true;
  if (form.find(u'[') != std::u16string_view::npos) return true;
  return !std::any_of(form.begin(), form.end(), [](char16_t c) { return u_isalnum(c); });
}

}  // namespace

// A term without pattern signs returns the default info. Otherwise "Zelle(n)?|Batterie" is split
// at the top level and yields the candidates "Zelle" and "Batterie".
TermPatternInfo describe_target_term_pattern(std::u16string_view term) {
  TermPatternInfo info;
  if (term.empty() || term.find_first_of(kPatternSigns) == std::u16string_view::npos) return info;
  info.is_pattern = true;
  std::u16string_view body = strip_outer_group(term);
  if (body.starts_with(u"\\b")) body.remove_prefix(2);
  if (body.ends_with(u"\\b")) body.remove_suffix(2);
  std::vector<std::u16string> forms;
  for (const auto alternative : split_alternatives(body)) literal_forms(alternative, forms, 0);
  for (auto& form : forms) {
    if (form.empty()) continue;
    if (has_class_or_count(form)) continue;
    // Different alternatives can reduce to the same spelling; the first one keeps its place.
    if (std::find(info.candidates.begin(), info.candidates.end(), form) == info.candidates.end()) {
      info.candidates.push_back(form);
    }
  }
  bool structural = false;
  for (const auto& candidate : info.candidates) structural = structural || structural_form(candidate);
  // One structural candidate marks the whole term. So does an empty list: the only form of "\d{4}"
  // was skipped above for its class.
  info.is_structural = info.candidates.empty() || structural;
  return info;
}

}  // namespace sorvantide::local_qa::glossary
