/*
 * Checks Chinese text for invisible characters, stray blanks, runs of marks, unpaired quotes,
 * half-width punctuation, leftover Latin words and repeated words. Apart from the repeat check,
 * the checks first collect spans to leave alone (code, addresses, formulas, citations) and turn
 * them into one flag per UTF-16 unit. Target findings are held in lists of check.scratch, while
 * source findings and repeats go through check.add. The foreign-word check builds SourceFacts once
 * and asks it about the target's Latin words. drop_foreign_words_seen_by_micro_units must run
 * after the target check and the measurement rules.
 */
#include "local_qa/chinese/chinese_text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <unicode/uchar.h>

#include "local_qa/glossary/glossary.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/punctuation/sentence_endings.hpp"
#include "local_qa/punctuation/spacing_after_punctuation.hpp"
#include "local_qa/regex.hpp"
#include "local_qa/words/name_text.hpp"

namespace sorvantide::local_qa::chinese {
namespace {

using numbers::code_point_at;
using numbers::code_point_before;
using numbers::code_point_width;
using numbers::is_han;

// Lowers ASCII letters only, which is enough for language codes and English names; Chinese
// language names pass through unchanged.
std::u16string lower_trimmed(std::string_view text) {
  std::u16string out(trim(to_utf16(text)));
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

// Moves by whole code points, so Han characters stored as surrogate pairs are recognised as well.
bool has_han(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); i += code_point_width(text, i)) {
    if (is_han(code_point_at(text, i))) return true;
  }
  return false;
}

bool has_kana(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); i += code_point_width(text, i)) {
    if (numbers::is_kana(code_point_at(text, i))) return true;
  }
  return false;
}

bool is_chinese_blank(char16_t c) { return c == u'\t' || c == u' ' || c == u'\u00A0' || c == u'\u3000'; }

bool in(std::u16string_view set, char16_t c) { return set.find(c) != std::u16string_view::npos; }

// Overlapping and unsorted spans are fine here, and a span that runs past the text is cut at size.
std::vector<bool> mask_of(std::size_t size, const std::vector<TextSpan>& spans) {
  std::vector<bool> mask(size, false);
  for (const TextSpan& span : spans) {
    for (std::size_t i = span.begin; i < std::min(span.end, size); ++i) mask[i] = true;
  }
  return mask;
}

// Tests the half-open range [begin, end). Positions beyond the mask count as unprotected.
bool any_protected(const std::vector<bool>& mask, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end && i < mask.size(); ++i) {
    if (mask[i]) return true;
  }
  return false;
}

void add_matches(std::vector<TextSpan>& spans, const Regex& pattern, std::u16string_view text) {
  for (const auto& m : pattern.find_all(text)) {
    // An empty match covers no character and would only add a useless span.
    if (m.end > m.begin) spans.push_back({m.begin, m.end});
  }
}

// Mark-up, maths, TeX and addresses: protected for every Chinese rule.
void add_markup_and_addresses(std::vector<TextSpan>& spans, std::u16string_view text) {
  // A TeX span stops at the next opening, so openings without an end cost one pass.
  static const Regex markup(
      u"<[^<>]*>|\\$[^$]*\\$|\\\\\\((?:(?!\\\\[()])[\\s\\S])*+\\\\\\)|\\\\\\[(?:(?!\\\\[\\[\\]])[\\s\\S])*+\\\\\\]");
  // An address ends at white space, a Han character or a Chinese stop, so Chinese text written
  // straight after it is still checked.
  static const Regex web(u"(?:(?<![A-Za-z0-9+.\\-])[A-Za-z][A-Za-z0-9+.\\-]*+://|www\\.)[^\\s\\p{Han}，。；！？]+", Regex::icase);
  static const Regex mail(u"(?<![A-Za-z0-9._%+\\-])[A-Za-z0-9._%+\\-]++@[A-Za-z0-9\\-]++(?:\\.[A-Za-z0-9\\-]++)+");
  add_matches(spans, markup, text);
  add_matches(spans, web, text);
  add_matches(spans, mail, text);
}

// Joins the spans of the punctuation rules with mark-up, maths and addresses. Without a context
// the ranges that depend on the source are left out.
std::vector<TextSpan> text_rule_protected_ranges(std::u16string_view text, const ProtectedRangeContext* context = nullptr) {
  std::vector<TextSpan> spans = chinese_protected_ranges(text, context);
  add_markup_and_addresses(spans, text);
  return spans;
}

// A non-empty paragraph id is what marks the segment as part of a paragraph, which allows the
// lead-in exception in add_source_dependent_ranges.
ProtectedRangeContext range_context(const SegmentCheck& check) {
  return {check.view.source.written, !check.segment().paragraph_id.empty()};
}

// Emoji (and the variation selector) around which a zero width joiner is part of the glyph.
bool is_emoji_part(char32_t c) {
  return c == 0xFE0F || (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF);
}

// The code is a single UTF-16 unit, so one comparison per unit of the text finds it.
struct InvisibleCharacter {
  char16_t code;
  std::string_view name;
};
constexpr std::array<InvisibleCharacter, 17> kInvisible = {{
    {u'\u200B', "ZERO WIDTH SPACE"},
    {u'\u200C', "ZERO WIDTH NON-JOINER"},
    {u'\u200D', "ZERO WIDTH JOINER"},
    {u'\u200E', "LEFT-TO-RIGHT MARK"},
    {u'\u200F', "RIGHT-TO-LEFT MARK"},
    {u'\u202A', "LEFT-TO-RIGHT EMBEDDING"},
    {u'\u202B', "RIGHT-TO-LEFT EMBEDDING"},
    {u'\u202C', "POP DIRECTIONAL FORMATTING"},
    {u'\u202D', "LEFT-TO-RIGHT OVERRIDE"},
    {u'\u202E', "RIGHT-TO-LEFT OVERRIDE"},
    {u'\u2060', "WORD JOINER"},
    {u'\u2066', "LEFT-TO-RIGHT ISOLATE"},
    {u'\u2067', "RIGHT-TO-LEFT ISOLATE"},
    {u'\u2068', "FIRST STRONG ISOLATE"},
    {u'\u2069', "POP DIRECTIONAL ISOLATE"},
    {u'\uFEFF', "ZERO WIDTH NO-BREAK SPACE / BOM"},
    {u'\u00AD', "SOFT HYPHEN"},
}};

// Reports one finding of the Chinese-text rule on one side.
struct Reporter {
  SegmentCheck& check;
  // Chooses the side's label in the message, the list the issue goes to and the side that is
  // highlighted.
  bool source_side;
  // Held by reference: the text must outlive the reporter, and the offsets given to report() count
  // its UTF-16 units.
  const std::u16string& text;
  // A message already reported for this segment: the run keeps only the first of equal
  // messages, so a hostile segment with thousands of equal findings builds one issue.
  std::unordered_set<std::string> reported = {};

  // Builds the message first, since the message decides whether this finding is new; only then is
  // an issue created and highlighted. The place at which a detail is first seen is therefore the
  // one shown.
  void report(RuleKey rule, TextKey category, std::u16string_view detail, std::size_t at, std::size_t length) {
    const Texts& texts = check.texts();
    const std::string side(texts.text(source_side ? TextKey::chineseTextTexts_source : TextKey::chineseTextTexts_target));
    std::string message = texts.format(TextKey::chineseTextTexts_message,
                                       {side, std::string(texts.text(category)), to_utf8(detail)});
    // Rule name and message are joined by a NUL so that the two parts cannot run together. The
    // same foreign word found at offsets 4 and 30 gives one issue, at 4.
    if (!reported.insert(std::string(rule_name(rule)) + '\0' + message).second) return;
    // Target findings wait in the scratch list, where drop_foreign_words_seen_by_micro_units can
    // still remove some of them.
    QAIssue& issue = source_side ? check.add(rule, Severity::minor, std::move(message))
                                 : check.add_to(check.scratch.chinese_text_issues, rule, Severity::minor, std::move(message));
    issue.suggestion = std::string(texts.text(TextKey::chineseTextTexts_suggestion));
    const std::u16string_view found = std::u16string_view(text).substr(at, length);
    if (source_side) {
      numbers::highlight_source(issue, found, at);
    } else {
      numbers::highlight_target(issue, found, at);
    }
  }
};

// Whether the Chinese-text rule looks at this side at all.
bool checks_side(std::string_view language, std::u16string_view text) {
  if (!is_chinese_text(language, text) || !has_han(text)) return false;
  // With no language given, Han together with kana is taken for Japanese and left alone. When the
  // language is given as Chinese, kana does not matter.
  return !(trim(to_utf16(language)).empty() && has_kana(text));
}

// Looks up each unit in kInvisible. The mask must be as long as the text, because it is indexed
// without a bounds check.
void report_invisible_characters(Reporter& reporter, const std::vector<bool>& is_protected) {
  const std::u16string& text = reporter.text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto found = std::find_if(kInvisible.begin(), kInvisible.end(),
                                    [&](const InvisibleCharacter& c) { return c.code == text[i]; });
    if (found == kInvisible.end() || is_protected[i]) continue;
    // A joiner between two emoji parts builds one combined glyph. At either end of the text, or
    // next to anything else, it is reported.
    if (text[i] == u'\u200D' && i > 0 && i + 1 < text.size() && is_emoji_part(code_point_before(text, i)) &&
        is_emoji_part(code_point_at(text, i + 1))) {
      continue;
    }
    char code[8];
    // The listed codes fit in four hex digits, so the buffer of eight has room for them and the
    // final NUL.
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(found->code));
    const std::u16string detail = to_utf16("U+" + std::string(code) + " " + std::string(found->name));
    reporter.report(RuleKey::chinese_invisible_character, TextKey::chineseTextTexts_invisibleCharacter, detail, i, 1);
  }
}

