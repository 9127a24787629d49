/*
 * Checks the punctuation and spacing of one translated segment, mostly by comparing it with the
 * source. Each check reads the texts in the SegmentCheck it is given, returns early when its rule
 * does not apply, and otherwise adds issues with a message and a suggestion. The rules for double
 * spaces and for space before a mark search a copy in which tags are masked, then translate what
 * they found back to a position in the plain text. Runs of Chinese marks found by
 * suspicious_punctuation_runs are stepped over by the ending rule and both of those blank rules.
 * No check reads another's issues, so none here depends on an earlier one.
 */
#include "local_qa/punctuation/punctuation_rules.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <set>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/number_tokens.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/punctuation/sentence_endings.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::punctuation {
namespace {

using numbers::highlight_source;
using numbers::highlight_target;

// Trims through UTF-16, then lowers byte by byte. This is meant for ASCII codes and names, so
// native-script names are looked up in the original string instead.
std::string lower(std::string_view text) {
  std::string out(std::string(trim(to_utf16(text)).empty() ? "" : to_utf8(trim(to_utf16(text)))));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// `code` is `prefix` alone or followed by "-" or "_" and more.
bool code_is(std::string_view code, std::string_view prefix) {
  // The size test comes before the index: once the sizes differ, starts_with guarantees a byte
  // after the prefix. "zh-cn" passes for "zh", "zhx" does not.
  return code.starts_with(prefix) && (code.size() == prefix.size() || code[prefix.size()] == '-' || code[prefix.size()] == '_');
}

bool inside(const std::vector<TextSpan>& spans, std::size_t index) {
  return std::any_of(spans.begin(), spans.end(), [&](const TextSpan& s) { return s.contains(index); });
}

// The text as the spacing rules read it: mark-up (when the segment has some) with every
// tag masked.
std::u16string masked(const SideTexts& side) { return mask_tags(side.has_raw ? side.raw : side.folded); }

// Masking leaves U+FFFC in the searched text, which the plain text does not have in those places.
// Dropping it gives a string that can be looked up there.
std::u16string without_object_marks(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : text) {
    if (c != u'\uFFFC') out.push_back(c);
  }
  return out;
}

// The length test must come first, because substr throws when `at` lies past the end.
bool has_text_at(std::u16string_view text, std::u16string_view part, std::size_t at) {
  return at + part.size() <= text.size() && text.substr(at, part.size()) == part;
}

// Where a highlight found in the masked text sits in the plain text: the same position
// when the plain text has it there, else its first occurrence (none when absent).
std::optional<std::size_t> plain_offset(std::u16string_view plain, std::u16string_view highlight, std::size_t at) {
  // A tag of several units shrinks to one U+FFFC, so positions drift from the plain text. In
  // "<b>A</b> big  dog" the match "big  dog" starts at 4 in the masked text but at 2 in "A big
  // dog", so the first test fails and the search returns 2.
  if (has_text_at(plain, highlight, at)) return at;
  const auto found = plain.find(highlight);
  if (found == std::u16string_view::npos) return std::nullopt;
  return found;
}

// Closing marks go first, so "(see Fig.)" is recognised by its "Fig.". The lookbehind keeps the
// "al." of "total." from counting as an abbreviation.
bool ends_with_abbreviation(std::u16string_view source) {
  static const Regex abbreviation(u"(?<![A-Za-z])(?:vs|e\\.g|i\\.e|etc|Fig|No|Mr|Mrs|Dr|Prof|al)\\.$", Regex::icase);
  return abbreviation.search(trim(strip_closing_marks(source))).has_value();
}

// The whole source is one number or one letter with a dot, such as "1." or "b.", so the dot
// belongs to a list label and not to a sentence.
bool is_label(std::u16string_view source) {
  static const Regex label(u"^\\s*(?:[0-9]+|[A-Za-z])\\s*\\.\\s*$");
  return label.search(source).has_value();
}

// True when the target may go without an ending. The caller consults this just for a target with
// no ending at all; a different ending is still reported.
bool ending_exempt(std::u16string_view source, std::u16string_view target, std::u16string_view source_ending) {
  if (ends_with_abbreviation(source) || is_label(source)) return true;
  const std::u16string_view trimmed = trim(source);
  // A source ending in a colon is exempt unless it has both a lower-case ASCII letter and an
  // earlier stop. "Note:" is exempt because no stop comes before the colon; "Done. Next step:" has
  // both and goes on to the tests below.
  if (!trimmed.empty() && (trimmed.back() == u':' || trimmed.back() == u'：')) {
    const bool lower_case = std::any_of(trimmed.begin(), trimmed.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
    const std::u16string_view before = trimmed.substr(0, trimmed.size() - 1);
    const bool other_stop = before.find_first_of(u".!?。！？") != std::u16string_view::npos;
    if (!lower_case || !other_stop) return true;
  }
  // An English clause ending in "comprises, respectively," is matched by a Chinese one ending in
  // 分别包含 or 分别包括, where no comma is expected.
  if (source_ending == u",") {
    static const Regex respectively(u"\\b(?:comprises?|includes?),\\s*respectively,$", Regex::icase);
    const std::u16string_view t = trim(target);
    if (respectively.search(trimmed) && (t.ends_with(u"分别包含") || t.ends_with(u"分别包括"))) return true;
  }
  return false;
}

// The target ends with a suspicious punctuation run, then only white space or closing marks.
bool ends_with_suspicious_run(std::u16string_view target) {
  const auto runs = suspicious_punctuation_runs(target);
  if (runs.empty()) return false;
  // The last run is enough, since runs come in text order. One visible unit after it, other than a
  // closing mark, means the run is not at the end.
  for (std::size_t i = runs.back().end; i < target.size(); ++i) {
    if (!is_trim_space(target[i]) && std::u16string_view(u"”’」』）)").find(target[i]) == std::u16string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_chinese_language(std::string_view language) {
  const std::string code = lower(language);
  if (code_is(code, "zh") || code_is(code, "zho") || code_is(code, "chi") || code_is(code, "cmn")) return true;
  if (code.find("chinese") != std::string::npos) return true;
  // These names are searched in the unlowered string as UTF-8 bytes, so a longer label that
  // contains one of them matches too.
  for (const std::string_view name : {"中文", "汉语", "漢語", "简体", "簡體", "繁体", "繁體"}) {
    if (std::string_view(language).find(name) != std::string_view::npos) return true;
  }
  return false;
}

bool is_japanese_language(std::string_view language) {
  const std::string code = lower(language);
  return code_is(code, "ja") || code_is(code, "jpn") || code.find("japanese") != std::string::npos ||
         std::string_view(language).find("日本語") != std::string_view::npos;
}

void check_full_width_punctuation(SegmentCheck& check) {
  const std::string& language = check.run.target_lang;
  // Without a target language there is no telling whether full-width marks belong, so a blank one
  // skips the rule just as Chinese does.
  if (trim(to_utf16(language)).empty() || is_chinese_language(language)) return;
  // Japanese writes its own full-width punctuation (、。「」！？ and the rest): those are
  // the language's conventions, not mistakes.
  if (is_japanese_language(language)) return;
  // This rule reads the written text and not the folded one, and the highlight offsets below count
  // in that same text.
  const std::u16string& target = check.view.target.written;
  const auto tags = tag_spans(target);
  const Texts& texts = check.texts();
  for (std::size_t i = 0; i < target.size(); ++i) {
    const char16_t c = target[i];
    // The ranges also hold full-width letters, digits and symbols, which u_ispunct drops below.
    // Half-width forms from U+FF61 are punctuation too, so they need their own bound. Marks inside
    // a tag are passed over.
    const bool in_range = (c >= 0xFF01 && c <= 0xFF65) || c == u'、' || c == u'。' || (c >= 0x3008 && c <= 0x3011) ||
                          (c >= 0x3014 && c <= 0x301F);
    if (!in_range || c >= 0xFF61 || !u_ispunct(c) || inside(tags, i)) continue;
    const std::u16string mark(1, c);
    const std::string category(texts.text(TextKey::fullWidthPunctuationTexts_category));
    auto& issue = check.add(RuleKey::fullwidth_punctuation, Severity::minor, category + ": " + to_utf8(mark));
    issue.suggestion = std::string(texts.text(TextKey::fullWidthPunctuationTexts_suggestion));
    highlight_target(issue, mark, i);
  }
}

void check_sentence_ending(SegmentCheck& check) {
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  // The source sets the expectation: if it has no ending punctuation, the target's ending is not
  // judged.
  const std::u16string source_ending = sentence_ending_punctuation(strip_closing_marks(source));
  if (source_ending.empty()) return;

  const std::u16string_view trimmed = trim(target);
  // Distance from the start of the target to its trimmed view. It is added back for the highlight,
  // because the ending is found in the trimmed text.
  const std::size_t lead = trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - target.data());
  std::u16string_view body = trimmed;
  // A bracketed note directly after a stop is cut off, the stop itself kept: "Done.[1]" matches
  // from the "." and leaves "Done." to be judged.
  static const Regex bracketed_note(u"[.!?。！？]\\s*[\\[［【][^\\[\\]［］【】]*[\\]］】]$");
  if (const auto note = bracketed_note.search(body)) body = body.substr(0, note->begin + 1);
  const SentenceEnding ending = sentence_ending(body);

  const bool exempt = ending_exempt(source, target, source_ending);
  if (ends_with_suspicious_run(target)) return;
  // Keys are compared instead of the raw endings, so a source "." and a target "。" count as equal.
  const bool differs = ending_key(source_ending) != ending_key(ending.ending);
  const bool has_ending = !ending.ending.empty();
  // Reporting needs a trailing word or a different ending, and also either some ending in the
  // target or a source that is not exempt. "See Fig. 3" against "See Fig." is reported for its
  // trailing word although both endings have the key "."; a target with no ending against the
  // label "1." is not.
  if (!(ending.trailing_word || differs) || !(has_ending || !exempt)) return;

  // Critical is kept for a source that ends in a full stop closing a sentence. A stop from an
  // abbreviation or a label, or another mark, gives a minor issue.
  const bool critical = ending_key(source_ending) == u"." && !ends_with_abbreviation(source) && !is_label(source);
  const Texts& texts = check.texts();
  std::string message;
  if (!has_ending) {
    message = texts.format(TextKey::punctuationMissingMessage, {to_utf8(source_ending)});
  } else {
    // The ending before a trailing word keeps its blank ("Fig. 3"); the message shows one.
    std::u16string shown = ending.ending;
    if (ending.trailing_word) shown = std::u16string(trim(shown)) + u" " + *ending.trailing_word;
    message = texts.format(TextKey::punctuationMessage, {to_utf8(source_ending), to_utf8(shown)});
  }
  auto& issue = check.add(RuleKey::sentence_ending, critical ? Severity::critical : Severity::minor, std::move(message));
  issue.suggestion = std::string(texts.text(TextKey::punctuationSuggestion));
  // The trailing word is also set when the ending is missing altogether, so the last word is then
  // what gets highlighted.
  if (ending.trailing_word) highlight_target(issue, *ending.trailing_word, lead + ending.trailing_word_index);
}

void check_standard_spacing(SegmentCheck& check) {
  const auto source_numbers = numbers::find_standard_numbers(check.view.source.folded);
  if (source_numbers.empty()) return;
  const auto target_numbers = numbers::find_standard_numbers(check.view.target.folded);
  // Marks target identifiers already paired, so that each one answers for at most one source
  // identifier, even when the same one occurs twice.
  std::vector<bool> used(target_numbers.size(), false);
  std::vector<const numbers::NumberToken*> rest;
  // Identically written identifiers are paired first. If both passes were merged, a differently
  // spaced source identifier could take the target one that another source identifier matches
  // exactly.
  for (const auto& number : source_numbers) {
    bool matched = false;
    for (std::size_t t = 0; t < target_numbers.size() && !matched; ++t) {
      if (!used[t] && target_numbers[t].raw == number.raw) used[t] = matched = true;
    }
    if (!matched) rest.push_back(&number);
  }
  const Texts& texts = check.texts();
  for (const auto* number : rest) {
    for (std::size_t t = 0; t < target_numbers.size(); ++t) {
      // What is left is paired by normalized form. Since the raw forms differ here, the writing is
      // the difference to report. A source identifier with no such partner produces nothing in
      // this rule.
      if (used[t] || target_numbers[t].normalized != number->normalized) continue;
      used[t] = true;
      auto& issue = check.add(RuleKey::standard_spacing, Severity::info,
                              texts.format(TextKey::standardSpacingMessage,
                                           {to_utf8(number->raw), to_utf8(target_numbers[t].raw)}));
      issue.suggestion = std::string(texts.text(TextKey::standardSpacingSuggestion));
      highlight_source(issue, number->raw, number->index);
      highlight_target(issue, target_numbers[t].raw, target_numbers[t].index);
      break;
    }
  }
}

void check_double_spaces(SegmentCheck& check) {
  const SideTexts& target_side = check.view.target;
  const std::u16string& plain = target_side.folded;
  std::u16string target_text = target_side.has_raw ? target_side.raw : plain;
  // Blanks inside a run of Chinese marks are replaced one for one by U+FFFC, so "，  。" is not
  // reported as a double space and positions stay the same. This is skipped when the mark-up
  // differs from the plain text.
  if (!target_side.has_raw || target_side.raw == plain) {
    for (const auto& run : suspicious_punctuation_runs(target_text)) {
      for (std::size_t i = run.begin; i < run.end; ++i) {
        if (is_trim_space(target_text[i])) target_text[i] = u'\uFFFC';
      }
    }
  }
  const std::u16string target = mask_tags(target_text);
  const std::u16string source = masked(check.view.source);
  // Two or more white-space units other than line breaks. The double negative reads as "white
  // space, but not one of these", so an empty line is no double space.
  static const Regex double_space(u"[^\\S\\r\\n\\x{2028}\\x{2029}]{2,}");
  // Two blanks in a row need two neighbouring units that may be white space (ASCII white
  // space, or anything beyond ASCII): a target without such a pair is not searched.
  const auto may_be_blank = [](char16_t c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c >= 0x80; };
  bool blank_pair = false;
  for (std::size_t i = 1; i < target.size() && !blank_pair; ++i) {
    blank_pair = may_be_blank(target[i]) && may_be_blank(target[i - 1]);
  }
  const Texts& texts = check.texts();
  // A double space that the source has as well is accepted, unless source and target are the same
  // text, in which case it is still reported.
  if (blank_pair && double_space.search(target) &&
      (!double_space.search(source) || trim(check.view.source.folded) == trim(plain))) {
    auto& issue = check.add(RuleKey::double_space, Severity::minor, std::string(texts.text(TextKey::doubleSpaceMessage)));
    issue.suggestion = std::string(texts.text(TextKey::doubleSpaceSuggestion));
    // Starts only where a word starts, so a long word before the blanks is read once.
    static const Regex in_context(u"(?<!\\S)\\S*([^\\S\\r\\n\\x{2028}\\x{2029}]{2,})\\S*");
    const auto m = in_context.search(target);
    std::u16string shown = u"  ";
    std::size_t at = 0;
    if (m) {
      const std::u16string blank_run = target.substr(m->groups[0]->first, m->groups[0]->second - m->groups[0]->first);
      const std::u16string candidate(trim(without_object_marks(std::u16string_view(target).substr(m->begin, m->end - m->begin))));
      // The words around the blanks are shown if the plain text has them and trimming has not
      // removed the blanks. For "  foo" the trimmed candidate is "foo", which lost them, so the
      // two-space default stays.
      if (plain.find(candidate) != std::u16string::npos && candidate.find(blank_run) != std::u16string::npos) shown = candidate;
      at = m->begin;
    }
    issue.target_highlight = to_utf8(shown);
    // The highlight text is set in any event, the index just when that text occurs in the plain
    // text.
    if (const auto offset = plain_offset(plain, shown, at)) issue.target_highlight_index = static_cast<std::int64_t>(*offset);
  }
  // The reader trims both texts and keeps whether the unit had white space at their ends.
  const std::u16string& source_plain = check.view.source.folded;
  const bool source_edge = check.segment().source_edge_space || trim(source_plain).size() != source_plain.size();
  const bool target_edge = check.segment().target_edge_space || trim(plain).size() != plain.size();
  // White space at an edge is reported when the source has none at either end. Both ends together
  // give one issue, without a highlight.
  if (!source_edge && target_edge) {
    auto& issue = check.add(RuleKey::leading_trailing_space, Severity::minor,
                            std::string(texts.text(TextKey::leadingTrailingSpaceMessage)));
    issue.suggestion = std::string(texts.text(TextKey::leadingTrailingSpaceSuggestion));
  }
}

namespace {

// A match needs white space right before one of the marks; most texts have none.
bool may_have_space_before_mark(std::u16string_view text) {
  // A cheap test before the regular expression. It leans towards yes: every unit from U+0080 up
  // counts as a possible space, so true means no more than that the pattern has to be run.
  static constexpr std::u16string_view kMarks = u",.)]}，。、；：！？）】》”’;:!?";
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char16_t before = text[i - 1];
    const bool space = before == u' ' || (before >= u'\t' && before <= u'\r') || before >= 0x80;
    if (space && kMarks.find(text[i]) != std::u16string_view::npos) return true;
  }
  return false;
}

}  // namespace

void check_space_before_punctuation(SegmentCheck& check) {
  const std::string lang = lower(check.run.target_lang);
  // French typography puts a space before ";", ":", "!" and "?", so its pattern leaves those four
  // ASCII marks out.
  const bool french = lang.starts_with("fr") || lang.find("french") != std::string::npos;
  // A match is a word, its blanks (groups[0]) and the mark (groups[1]). The lookahead after the
  // dot keeps an ellipsis set off by a space, as in "wait ...", from matching.
  static const Regex general(
      u"(?<!\\.)(?<!\\S)\\S+([^\\S\\r\\n\\x{2028}\\x{2029}]+)(,|\\.(?!\\.)|\\)|\\]|\\}|，|。|、|；|：|！|？|）|】|》|”|’|;|:|!|\\?)");
  static const Regex french_marks(
      u"(?<!\\.)(?<!\\S)\\S+([^\\S\\r\\n\\x{2028}\\x{2029}]+)(,|\\.(?!\\.)|\\)|\\]|\\}|，|。|、|；|：|！|？|）|】|》|”|’)");
  const Regex& pattern = french ? french_marks : general;
  const std::u16string& plain = check.view.target.folded;
  const std::u16string target = masked(check.view.target);
  if (!may_have_space_before_mark(target)) return;
  const std::u16string source = masked(check.view.source);
  const bool same_text = trim(check.view.source.folded) == trim(plain);
  // Marks that the source itself writes after a space. The target may then do the same, unless the
  // two texts are identical.
  std::set<std::u16string> source_marks;
  for (const auto& m : may_have_space_before_mark(source) ? pattern.find_all(source) : std::vector<RegexMatch>{}) {
    source_marks.insert(source.substr(m.groups[1]->first, m.groups[1]->second - m.groups[1]->first));
  }
  const auto runs = suspicious_punctuation_runs(plain);
  // Mark and shown text together identify an issue, so the same fragment repeated in a segment is
  // reported once.
  std::set<std::pair<std::u16string, std::u16string>> reported;
  const Texts& texts = check.texts();
  for (const auto& m : pattern.find_all(target)) {
    const std::size_t mark_at = m.groups[1]->first;
    const std::u16string mark = target.substr(mark_at, m.groups[1]->second - mark_at);
    if (is_ratio_colon(target, mark_at)) continue;
    if (source_marks.contains(mark) && !same_text) continue;
    const std::u16string whole(trim(without_object_marks(std::u16string_view(target).substr(m.begin, m.end - m.begin))));
    // Prefers the word with its mark, then a space with the mark, then the mark alone, taking the
    // first of the two longer forms that the plain text contains. Tags in between can make them
    // impossible to find.
    std::u16string shown = mark;
    if (plain.find(whole) != std::u16string::npos) shown = whole;
    else if (plain.find(u" " + mark) != std::u16string::npos) shown = u" " + mark;
    if (!reported.insert({mark, shown}).second) continue;
    const auto offset = plain_offset(plain, shown, m.begin);
    // Each form of the shown text ends with the mark, so its last unit is the mark's place in the
    // plain text. A mark inside a run such as "， 。" is left out here.
    if (offset && inside(runs, *offset + shown.size() - 1)) continue;
    auto& issue = check.add(RuleKey::space_before_punctuation, Severity::minor,
                            texts.format(TextKey::spaceBeforePunctuationMessage, {to_utf8(mark)}));
    issue.suggestion = std::string(texts.text(TextKey::spaceBeforePunctuationSuggestion));
    issue.target_highlight = to_utf8(shown);
    if (offset) issue.target_highlight_index = static_cast<std::int64_t>(*offset);
  }
}

}  // namespace sorvantide::local_qa::punctuation