// Two or more Chinese sentence marks with only blanks between ("？！" and "！？" are usual).
std::vector<TextSpan> suspicious_runs(std::u16string_view text) {
  // Needs at least two marks, and the match ends on a mark, so blanks after the last one stay
  // outside the run.
  static const Regex run(u"[，。；：！？、](?:[\\t \\x{A0}\\x{3000}]*[，。；：！？、])+");
  std::vector<TextSpan> runs;
  for (const auto& m : run.find_all(text)) {
    std::u16string marks;
    for (std::size_t i = m.begin; i < m.end; ++i) {
      if (!is_chinese_blank(text[i])) marks += text[i];
    }
    // Compared without blanks, so "？ ！" is accepted here as well and its blank is left to
    // report_extra_spaces. A longer run such as "？！？" is still suspicious.
    if (marks == u"？！" || marks == u"！？") continue;
    runs.push_back({m.begin, m.end});
  }
  return runs;
}

// Treats each stretch of blanks as one unit and sorts it by its neighbours: Han on both sides, a
// mark on one side, or an end of the text. The runs let it leave alone a blank that lies inside a
// run of marks.
void report_extra_spaces(Reporter& reporter, const std::vector<bool>& is_protected, const std::vector<TextSpan>& runs) {
  const std::u16string& text = reporter.text;
  static constexpr std::u16string_view kAfter = u"，。；：！？、（［【《“‘「『";
  static constexpr std::u16string_view kBefore = u"）］】》”’」』";
  for (std::size_t i = 0; i < text.size();) {
    if (!is_chinese_blank(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_chinese_blank(text[end])) ++end;
    // One protected blank is enough to spare the whole stretch.
    const bool protected_blank = any_protected(is_protected, i, end);
    // Both neighbours exist in this branch, which the two lookups below depend on.
    if (!protected_blank && i > 0 && end < text.size()) {
      const char32_t before = code_point_before(text, i);
      const char32_t after = code_point_at(text, end);
      const std::u16string_view blanks = std::u16string_view(text).substr(i, end - i);
      // Asked before the punctuation test, so a blank between two Han characters gets the plain
      // extra-space finding.
      if (is_han(before) && is_han(after)) {
        reporter.report(RuleKey::chinese_extra_space, TextKey::chineseTextTexts_extraSpace, blanks, i, end - i);
      } else if (in(kAfter, text[i - 1]) || in(kBefore, text[end])) {
        // Strict on both sides: the blank must have marks of the run before and after it. In "，
        // 。" the blanks belong to the run and get no finding of their own.
        const bool inside_run = std::any_of(runs.begin(), runs.end(), [&](const TextSpan& r) { return r.begin < i && end < r.end; });
        if (!inside_run) {
          reporter.report(RuleKey::chinese_extra_space_near_punctuation,
                          TextKey::chineseTextTexts_extraSpaceNearPunctuation, blanks, i, end - i);
        }
      }
    } else if (!protected_blank && (i > 0 || end < text.size())) {
      // A blank at either end of the text next to a Chinese mark.
      const bool after_mark = i > 0 && in(kAfter, text[i - 1]);
      const bool before_mark = end < text.size() && in(kBefore, text[end]);
      if (after_mark || before_mark) {
        reporter.report(RuleKey::chinese_extra_space_near_punctuation, TextKey::chineseTextTexts_extraSpaceNearPunctuation,
                        std::u16string_view(text).substr(i, end - i), i, end - i);
      }
    }
    i = end;
  }
}

// --- foreign words --------------------------------------------------------------------------

// All capitals, a lower-case letter before a capital, two capitals at the start (with an
// optional lower-case letter between), or a hyphen part of two or more capitals.
bool is_abbreviation_or_mixed_case(std::u16string_view word) {
  // Words of this kind are not treated as foreign. "DNA" passes as all capitals, "mRNA" by a
  // lower-case letter before a capital, and "anti-CD3" by its hyphen part.
  static const Regex mixed(u"^[^a-z]*$|[a-z][A-Z]|^[A-Z][a-z]?[A-Z]|(?:^|-)[A-Z]{2,}");
  return mixed.search(word).has_value();
}

bool is_unit_word(std::u16string_view word) {
  // Case is ignored. The second part builds units from an optional prefix and a base, so "kDa" and
  // "mmol" are accepted without being listed one by one.
  static const Regex unit(
      u"^(?:mm|cm|km|nm|pm|mg|kg|ml|mol|mmol|ms|ns|pa|kpa|mpa|hz|khz|mhz|ghz|db|rad|cd|ohm|min|max|ppm|ppb|rpm"
      u"|[yzafpnumcdhkMGTPEZY\\x{B5}]?(?:mol|pa|hz|da|wb|bq|gy|sv|ev|wh|ah|kat))$",
      Regex::icase);
  return unit.full_match(word);
}

// Tests the shape and not a table of elements: each capital may be followed by one small letter.
// "NaOH" and "Co" fit, "Smith" does not.
bool is_element_run(std::u16string_view word) {
  static const Regex elements(u"^(?:[A-Z][a-z]?)+$");
  return elements.full_match(word);
}

const Regex& latin_word_pattern() {
  // A word starts with a letter that no letter or digit precedes, and takes in parts joined by a
  // hyphen, underscore or apostrophe. "anti-CD3" is one word, and the "mg" of "5mg" is not found
  // as a word. Source and target are cut by this same pattern, so their words can be compared.
  static const Regex latin_word(
      u"(?<![A-Za-z0-9\\x{C0}-\\x{24F}])[A-Za-z\\x{C0}-\\x{24F}][A-Za-z0-9\\x{C0}-\\x{24F}\\p{M}]*"
      u"(?:[-_'’][A-Za-z0-9\\x{C0}-\\x{24F}\\p{M}]+)*");
  return latin_word;
}

bool is_capitalised_name(std::u16string_view word) {
  static const Regex name(u"\\p{Lu}[\\p{Ll}\\p{M}]++(?:[-'’]\\p{Lu}?[\\p{Ll}\\p{M}]++)*+");
  // The length is taken after NFC, so an accent stored as a separate mark does not lengthen the
  // name. Names under four units, such as "Lee", are not compared for misspelling.
  return name.full_match(word) && words::nfc(word).size() >= 4;
}

// A compound of two parts ("anti-body"), compared in lower case.
struct Compound {
  // Both parts are stored in lower case and NFC for comparison; written keeps the spelling shown
  // in the issue.
  std::u16string first;
  std::u16string second;
  std::u16string written;
  std::size_t at = 0;
};

// Accepts a word with text on both sides of its first hyphen and no further joiner after it.
// "anti-body" gives "anti" and "body"; "a-b-c" and "anti-" give nothing.
std::optional<Compound> compound_of(std::u16string_view word, std::size_t at) {
  const std::size_t cut = word.find(u'-');
  if (cut == std::u16string_view::npos || cut == 0 || cut + 1 >= word.size()) return std::nullopt;
  if (word.find_first_of(u"-_'’", cut + 1) != std::u16string_view::npos) return std::nullopt;
  return Compound{words::lower_nfc(word.substr(0, cut)), words::lower_nfc(word.substr(cut + 1)), std::u16string(word), at};
}

// A final "s" is dropped from words of five or more letters not ending in "ss".
std::u16string singular(std::u16string_view word) {
  // "cells" becomes "cell" and "class" stays; a four-letter word such as "ions" is too short to be
  // cut.
  if (word.size() >= 5 && word.back() == u's' && !word.ends_with(u"ss")) return std::u16string(word.substr(0, word.size() - 1));
  return std::u16string(word);
}

// What the foreign-word rule asks of the source, worked out once per segment (asking per
// target word would cost the source's length for each word).
struct SourceFacts {
  // A view, so the source text must live as long as this object.
  std::u16string_view text;
  std::unordered_set<std::u16string> words;  // Latin words (NFC) and their "-" / "_" parts
  std::unordered_set<std::u16string> possessives;  // words written with "'s"
  bool has_reference = false;                      // see, et al, literature, patent or a year
  bool has_rna_seq = false;
  bool mentions_literature = false;   // literature, describ..., provided, patent, ...
  bool mentions_manufacturer = false;
  struct Name {
    std::u16string written;
    std::u16string folded;  // lower case without accents
    std::size_t at = 0;
  };
  std::vector<Name> names;  // capitalised names, first occurrence of each
  std::unordered_set<std::u16string> folded_names;  // the folded forms in `names`
  words::NearWords near_names;  // names by folded form
  std::vector<Compound> compounds;
  words::NearWords near_compounds;  // compounds by first part, then second part
  std::unordered_set<std::u16string> compound_spellings;
  // Keyed by the spelling as written, without NFC, because the offsets are used to read the source
  // around the word.
  std::unordered_map<std::u16string, std::vector<std::size_t>> places;  // word -> first places

  // One pass over the Latin words fills the sets, the name and compound lists and the places; a
  // few searches over the whole source then set the flags. Later questions are answered from these
  // without reading the whole source again.
  explicit SourceFacts(std::u16string_view source) : text(source) {
    for (const auto& m : latin_word_pattern().find_all(source)) {
      std::u16string_view word = source.substr(m.begin, m.end - m.begin);
      const std::u16string normal = words::nfc(word);
      words.insert(normal);
      // Adds the parts between "-" and "_", so "anti-CD3" also makes "anti" and "CD3" known. Empty
      // parts are skipped, and stepping from past the end stops the loop.
      for (std::size_t from = 0; from <= normal.size();) {
        const std::size_t cut = normal.find_first_of(u"-_", from);
        const std::size_t to = cut == std::u16string::npos ? normal.size() : cut;
        if (to > from) words.insert(normal.substr(from, to - from));
        from = to + 1;
      }
      for (std::u16string_view suffix : {std::u16string_view(u"'s"), std::u16string_view(u"’s")}) {
        if (normal.size() > suffix.size() && normal.ends_with(suffix)) {
          // The stem counts as a source word too: "Miller's" makes "Miller" known and marks it as
          // a possessive.
          words.insert(normal.substr(0, normal.size() - suffix.size()));
          possessives.insert(normal.substr(0, normal.size() - suffix.size()));
        }
      }
      if (is_capitalised_name(word)) {
        std::u16string folded = words::fold_case_and_accents(word);
        // Looked up by hash: a long source may name thousands of things.
        if (folded_names.insert(folded).second) {
          // The id is the index the name is about to get, so this has to come before push_back. It
          // also has to come before folded is moved away. Names have no first part, hence the
          // empty one.
          near_names.add({}, folded, names.size());
          names.push_back({std::u16string(word), std::move(folded), m.begin});
        }
      }
      if (auto compound = compound_of(word, m.begin)) {
        // Each compound once: a source repeating one must not make every lookup list it again.
        if (compound_spellings.insert(compound->first + u'\0' + compound->second).second) {
          near_compounds.add(compound->first, compound->second, compounds.size());
          compounds.push_back(std::move(*compound));
        }
      }
      const auto place = [&](std::u16string_view written) {
        auto& list = places[std::u16string(written)];
        // At most 16 places are kept for a spelling, which bounds the work of later loops over
        // them.
        if (list.size() < 16) list.push_back(m.begin);
      };
      place(word);
      for (std::u16string_view suffix : {std::u16string_view(u"'s"), std::u16string_view(u"’s")}) {
        // The stem of a possessive starts at the same offset, so asking for "Miller" also finds
        // "Miller's".
        if (word.size() > suffix.size() && word.ends_with(suffix)) place(word.substr(0, word.size() - suffix.size()));
      }
    }
    // The year part takes four digits from 1500 to 2099 that are not part of a longer number.
    static const Regex reference(u"\\bsee\\b|\\bet\\.?\\s*al\\b|literature|patent|(?<!\\d)(?:1[5-9]|20)\\d{2}(?!\\d)",
                                 Regex::icase);
    has_reference = reference.search(source).has_value();
    has_rna_seq = source.find(u"RNA-seq") != std::u16string_view::npos || source.find(u"RNA seq") != std::u16string_view::npos;
    static const Regex literature(u"literature|describ|provided|patent|mechanisms|presented|summari[sz]ed|incorporated",
                                  Regex::icase);
    mentions_literature = literature.search(source).has_value();
    static const Regex manufacturer(u"manufactur|supplier|vendor|\\b(?:Inc|Ltd|GmbH|Corp|LLC|Co)\\b", Regex::icase);
    mentions_manufacturer = manufacturer.search(source).has_value();
    // The default values of the members declared below are set before this body runs, so what is
    // stored here stays.
    first_comma = source.find(u',');
    static const Regex title_list(
        u"^\\s*+[A-Z][A-Za-z'’\\-]*+(?:\\s++(?:and\\s++|&\\s*+)?[A-Z][A-Za-z'’\\-]*+)*+\\s*+,\\s*+[A-Z][^(\\n]*+\\(");
    starts_with_title_list = first_comma != std::u16string_view::npos && title_list.search(source).has_value();
  }
  // The source's first comma, and whether the source starts with authors, a comma and a
  // bracketed title ("Miller Jones, A Study of Pumps (2010)").
  std::size_t first_comma = std::u16string_view::npos;
  bool starts_with_title_list = false;

  bool has(std::u16string_view word) const { return words.contains(words::nfc(word)); }

  // Where the source writes `word` as a whole word (its first few places).
  std::vector<std::size_t> occurrences(std::u16string_view word) const {
    // Looks for the exact spelling and returns an empty list when the source does not have it, so
    // callers can loop over it directly.
    const auto found = places.find(std::u16string(word));
    return found == places.end() ? std::vector<std::size_t>{} : found->second;
  }
};

bool has_any(std::u16string_view text, std::initializer_list<std::u16string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::u16string_view w) { return text.find(w) != std::u16string_view::npos; });
}

// Cuts the window at both ends of the text: with begin 10 and a reach of 50 it starts at 0.
std::u16string_view around(std::u16string_view text, std::size_t begin, std::size_t end, std::size_t reach) {
  const std::size_t from = begin > reach ? begin - reach : 0;
  return text.substr(from, std::min(text.size(), end + reach) - from);
}

// Returns up to reach units that end right before at. The patterns run on it end in "$", so they
// have to finish directly at the word.
std::u16string_view before_at(std::u16string_view text, std::size_t at, std::size_t reach) {
  const std::size_t from = at > reach ? at - reach : 0;
  return text.substr(from, at - from);
}

// A capitalised word that the target keeps because the text cites or credits it.
bool is_cited_name(const SourceFacts& source, std::u16string_view target, std::u16string_view word, std::size_t at) {
  const std::size_t end = at + word.size();
  // Takes an optional initial after the name, then 等人, "et al" or a year, as in "Smith等人" or
  // "Smith J. (2010)".
  static const Regex cited(u"\\s*(?:[A-Z]\\.?\\s*)?(?:等人|et\\.?\\s*al|[(（]?(?:1[5-9]|20)\\d{2}(?!\\d))");
  if (cited.match_at(target, end)) return true;
  // Both sides must agree: a citation word within 50 units in the target and some reference in the
  // source.
  if (has_any(around(target, at, end, 50), {u"参见", u"文献", u"专利"}) && source.has_reference) return true;
  const std::u16string_view after = target.substr(end);
  std::u16string_view before = target.substr(0, at);
  while (!before.empty() && numbers::is_white_space(before.back())) before.remove_suffix(1);
  if (before.ends_with(u"参见") && after.starts_with(u"的研究")) return true;
  // The target's 的 after the name mirrors an English possessive, so "Smith的" is kept when the
  // source writes "Smith's".
  if (after.starts_with(u"的") && source.possessives.contains(words::nfc(word))) return true;

  static const Regex source_reports(u"\\s++(?:also\\s++)?(?:describes|reports|demonstrates|shows)\\b");
  static const Regex target_reports(u"\\s*+还?(?:描述|报道|展示)");
  static const Regex credited(u"\\b(?:by|in)\\s++(?:[A-Z][A-Za-z'’\\-]*+\\s++(?:(?:and|&)\\s++)?)?$");
  static const Regex work_of(u"\\b(?:system|method|approach|work)\\s++of\\s++(?:the\\s++)?$", Regex::icase);
  const bool reported_in_target = target_reports.match_at(target, end).has_value();
  for (const std::size_t o : source.occurrences(word)) {
    // The reporting verb has to follow the name on both sides, as in "Smith describes" and
    // "Smith描述".
    if (reported_in_target && source_reports.match_at(source.text, o + word.size())) return true;
    // Allows one more capitalised name between the preposition and the word, so "Smith" is
    // credited in "by Jones and Smith".
    if (source.mentions_literature && credited.search(before_at(source.text, o, 90))) return true;
    if (after.starts_with(u"的") && work_of.search(before_at(source.text, o, 60))) return true;
    // Names before the first comma are taken as authors when the source opens with authors and a
    // bracketed title.
    if (source.starts_with_title_list && o < source.first_comma) return true;
  }
  return false;
}

// A Latin phrase of the target that the source has too and that names a product: marked
// "®" or "™", or named as software, a reagent, a dye... or a manufacturer's name.
bool is_product_phrase(const SourceFacts& source, std::u16string_view target, std::size_t at, std::size_t end) {
  // First widens the word to a phrase, then demands that the source contain that phrase unchanged,
  // and only then looks for signs of a product. A phrase the source lacks is refused even with a
  // mark.
  const auto is_word_unit = [](char16_t c) { return numbers::is_ascii_alnum(c) || c == u'-'; };
  const auto is_mark = [](char16_t c) { return c == u'®' || c == u'™'; };
  // Stretch over neighbouring words joined by one space; a mark ends the phrase.
  // At most eight words on either side: a name is not a whole paragraph.
  constexpr int kMaxWords = 8;
  std::size_t begin = at;
  // Each round steps over one space and the word before it. Two spaces or any other character ends
  // the phrase.
  for (int words_before = 0; words_before < kMaxWords && begin >= 2 && target[begin - 1] == u' ' && is_word_unit(target[begin - 2]);
       ++words_before) {
    std::size_t word_begin = begin - 1;
    while (word_begin > 0 && is_word_unit(target[word_begin - 1])) --word_begin;
    begin = word_begin;
  }
  std::size_t stop = end;
  while (stop < target.size() && is_word_unit(target[stop])) ++stop;
  for (int words_after = 0; words_after < kMaxWords && stop + 1 < target.size() && target[stop] == u' ' && is_word_unit(target[stop + 1]);
       ++words_after) {
    ++stop;
    while (stop < target.size() && is_word_unit(target[stop])) ++stop;
  }
  // A mark right after the word (or after a later word of the phrase) closes it.
  std::size_t mark_at = std::u16string_view::npos;
  // The widening stops at a mark, so stop itself is included in the search. For "Alpha Beta™" seen
  // from "Alpha", stop is the offset of "™".
  for (std::size_t i = end; i <= stop && i < target.size(); ++i) {
    if (is_mark(target[i])) {
      mark_at = i;
      break;
    }
    if (i < stop && !is_word_unit(target[i]) && target[i] != u' ') break;
  }
  if (mark_at == std::u16string_view::npos && end < target.size() && is_mark(target[end])) mark_at = end;
  const std::size_t phrase_end = mark_at != std::u16string_view::npos ? mark_at : stop;
  // The mark is left out, so a source without "®" or "™" still matches.
  const std::u16string_view phrase = target.substr(begin, phrase_end - begin);
  // Where the source writes the phrase, found from the word's own places in the source
  // (reading the whole source once per target word would cost its length each time).
  std::vector<std::size_t> phrase_places;
  // at - begin is how far the word lies inside the phrase. If it is 6 and the source has the word
  // at 20, the phrase is compared at 14; a place closer to the start than 6 cannot hold it.
  for (const std::size_t o : source.occurrences(target.substr(at, end - at))) {
    if (o >= at - begin && source.text.substr(o - (at - begin), phrase.size()) == phrase) phrase_places.push_back(o - (at - begin));
  }
  if (phrase.empty() || phrase_places.empty()) return false;
  if (mark_at != std::u16string_view::npos) return true;

  static const Regex mixed_case(u"[a-z][A-Z]");
  static const Regex two_capitalised(u"[A-Z][A-Za-z0-9\\-]*+ [A-Z][A-Za-z0-9\\-]*+");
  static const Regex abbreviation(u"(?<![A-Za-z])[A-Z]{2,}(?![a-z])");
  const bool mixed = mixed_case.search(phrase).has_value();
  const bool two_names = two_capitalised.full_match(phrase);
  const std::u16string_view near = around(target, begin, phrase_end, 30);
  // A product noun nearby is not enough: the phrase itself must also look like a name, by mixed
  // case, two capitalised words or an abbreviation.
  if (has_any(near, {u"软件", u"热循环仪", u"递送剂", u"粘合剂", u"试剂", u"染料"}) &&
      (mixed || two_names || abbreviation.search(phrase))) {
    return true;
  }
  if (mixed && source.mentions_manufacturer) return true;
  // For delivery the source has to confirm that the phrase is the means, with "by", "using" or
  // "with" directly before it.
  if (two_names && has_any(near, {u"递送"})) {
    static const Regex means(u"\\b(?:by|using|with)\\s++(?:the\\s++)?$", Regex::icase);
    for (const std::size_t o : phrase_places) {
      if (means.search(before_at(source.text, o, 20))) return true;
    }
  }
  return false;
}

// A Latin word of a Chinese target that may stay in Latin script.
bool is_retained_name(const SourceFacts& source, std::u16string_view target, std::u16string_view word, std::size_t at) {
  const std::size_t end = at + word.size();
  std::u16string_view bare = word;
  for (std::u16string_view suffix : {std::u16string_view(u"'s"), std::u16string_view(u"’s")}) {
    // Drops a possessive ending, so "Miller's" in the target is looked up as "Miller".
    if (bare.size() > suffix.size() && bare.ends_with(suffix)) bare.remove_suffix(suffix.size());
  }
  const std::u16string_view before = target.substr(0, at);
  const bool rna_seq = word == u"seq" && (before.ends_with(u"RNA-") || before.ends_with(u"RNA ") || before.ends_with(u"RNA")) &&
                       source.has_rna_seq;
  if (!source.has(bare)) return rna_seq;
  if (rna_seq) return true;

  if (words::is_biological_name(word)) return true;
  static const std::vector<std::u16string_view> contextual = {u"Alu", u"Nuc", u"Cys", u"Tyr", u"Het", u"UniProt",
                                                              u"Uniprot", u"Digenome", u"Digenome-seq"};
  // These short names are kept only when a word within 50 units shows the biological or database
  // sense.
  if (std::find(contextual.begin(), contextual.end(), word) != contextual.end() &&
      has_any(around(target, at, end, 50), {u"序列", u"重复", u"结构域", u"突变", u"外显子", u"杂合", u"标识符", u"数据库",
                                            u"分析", u"脱靶", u"鉴定", u"计数", u"生物化学", u"方法"})) {
    return true;
  }
  if (word == u"sn" && before.ends_with(u"-") && end < target.size() && target[end] == u'-' &&
      has_any(around(target, at, end, 50), {u"甘油", u"磷脂"})) {
    return true;
  }
  static const Regex after_digit_unit(u"^(?:bp|kb|Mb|Gb|nt|aa|mpk|[yzafpnumcdhkMGTPEZY\\x{B5}]?g)$");
  // After a number, with or without a blank ("500 bp", "5mg").
  std::size_t number_end = at;
  while (number_end > 0 && numbers::is_blank(target[number_end - 1])) --number_end;
  // "bp", "kb" or "mg" counts as a unit only after a digit; blanks between the two are allowed.
  if (number_end > 0 && numbers::is_ascii_digit(target[number_end - 1]) && after_digit_unit.full_match(word)) return true;

  // Only a word that starts with a capital is tested as a cited name.
  if (word.size() >= 2 && u_isupper(code_point_at(word, 0)) && is_cited_name(source, target, word, at)) return true;
  return is_product_phrase(source, target, at, end);
}

// The cover ranges of the foreign-word rule: the given protected spans and glossary targets.
std::vector<bool> foreign_word_cover(const SegmentCheck& check, const std::u16string& text, std::vector<bool> cover) {
  if (const auto* glossary = check.run.maps.glossary.get()) {
    const std::u16string folded = glossary::fold_for_prefilter(text);
    for (const std::uint32_t g : glossary->target_candidates(text)) {
      for (const auto& occurrence : glossary->occurrences(text, folded, glossary->groups()[g].target_matchers)) {
        for (std::size_t i = occurrence.index; i < occurrence.end && i < cover.size(); ++i) cover[i] = true;
      }
    }
  }
  return cover;
}

bool is_bracket_span(std::u16string_view text, const TextSpan& span) {
  // Checks that the ends are an opening and a closing bracket, not that they are of the same kind.
  return span.size() >= 2 && in(u"([（［", text[span.begin]) && in(u")]）］", text[span.end - 1]);
}

// Reports a retained element of the target that differs slightly from the source's.
void report_retained_mismatch(Reporter& reporter, std::u16string_view source_word, std::size_t source_at,
                              std::u16string_view target_word, std::size_t target_at) {
  // Does not go through Reporter::report, since this message names two words and the issue is
  // highlighted on both sides. It uses the same set of reported messages, so repeats are dropped
  // alike.
  SegmentCheck& check = reporter.check;
  const Texts& texts = check.texts();
  const std::string category(texts.category(RuleKey::chinese_retained_element));
  std::string message = texts.format(TextKey::retainedElementTexts_message, {category, to_utf8(source_word), to_utf8(target_word)});
  if (!reporter.reported.insert(std::string(rule_name(RuleKey::chinese_retained_element)) + '\0' + message).second) return;
  QAIssue& issue =
      check.add_to(check.scratch.chinese_text_issues, RuleKey::chinese_retained_element, Severity::minor, std::move(message));
  issue.suggestion = std::string(texts.text(TextKey::chineseTextTexts_suggestion));
  numbers::highlight_source(issue, source_word, source_at);
  numbers::highlight_target(issue, target_word, target_at);
}

// Hyphenated lower-case words in the target's brackets ("（anti-bodi）") whose second part is
// one edit away from the one source compound with the same first part.
void report_bracketed_compounds(Reporter& reporter, const SourceFacts& source, const std::vector<TextSpan>& protected_spans) {
  // Besides small letters and blanks the bracket may hold the words for "or" and "and", so a list
  // such as "（anti-bodi或anti-gen）" is read too.
  static const Regex lower_bracket(u"[(（\\[［][a-z \\t\\x{A0}\\-或和与及]++[)）\\]］]");
  static const Regex compound(u"(?<![A-Za-z\\-])[a-z]{3,}-[a-z]{4,}(?![A-Za-z\\-])");
  const std::u16string& text = reporter.text;
  const auto brackets = lower_bracket.find_all(text);
  if (brackets.empty() || source.compounds.empty()) return;
  std::vector<TextSpan> cover_spans;
  for (const TextSpan& span : protected_spans) {
    // A bracket without Han is itself a protected span. Leaving out the spans that equal these
    // brackets is what lets the words inside be seen; other spans keep protecting them.
    const bool lower_case_bracket = std::any_of(brackets.begin(), brackets.end(), [&](const RegexMatch& b) {
      return b.begin == span.begin && b.end == span.end;
    });
    if (!lower_case_bracket) cover_spans.push_back(span);
  }
  const std::vector<bool> cover = foreign_word_cover(reporter.check, text, mask_of(text.size(), cover_spans));
  for (const auto& bracket : brackets) {
    // Without its brackets. Offsets in content need bracket.begin + 1 added to become offsets in
    // the text.
    const std::u16string_view content = std::u16string_view(text).substr(bracket.begin + 1, bracket.end - bracket.begin - 2);
    for (const auto& m : compound.find_all(content)) {
      const std::size_t at = bracket.begin + 1 + m.begin;
      const std::size_t end = bracket.begin + 1 + m.end;
      if (any_protected(cover, at, end)) continue;
      const std::u16string_view word = std::u16string_view(text).substr(at, end - at);
      // The pattern allows exactly one hyphen with letters on both sides, so a compound is always
      // returned here.
      const Compound target = *compound_of(word, at);
      const std::u16string second = singular(target.second);
      // Only compounds within one edit of this one can equal it once a plural "s" is dropped.
      const auto close = source.near_compounds.near(target.first, target.second);
      // A plural is no misspelling: "anti-bodys" and "anti-body" are equal once the "s" is
      // dropped. "anti-bodi" stays different from "anti-body" and goes on.
      const bool same = std::any_of(close.begin(), close.end(), [&](std::size_t id) {
        return singular(source.compounds[id].second) == second;
      });
      if (same) continue;
      std::vector<const Compound*> near;
      for (const std::size_t id : source.near_compounds.near(target.first, target.second)) {
        const Compound& c = source.compounds[id];
        const bool listed = std::any_of(near.begin(), near.end(), [&](const Compound* n) { return n->written == c.written; });
        if (!listed) near.push_back(&c);
      }
      // With no close compound there is nothing to compare, and with two it is unclear which one
      // was meant.
      if (near.size() != 1) continue;
      report_retained_mismatch(reporter, near.front()->written, near.front()->at, word, at);
    }
  }
}

// Whether a capitalised name covered only by protected brackets with Han stays covered:
// only when the rest of its bracket (bracketed abbreviations aside) holds Latin, Greek,
// digits or an operator.
bool covered_name_in_han_bracket(std::u16string_view text, const std::vector<TextSpan>& protected_spans,
                                 std::size_t at, std::size_t end, bool& decided) {
  static const Regex abbreviation(u"[(（][A-Z]{2,}[)）]");
  static const Regex technical(u"[A-Za-z\\x{0370}-\\x{03FF}0-9=<>≤≥+*/]");
  // Stays false when no span holds the whole name, or when a plain span does; the caller then
  // leaves the name covered whatever is returned.
  decided = false;
  bool covered = false;
  for (const TextSpan& span : protected_spans) {
    if (!(span.begin <= at && end <= span.end)) continue;
    if (!is_bracket_span(text, span) || !has_han(text.substr(span.begin, span.size()))) return false;  // plainly covered
    std::u16string rest(text.substr(span.begin + 1, span.size() - 2));
    // The name itself is blanked so that its own letters do not count as technical content. In
    // "（Jonson方法）" nothing technical is left, so the name is uncovered; in "（Jonson法，n=3）" the
    // "n=3" keeps it covered.
    std::fill(rest.begin() + static_cast<std::ptrdiff_t>(at - span.begin - 1),
              rest.begin() + static_cast<std::ptrdiff_t>(end - span.begin - 1), u' ');
    for (const auto& m : abbreviation.find_all(rest)) std::fill(rest.begin() + m.begin, rest.begin() + m.end, u' ');
    decided = true;
    covered = covered || technical.search(rest).has_value();
  }
  return covered;
}

// Checks bracketed compounds first, then walks over the Latin words. A word that is neither
// covered nor exempt is reported as a misspelt source name when exactly one name is close, and
// otherwise as a foreign word. Two masks are needed: cover releases names in brackets, while
// is_protected still hides them from the foreign-word finding.
void report_foreign_words(Reporter& reporter, const std::vector<TextSpan>& protected_spans) {
  SegmentCheck& check = reporter.check;
  const std::u16string& text = reporter.text;
  const SourceFacts source(check.view.source.written);
  report_bracketed_compounds(reporter, source, protected_spans);

  const std::vector<bool> is_protected = mask_of(text.size(), protected_spans);
  // A bracket holding one capitalised name ("（Jonson）") does not hide the name.
  static const Regex bracketed_name(u"[(（\\[［]\\p{Lu}[\\p{Ll}\\p{M}]++(?:[-'’]\\p{Lu}?[\\p{Ll}\\p{M}]++)*+[)）\\]］]");
  std::vector<TextSpan> cover_spans;
  for (const TextSpan& span : protected_spans) {
    // The pattern needs both brackets, so the size is at least two when the content is cut out.
    // The second test adds the minimum name length.
    const bool single_name = bracketed_name.full_match(std::u16string_view(text).substr(span.begin, span.size())) &&
                             is_capitalised_name(std::u16string_view(text).substr(span.begin + 1, span.size() - 2));
    if (!single_name) cover_spans.push_back(span);
  }
  // Kept apart from cover because a glossary term has to stay covered even where a bracketed name
  // would be released.
  const std::vector<bool> glossary_cover = foreign_word_cover(check, text, std::vector<bool>(text.size(), false));
  std::vector<bool> cover = mask_of(text.size(), cover_spans);
  for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = cover[i] || glossary_cover[i];

  for (const auto& m : latin_word_pattern().find_all(text)) {
    const std::u16string_view word = std::u16string_view(text).substr(m.begin, m.end - m.begin);
    const bool name = is_capitalised_name(word);
    if (any_protected(cover, m.begin, m.end)) {
      bool decided = false;
      // The order matters: covered_name_in_han_bracket sets decided, which is read after it. The
      // name is released only when a bracket with Han decided so and no span or glossary term
      // speaks against it.
      const bool stays = !name || any_protected(glossary_cover, m.begin, m.end) ||
                         covered_name_in_han_bracket(text, cover_spans, m.begin, m.end, decided) || !decided;
      if (stays) continue;
    }
    const auto letters = std::count_if(word.begin(), word.end(), [](char16_t c) { return numbers::is_latin_letter(c); });
    // Leaves out single letters, abbreviations, units and formulas, which Chinese text keeps in
    // Latin script.
    if (letters < 2 || is_abbreviation_or_mixed_case(word) || is_unit_word(word) || is_element_run(word)) continue;
    if (is_retained_name(source, text, word, m.begin)) continue;
    if (name) {
      const std::u16string folded = words::fold_case_and_accents(word);
      const std::vector<std::size_t> close = source.near_names.near({}, folded);
      // A name equal to the source's apart from case and accents is not a misspelling. It may
      // still be reported as a foreign word below.
      const bool known = std::any_of(close.begin(), close.end(), [&](std::size_t id) { return source.names[id].folded == folded; });
      const SourceFacts::Name* near = close.size() == 1 && !known ? &source.names[close.front()] : nullptr;
      const std::size_t near_count = known ? 0 : close.size();
      if (near_count == 1) {
        report_retained_mismatch(reporter, near->written, near->at, word, m.begin);
        continue;
      }
    }
    // A name released from "（Jonson）" ends here when no close source name was found: a bracketed
    // name can be reported as misspelt but not as foreign.
    if (any_protected(is_protected, m.begin, m.end)) continue;
    reporter.report(RuleKey::chinese_foreign_word, TextKey::chineseTextTexts_foreignWord, word, m.begin, word.size());
  }
}

// --- punctuation width --------------------------------------------------------------------

struct OpenMark {
  char16_t mark;
  std::size_t at;
};

// Takes the opening half-width mark and returns the full-width pair; the default case serves the
// single quote.
std::u16string_view suggested_pair(char16_t open) {
  switch (open) {
    case u'(': return u"（）";
    case u'[': return u"［］";
    case u'"': return u"“”";
    default: return u"‘’";
  }
}

// Straight quotes are in this set and in the one for opening marks, because their form does not
// show the direction.
bool is_closing_mark(char16_t c) { return in(u"）)]］】”’\"'", c); }
bool is_opening_mark(char16_t c) { return in(u"（([［【“‘\"'", c); }

// Looks back from the mark to the last sentence end or line break; what follows the mark does not
// count.
bool clause_has_han(std::u16string_view text, std::size_t mark) {
  std::size_t begin = mark;
  while (begin > 0 && !in(u"。！？；.!?;\n", text[begin - 1])) --begin;
  return has_han(text.substr(begin, mark - begin));
}

// Number ratios: a number, text without Chinese punctuation or brackets, ":" and a number.
// Each colon looks back only to the previous boundary, so a long text costs one pass.
void add_number_ratios(std::vector<TextSpan>& spans, std::u16string_view text) {
  static constexpr std::u16string_view kBoundary = u"，。；：！？、()（）[]［］【】:\n";
  std::size_t clause = 0;  // where the text since the last boundary starts
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kBoundary.find(text[i]) == std::u16string_view::npos) continue;
    if (text[i] == u':') {
      // Blanks after the colon are allowed, but digits must follow them.
      std::size_t after = i + 1;
      while (after < text.size() && numbers::is_white_space(text[after])) ++after;
      std::size_t digits_end = after;
      while (digits_end < text.size() && numbers::is_ascii_digit(text[digits_end])) ++digits_end;
      if (digits_end > after) {
        for (std::size_t k = clause; k < i; ++k) {
          // Finds the first number of the clause, passing over digits in the middle of a number
          // and decimals after ".". In "比例为3:5" the span runs from the 3 to behind the 5.
          if (!numbers::is_ascii_digit(text[k]) || (k > 0 && (numbers::is_ascii_digit(text[k - 1]) || text[k - 1] == u'.'))) continue;
          spans.push_back({k, digits_end});
          break;
        }
      }
    }
    // The colon is a boundary too, so in "1:2:3" the second ratio starts at the 2.
    clause = i + 1;
  }
}

std::vector<std::size_t> colon_positions(std::u16string_view text, bool full_width_too) {
  std::vector<std::size_t> colons;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u':' || (full_width_too && text[i] == u'：')) colons.push_back(i);
  }
  return colons;
}

// The ranges that compare the text with its segment's source.
void add_source_dependent_ranges(std::vector<TextSpan>& spans, std::u16string_view text, const ProtectedRangeContext& context) {
  const std::u16string_view source = context.source;
  const std::vector<std::size_t> colons = colon_positions(text, true);
  // Only half-width colons count in the source, while the target may use either width. The two
  // lists are compared by position, which needs equal counts.
  const std::vector<std::size_t> source_colons = colon_positions(source, false);
  // A colon whose source counterpart follows a Latin word and precedes a hyphenated word
  // or an anti... word ("Reagent: anti-CD3").
  if (!colons.empty() && colons.size() == source_colons.size()) {
    static const Regex word_before(u"[A-Za-z][A-Za-z0-9\\-]*+\\s*+$");
    static const Regex word_after(u"\\s*+(?:[A-Za-z0-9]++-[A-Za-z0-9]|anti)", Regex::icase);
    for (std::size_t k = 0; k < colons.size(); ++k) {
      const std::size_t at = source_colons[k];
      // A window of 64 units is enough for the word before the colon and keeps the search short.
      const std::size_t from = at > 64 ? at - 64 : 0;
      if (word_before.search(source.substr(from, at - from)) && word_after.match_at(source, at + 1)) {
        spans.push_back({colons[k], colons[k] + 1});
      }
    }
  }
  // A paragraph's lead-in: source and text both end with the same Latin word and ":".
  if (context.in_paragraph) {
    static const Regex lead_in(u"([A-Za-z]++)\\s*+:\\s*+$");
    const auto source_end = lead_in.search(source);
    // For a text of blanks only, npos + 1 wraps to 0 and the result is empty, so the search finds
    // nothing.
    const std::u16string_view trimmed = text.substr(0, text.find_last_not_of(u" \t\r\n\u00A0\u3000") + 1);
    const auto text_end = lead_in.search(trimmed);
    if (source_end && text_end && numbers::group_text(*source_end, source, 1) == numbers::group_text(*text_end, trimmed, 1)) {
      // The match ends in ":", so rfind finds that colon, and only the colon is protected.
      const std::size_t last = trimmed.rfind(u':');
      spans.push_back({last, last + 1});
    }
  }
  // Ratios named as such: every ":" before a digit whose clause holds a digit.
  if (has_any(text, {u"比率", u"比值", u"比例"}) && colons.size() >= 2 && colon_positions(source, true).size() >= 2) {
    for (const std::size_t at : colons) {
      if (at + 1 >= text.size() || !numbers::is_ascii_digit(text[at + 1])) continue;
      std::size_t begin = at;
      while (begin > 0 && !in(u"，。；！？、,;\n", text[begin - 1])) --begin;
      // A colon does not end the clause here, so in "比例为1:2:3" the second colon has digits before
      // it as well.
      const std::u16string_view clause = text.substr(begin, at - begin);
      if (std::any_of(clause.begin(), clause.end(), [](char16_t c) { return numbers::is_ascii_digit(c); })) {
        spans.push_back({at, at + 1});
      }
    }
  }
  // A year heading ("2019年:") where the source has a year.
  static const Regex han_year(u"(?<!\\d)(?:1[5-9]|20)\\d{2}\\s*+年");
  static const Regex year(u"(?<!\\d)(?:1[5-9]|20)\\d{2}(?!\\d)");
  const std::u16string_view trimmed = trim(text);
  const bool heading_end = !trimmed.empty() && (trimmed.back() == u';' || trimmed.back() == u':');
  if (heading_end && std::none_of(trimmed.begin(), trimmed.end(), [](char16_t c) { return numbers::is_ascii_letter(c); }) &&
      han_year.search(trimmed) && year.search(source)) {
    // Protects the whole text, since a heading of this kind is nothing but the year and its mark.
    spans.push_back({0, text.size()});
  }
  // Square brackets with Han and digits ("[实施例1]") where the source brackets a digit.
  static const Regex han_number_bracket(u"[\\[［]\\p{Han}++\\d++(?:至\\d++)?[\\]］]");
  static const Regex digit_bracket(u"[(\\[（［][^()\\[\\]（）［］\\n]*?\\d[^()\\[\\]（）［］\\n]*+[)\\]）］]");
  const auto han_numbers = han_number_bracket.find_all(text);
  if (!han_numbers.empty() && digit_bracket.search(source)) {
    for (const auto& m : han_numbers) spans.push_back({m.begin, m.end});
  }
}

}  // namespace

// Decides by the language when one is given and by the text when none is. A code is cut at its
// first "-" or "_", so "zh-Hans" counts as "zh"; otherwise a Chinese language name anywhere in the
// string is enough.
bool is_chinese_text(std::string_view language, std::u16string_view text) {
  const std::u16string lang = lower_trimmed(language);
  if (lang.empty()) return has_han(text);
  const std::u16string code = lang.substr(0, lang.find_first_of(u"-_"));
  if (code == u"zh" || code == u"zho" || code == u"chi" || code == u"cmn") return true;
  return has_any(lang, {u"chinese", u"中文", u"汉语", u"漢語", u"简体", u"簡體", u"繁体", u"繁體"});
}

// Stricter than is_chinese_text: codes such as "zho" or "cmn" are not accepted, and without a
// language a text with kana is refused.
bool is_chinese_target(std::string_view language, std::u16string_view text) {
  const std::u16string lang = lower_trimmed(language);
  if (lang.empty()) return has_han(text) && !has_kana(text);
  return lang == u"chinese" || lang == u"zh" || lang.starts_with(u"zh-") || lang.starts_with(u"zh_");
}

// Collects one span per match of the patterns, then the ranges that need more than a pattern. The
// spans may overlap and are not sorted, which mask_of allows. A null context leaves out the ranges
// that compare with the source.
std::vector<TextSpan> chinese_protected_ranges(std::u16string_view text, const ProtectedRangeContext* context) {
  // Each pattern is one kind of span; all avoid nested repetition so that a hostile segment
  // cannot make them backtrack.
  static const std::vector<Regex> patterns = [] {
    std::vector<Regex> list;
    const auto add = [&](std::u16string_view pattern, unsigned flags = Regex::none) { list.emplace_back(pattern, flags); };
    // Code.
    add(u"```[\\s\\S]*?(?:```|$)|`[^`\\n]*`");
    // File paths, file names and bare extensions.
    add(u"(?:(?<![A-Za-z])[A-Za-z]:[\\\\/]|\\\\\\\\|\\.\\.?/)[^\\s，。；！？\"'“”‘’<>]*");
    // Covers the dot in names such as "report.docx", so that it is not taken for a half-width full
    // stop.
    add(u"(?<![\\w\\-])[\\w\\-]*+\\.(?:txt|pdf|docx|doc|sdlxliff|xlsx|xls|csv|json|xml|html|htm|js|ts|exe|dll|zip)(?![A-Za-z0-9])",
        Regex::icase);
    // Abbreviations and initials.
    add(u"(?<![A-Za-z])(?:e\\.g\\.|i\\.e\\.|et al\\.|Dr\\.|Mrs\\.|Mr\\.|Ms\\.|Prof\\.|Figs\\.|Fig\\.|Nos\\.|No\\.|Inc\\.|Ltd\\."
        u"|etc\\.|vs\\.|ca\\.|approx\\.|min\\.|sec\\.|hr\\.)");
    add(u"(?<![A-Za-z])(?:[A-Z]\\.){2,}|(?<![A-Za-z])[A-Z]\\.(?=\\s*[A-Z][a-z])");
    // Numbers with groups, digits with "!", list labels before Han text.
    add(u"(?<!\\d)\\d++(?:[.,:]\\d++)++|(?<!\\d)\\d++!");
    // Protects the dot or bracket of a label such as "1." or "(2)" in front of Han text.
    add(u"(?:^|(?<=[\\s，。；：]))\\(?\\d+[.)](?=\\s*\\p{Han})");
    // Variant notations (p.Arg12Cys, c.123A>G).
    add(u"(?<![A-Za-z])[pcgmnr]\\.[A-Za-z0-9_>*+\\-]+");
    // Word lists before an operator, conditional expressions, mark-up tags.
    add(u"(?<![\\w,;:])(?<![,;:]\\s)[A-Za-z]\\w*+(?:\\s*+[,;:]\\s*+[A-Za-z]\\w*+)++\\s*+(?=[=<>≤≥)])");
    add(u"(?<!\\w)\\w++\\s*+\\?\\s*+\\w++\\s*+:\\s*+\\w++");
    add(u"<[^<>]*>");
    // Citations: Latin names before 等人 or et al.
    add(u"(?<![A-Za-z'’\\-])(?:[A-Z][A-Za-z'’\\-]*+[\\s,]++(?:and\\s+)?){0,4}[A-Z][A-Za-z'’\\-]*+\\s*+(?:等人|et al\\.?)");
    // A Latin name with 等人, an optional bracketed year and a capitalised reference text
    // ("Smith等人（2010）Nature 5:12"), or with a comma and a year ("Smith等人, 2010").
    add(u"(?<![A-Za-z'’\\-])[A-Z][A-Za-z'’\\-]*+\\s*+等人\\s*+(?:[(（]\\s*+(?:1[5-9]|20)\\d{2}[a-z]?\\s*+[)）])?[\\s,，]*+"
        u"[A-Z][^\\p{Han}，。；！？\\n]*+");
    add(u"(?<![A-Za-z'’\\-])[A-Z][A-Za-z'’\\-]*+\\s*+等人\\s*+[,，]\\s*+(?:1[5-9]|20)\\d{2}(?!\\d)[a-z]?");
    // A Latin title followed by a bracketed reference and its text ("Nature Methods (2010) 7:12").
    // A title is at most twelve words, so a long run of words is not read again from each capital.
    add(u"(?<![A-Za-z'’\\-])[A-Z][A-Za-z'’\\-]*+(?:[ \\t]++[A-Za-z][A-Za-z'’\\-]*+){0,11}+[ \\t]*+[(（][^()（）\\p{Han}\\n]*?\\d"
        u"[^()（）\\p{Han}\\n]*+[)）][^\\p{Han}，。；！？\\n]*+");
    // Labels, key-value chains, number ratios, bracketed chains.
    add(u"(?<![A-Za-z])(?:SEQ ID NO|ID|ISBN|ISSN|DOI)\\s*[:：]", Regex::icase);
    // Key-value chains: Latin words joined by ":", each word may follow Han text ("模式Mode:自动Auto").
    add(u"(?<![A-Za-z\\p{Han}])\\p{Han}*+[A-Za-z]++(?:\\s*+:\\s*+\\p{Han}*+[A-Za-z]++)++");
    add(u"(?<![\\d.])\\d++(?:\\.\\d++)?\\s*+:\\s*+\\d++");
    add(u"[(\\[（][^()\\[\\]（）\\n]*+[)\\]）](?:\\s*+[-+→]\\s*+[(\\[（][^()\\[\\]（）\\n]*+[)\\]）])++");
    // Brackets that start with a list of the atoms N, O, S and P ("(N,N'-二甲基)").
    add(u"[(\\[（][NOSP]['′’]?(?:,[NOSP]['′’]?)++[^()\\[\\]（）\\n]*+[)\\]）]");
    // Brackets without Han, with formula signs, or holding only a number with a short Han unit.
    add(u"[(\\[（][^()\\[\\]（）\\p{Han}\\n]*+[)\\]）]");
    // A bracket attached to a dash, prime, digit or one of these characters is read as part of a
    // name, as in "聚(乙二醇)", even though it holds Han.
    add(u"(?<=[\\-′'’\\d聚双三四五六七八九十])[(\\[（][^()\\[\\]（）\\n]*+[)\\]）]");
    add(u"[(（]\\d+(?:\\.\\d+)?\\p{Han}{1,3}(?:\\s*[-~～至]\\s*\\d+(?:\\.\\d+)?\\p{Han}{1,3})?[)）]");
    // Quoted passages without Han.
    add(u"\"[^\"\\n\\p{Han}]*+\"|“[^“”\\n\\p{Han}]*+”|‘[^‘’\\n\\p{Han}]*+’|「[^「」\\n\\p{Han}]*+」|『[^『』\\n\\p{Han}]*+』");
    return list;
  }();
  std::vector<TextSpan> spans;
  for (const Regex& pattern : patterns) add_matches(spans, pattern, text);
  add_matches(spans, punctuation::chemical_locant_lists(), text);
  add_number_ratios(spans, text);
  if (context != nullptr) add_source_dependent_ranges(spans, text, *context);
  // Brackets holding formula signs: each bracket is found once, then its content is read.
  static const Regex bracket(u"[(\\[（][^()\\[\\]（）\\n]*+[)\\]）]");
  static const Regex formula(u"[=<>≤≥+*/]|\\d[,'′\\-]|-[A-Za-z0-9]|[A-Za-z0-9]-");
  for (const auto& m : bracket.find_all(text)) {
    // Only the content is searched, without the brackets themselves. "(n=3)" is protected by its
    // "=".
    if (formula.search(text.substr(m.begin + 1, m.end - m.begin - 2))) spans.push_back({m.begin, m.end});
  }
  // JSON-like braces: a quoted key and ":" inside.
  static const Regex braces(u"\\{[^{}]*+\\}");
  static const Regex quoted_key(u"\"[^\"{}]*+\"\\s*+:");
  for (const auto& m : braces.find_all(text)) {
    // The pair of braces is covered as a whole, so quotes, colons and commas inside it are all
    // left alone.
    if (quoted_key.search(text.substr(m.begin, m.end - m.begin))) spans.push_back({m.begin, m.end});
  }
  return spans;
}

// Matches opening and closing quotes with a stack and returns the offsets of those left alone, in
// text order. Most of the work is in telling a closing ’ from a prime or an apostrophe, which look
// the same. Offsets beyond a short mask count as unprotected.
std::vector<std::size_t> pair_chinese_quotes(std::u16string_view text, const std::vector<bool>& is_protected) {
  static const Regex prime_follow(u"(?:UTR|O|F|-|−|非翻译区|末端|端|修饰|靶|延伸|悬突|方向|发夹|茎环|羟基)");
  static const Regex atom_list_before(u"(?:^|[\\s,(（\\-])[NOPS](?:[’']?,[NOPS])*$");
  std::vector<std::pair<char16_t, std::size_t>> open;
  std::vector<std::size_t> unpaired;
  const auto opening_of = [](char16_t close) -> char16_t {
    switch (close) {
      case u'”': return u'“';
      case u'’': return u'‘';
      case u'」': return u'「';
      default: return u'『';
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!in(u"“”‘’「」『』", c) || (i < is_protected.size() && is_protected[i])) continue;
    if (c == u'’') {
      const bool after_digit = i > 0 && numbers::is_ascii_digit(text[i - 1]);
      const bool innermost_single = !open.empty() && open.back().first == u'‘';
      // After a digit the mark is a prime, as in "5’端", unless it can close an open ‘. Even then a
      // following word such as 端 or UTR makes it a prime.
      if (after_digit && (!innermost_single || prime_follow.match_at(text, i + 1))) continue;
      const std::size_t from = i > 40 ? i - 40 : 0;
      // In "N,N’-二甲基" the mark belongs to the second atom. The look-back of 40 units is enough for
      // a list of atoms.
      if (i + 1 < text.size() && (text[i + 1] == u'-' || text[i + 1] == u'−') &&
          atom_list_before.search(text.substr(from, i - from))) {
        continue;
      }
      // Between two Latin letters it is an apostrophe, as in "don’t".
      if (i > 0 && i + 1 < text.size() && numbers::is_latin_letter(text[i - 1]) && numbers::is_latin_letter(text[i + 1])) continue;
    }
    if (in(u"“‘「『", c)) {
      open.emplace_back(c, i);
      continue;
    }
    // Only the innermost open quote can be closed. In "“甲‘乙”" the ” does not fit ‘, so it is
    // unpaired, and both openings are left over as well.
    if (!open.empty() && open.back().first == opening_of(c)) {
      open.pop_back();
    } else {
      unpaired.push_back(i);
    }
  }
  for (const auto& [mark, at] : open) unpaired.push_back(at);
  // The leftover openings were added after the closings, so the offsets have to be sorted.
  std::sort(unpaired.begin(), unpaired.end());
  return unpaired;
}

std::vector<std::size_t> unpaired_chinese_quotes(std::u16string_view text) {
  return pair_chinese_quotes(text, mask_of(text.size(), text_rule_protected_ranges(text)));
}

// Looks for repeats without a gap inside each stretch of Han text, then for repeats separated by
// blanks. Both lists are sorted together and overlaps are dropped, so each place is reported once.
std::vector<ChineseRepeat> find_chinese_repeats(std::u16string_view text) {
  static const std::vector<std::u16string_view> adverbs = {u"往往", u"常常", u"渐渐", u"仅仅", u"恰恰", u"稍稍", u"频频"};
  // The number is where the doubled character starts in the phrase: in 尤其其中 the pair 其其 begins at
  // 1, in 各部分分别 the pair 分分 at 2.
  static const std::vector<std::pair<std::u16string_view, std::size_t>> compounds = {
      {u"尤其其中", 1}, {u"美国国家", 1}, {u"成分分析", 1}, {u"各部分分别", 2}};
  static const std::vector<std::u16string_view> radicals = {
      u"羟", u"甲", u"乙", u"丙", u"丁", u"戊", u"己", u"庚", u"辛", u"壬", u"癸", u"芳", u"烷", u"烯", u"炔", u"酰", u"苯", u"氨",
      u"硝", u"羧", u"磺", u"巯", u"羰", u"氧", u"硫", u"磷", u"硅", u"腈", u"氰", u"醛", u"酮", u"胺", u"肼", u"偶氮", u"亚胺",
      u"咪唑", u"吡啶", u"呋喃", u"噻吩"};
  const auto han_at = [&](std::size_t i) { return i < text.size() && is_han(code_point_at(text, i)); };
  const auto excepted = [&](std::size_t i, std::size_t unit) {
    if (unit != 1) return false;  // the exceptions are doubled single characters
    const std::u16string_view pair = text.substr(i, 2);
    if (std::find(adverbs.begin(), adverbs.end(), pair) != adverbs.end()) return true;
    for (const auto& [compound, offset] : compounds) {
      // Goes back by the offset to see whether the pair stands inside the known phrase.
      if (i >= offset && text.substr(i - offset, compound.size()) == compound) return true;
    }
    // In 可以以 the first 以 belongs to 可以 and the second starts a new word.
    if (text[i] == u'以' && i > 0 && text[i - 1] == u'可') return true;
    // For "甲基基团" the text before the pair is 甲, one of the listed radicals, so 基基 is correct here.
    // Without a radical before it the pair is reported.
    if (text.substr(i, 3) == u"基基团") {
      std::size_t begin = i;
      while (begin > 0 && han_at(begin - 1)) --begin;
      const std::u16string_view before = text.substr(begin, i - begin);
      return std::any_of(radicals.begin(), radicals.end(), [&](std::u16string_view r) { return before.ends_with(r); });
    }
    return false;
  };
  // Han characters of the supplementary planes are rare in prose; a repeat is looked for in
  // code units, which keeps a surrogate pair's halves together because both repeat.
  std::vector<ChineseRepeat> found;
  static const Regex spaced(u"(\\p{Han}{1,32})[\\t \\x{A0}]+\\1");
  std::size_t kept_end = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!han_at(i)) {
      ++i;
      continue;
    }
    std::size_t run_end = i;
    while (run_end < text.size() && (han_at(run_end) || (text[run_end] >= 0xDC00 && text[run_end] <= 0xDFFF))) ++run_end;
    for (std::size_t at = i; at < run_end;) {
      std::size_t best_unit = 0;
      std::size_t best_length = 0;
      const std::size_t rest = run_end - at;
      // Tries units from 32 characters down to one. With a single character left, rest / 2 is 0
      // and the loop does not start.
      for (std::size_t unit = std::min<std::size_t>(32, rest / 2); unit >= 1; --unit) {
        if (text.compare(at, unit, text.substr(at + unit, unit)) != 0) continue;
        if (excepted(at, unit)) continue;
        std::size_t length = 2 * unit;
        while (length + unit <= rest && text.compare(at, unit, text.substr(at + length, unit)) == 0) length += unit;
        // Strictly longer, so on a tie the longer unit, tried first, wins. "哈哈哈哈" gives the word
        // "哈哈" with length 4; "哈哈哈" gives "哈" with length 3.
        if (length > best_length) {
          best_length = length;
          best_unit = unit;
        }
      }
      if (best_length == 0) {
        ++at;
        continue;
      }
      found.push_back({std::u16string(text.substr(at, best_unit)), std::u16string(text.substr(at, best_length)), at});
      // Goes on behind the whole repeat, so its inner parts are not found again.
      at += best_length;
    }
    i = run_end;
  }
  for (const auto& m : spaced.find_all(text)) {
    const std::size_t unit = m.groups[0]->second - m.groups[0]->first;
    found.push_back({std::u16string(text.substr(m.groups[0]->first, unit)), std::u16string(text.substr(m.begin, m.end - m.begin)),
                     m.begin});
  }
  std::stable_sort(found.begin(), found.end(), [](const ChineseRepeat& a, const ChineseRepeat& b) {
    // At the same index the longer text comes first, so it is the one kept below.
    return a.index != b.index ? a.index < b.index : a.text.size() > b.text.size();
  });
  std::vector<ChineseRepeat> kept;
  for (auto& repeat : found) {
    // kept_end is where the last kept repeat ends; a repeat that starts before it overlaps and is
    // dropped.
    if (!kept.empty() && repeat.index < kept_end) continue;
    kept_end = repeat.index + repeat.text.size();
    kept.push_back(std::move(repeat));
  }
  return kept;
}

// Works in two passes. The first pairs half-width brackets and quotes and reports pairs with Han
// between them; the second looks at single marks and reports those next to Han text or at the end
// of a clause with Han. Protected places are skipped in both.
void check_chinese_punctuation_width(SegmentCheck& check) {
  const std::u16string& text = check.view.target.written;
  if (!is_chinese_text(check.run.target_lang, text) || !has_han(text)) return;
  const ProtectedRangeContext context = range_context(check);
  std::vector<TextSpan> spans = chinese_protected_ranges(text, &context);
  add_markup_and_addresses(spans, text);
  // Also honours the spans already gathered in check.scratch.protected_target, so these have to be
  // filled before this check runs.
  spans.insert(spans.end(), check.scratch.protected_target.begin(), check.scratch.protected_target.end());
  const std::vector<bool> is_protected = mask_of(text.size(), spans);
  const Texts& texts = check.texts();
  std::unordered_set<std::string> reported;  // see Reporter::reported
  const auto report = [&](std::u16string_view shown, std::u16string_view suggested, const std::vector<std::size_t>& marks,
                          std::size_t length) {
    // Keyed by the mark shown and its suggestion, so many half-width commas in one segment give
    // one issue, at the first of them.
    if (!reported.insert(to_utf8(shown) + '\0' + to_utf8(suggested)).second) return;
    QAIssue& issue = check.add_to(check.scratch.address_and_punctuation_issues, RuleKey::chinese_punctuation_width,
                                  Severity::minor, texts.format(TextKey::chinesePunctuationWidthTexts_message,
                                                                {to_utf8(shown), to_utf8(suggested)}));
    issue.target_highlights.emplace();
    for (const std::size_t at : marks) {
      issue.target_highlights->push_back(numbers::span_of(std::u16string_view(text).substr(at, length), at));
    }
    // Uses marks.front(), so the list must not be empty. A pair passes both offsets with length 1;
    // a single mark passes one offset with the length of its run.
    numbers::highlight_target(issue, std::u16string_view(text).substr(marks.front(), length), marks.front());
    numbers::no_source_highlight(issue);
  };

  // 1. Bracket and quote pairs around Han text.
  std::vector<bool> in_pair(text.size(), false);
  std::vector<OpenMark> stack;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!in(u"()[]\"'", c) || is_protected[i]) continue;
    if (c == u'(' || c == u'[') {
      stack.push_back({c, i});
      continue;
    }
    std::optional<OpenMark> opened;
    if (c == u'"' || c == u'\'') {
      // A straight quote closes when the innermost open mark is the same quote; otherwise it opens
      // a new pair.
      const bool closes = !stack.empty() && stack.back().mark == c;
      const bool after_word = i > 0 && numbers::is_ascii_alnum(text[i - 1]);
      // After a letter or digit, with nothing to close, it is read as an apostrophe, prime or inch
      // sign, and the stack is left as it is.
      if (after_word && !closes) continue;
      if (!closes) {
        stack.push_back({c, i});
        continue;
      }
      opened = stack.back();
    } else {
      const char16_t partner = c == u')' ? u'(' : u'[';
      // A closing bracket that does not fit the innermost open mark is passed over without
      // changing the stack.
      if (stack.empty() || stack.back().mark != partner) continue;
      opened = stack.back();
    }
    stack.pop_back();
    bool han_inside = false;
    for (std::size_t k = opened->at + 1; k < i && !han_inside; k += code_point_width(text, k)) {
      // Han inside a protected span does not count, so a pair whose only Han text is protected is
      // not reported.
      han_inside = !is_protected[k] && is_han(code_point_at(text, k));
    }
    if (!han_inside) continue;
    in_pair[opened->at] = in_pair[i] = true;
    const std::u16string shown{opened->mark, c};
    report(shown, suggested_pair(opened->mark), {opened->at, i}, 1);
  }

  // 2. Single marks next to Han text or closing a Han clause.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!in(u",.:;!?", c) || is_protected[i] || in_pair[i]) continue;
    std::size_t end = i + 1;
    if (c == u'.') {
      while (end < text.size() && text[end] == u'.') ++end;
    }
    // The colon of a ratio stays half-width.
    if (c == u':' && punctuation::is_ratio_colon(text, i)) continue;
    if (any_protected(is_protected, i, end)) {
      // Jumps to the last dot of the run, and the loop's step then moves past it.
      i = end - 1;
      continue;
    }
    // Looks through blanks and closing marks for the character that counts: in "（细胞）," the comma
    // follows 胞. The look ahead passes over opening marks in the same way.
    std::size_t before = i;
    while (before > 0 && (numbers::is_white_space(text[before - 1]) || is_closing_mark(text[before - 1]))) --before;
    std::size_t after = end;
    while (after < text.size() && (numbers::is_white_space(text[after]) || is_opening_mark(text[after]))) ++after;
    const bool han_before = before > 0 && is_han(code_point_before(text, before));
    const bool han_after = after < text.size() && is_han(code_point_at(text, after));
    // Catches a mark whose direct neighbours are not Han, such as the final dot of "使用PCR.".
    const bool closes_clause = (end == text.size() || is_closing_mark(text[end])) && clause_has_han(text, i);
    if (han_before || han_after || closes_clause) {
      static constexpr std::u16string_view kMarks = u",.:;!?";
      static constexpr std::u16string_view kFull = u"，。：；！？";
      // Three or more dots become an ellipsis. Shorter runs take the mark at the same place in
      // kFull, so the two strings must keep the same order.
      const std::u16string suggested = c == u'.' && end - i >= 3 ? std::u16string(u"……")
                                                                 : std::u16string(1, kFull[kMarks.find(c)]);
      report(std::u16string_view(text).substr(i, end - i), suggested, {i}, end - i);
    }
    i = end - 1;
  }
}

// Finds the protected spans and the mask once and hands them to the checks that the settings
// switch on. One Reporter serves all of them, so its set of reported messages covers the whole
// target.
void check_chinese_text_target(SegmentCheck& check) {
  const QASettings& options = check.run.options;
  const std::u16string& text = check.view.target.written;
  if (!checks_side(check.run.target_lang, text)) return;
  const ProtectedRangeContext context = range_context(check);
  const std::vector<TextSpan> protected_spans = text_rule_protected_ranges(text, &context);
  const std::vector<bool> is_protected = mask_of(text.size(), protected_spans);
  Reporter reporter{check, false, text};
  // Needed even with the punctuation option off, because report_extra_spaces uses the runs as
  // well.
  const std::vector<TextSpan> runs = suspicious_runs(text);
  if (options.punctuation) {
    for (const TextSpan& run : runs) {
      if (any_protected(is_protected, run.begin, run.end)) continue;
      reporter.report(RuleKey::chinese_punctuation_run, TextKey::chineseTextTexts_suspiciousPunctuation,
                      std::u16string_view(text).substr(run.begin, run.size()), run.begin, run.size());
    }
  }
  if (options.spacing) {
    report_extra_spaces(reporter, is_protected, runs);
    report_invisible_characters(reporter, is_protected);
  }
  if (options.symbol || options.punctuation) {
    for (const std::size_t at : pair_chinese_quotes(text, is_protected)) {
      reporter.report(RuleKey::chinese_unpaired_quote, TextKey::chineseTextTexts_unpairedQuote,
                      std::u16string_view(text).substr(at, 1), at, 1);
    }
  }
  if (options.omissions) report_foreign_words(reporter, protected_spans);
}

// Removes a held foreign-word finding when a micro-sign issue marks the same text at the same
// offset, so one word is not reported twice. It compares with check.issues, so the measurement
// rules must have run before it.
void drop_foreign_words_seen_by_micro_units(SegmentCheck& check) {
  std::erase_if(check.scratch.chinese_text_issues, [&](const QAIssue& held) {
    if (held.rule != RuleKey::chinese_foreign_word) return false;
    return std::any_of(check.issues.begin(), check.issues.end(), [&](const QAIssue& issue) {
      const bool micro = issue.rule == RuleKey::measurement_micro_sign || issue.rule == RuleKey::measurement_added_micro;
      return micro && issue.target_highlight_index == held.target_highlight_index &&
             issue.target_highlight == held.target_highlight;
    });
  });
}

// Reports only invisible characters; the other rules of the Chinese text check apply to the
// target.
void check_chinese_text_source(SegmentCheck& check) {
  const std::u16string& text = check.view.source.written;
  if (!checks_side(check.run.source_lang, text)) return;
  const ProtectedRangeContext context = range_context(check);
  const std::vector<bool> is_protected = mask_of(text.size(), text_rule_protected_ranges(text, &context));
  Reporter reporter{check, true, text};
  report_invisible_characters(reporter, is_protected);
}

// Goes by is_chinese_target, so a target given as "zho" is not checked for repeats. Protected
// spans play no part here.
void check_chinese_repeats(SegmentCheck& check) {
  const std::u16string& text = check.view.target.written;
  if (!is_chinese_target(check.run.target_lang, text)) return;
  const UiLanguage language = check.run.language;
  for (const ChineseRepeat& repeat : find_chinese_repeats(text)) {
    QAIssue& issue = check.add(RuleKey::repeated_word, Severity::minor,
                               format_phrase(language, "译文疑似连续重复词“{0}”。",
                                             "Possible consecutive word repetition in the target: “{0}”.",
                                             {to_utf8(repeat.word)}));
    issue.suggestion = phrase_for(language, "请结合上下文核对；若为误输入，请删除多余的重复词。",
                                  "Check the context; remove the duplicate only if it was entered accidentally.");
    numbers::highlight_target(issue, repeat.text, repeat.index);
  }
}

}  // namespace sorvantide::local_qa::chinese
