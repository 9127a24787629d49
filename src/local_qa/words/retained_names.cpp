/*
 * Finds names that a target spells slightly differently from its source and reports each as a
 * retained-element issue. build_retained_names first goes through the run's checked segments and
 * files, per file, the names that a target kept; check_retained_elements later uses that map to
 * recognise names that carry no cue of their own. Its three finders append to one shared list, and
 * the two later ones skip places already taken, so their order matters. Positions are code-unit
 * offsets into the written texts, which is why mark-up is blanked and never removed.
 */
#include "local_qa/words/retained_names.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <unicode/uchar.h>

#include "local_qa/literal_prefilter.hpp"
#include "local_qa/chinese/chinese_text.hpp"
#include "local_qa/glossary/glossary.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"
#include "local_qa/words/name_text.hpp"

namespace sorvantide::local_qa::words {
namespace {

using numbers::code_point_at;
using numbers::code_point_width;

bool has_han(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); i += code_point_width(text, i)) {
    if (numbers::is_han(code_point_at(text, i))) return true;
  }
  return false;
}

std::size_t code_point_count(std::u16string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += code_point_width(text, i)) ++count;
  return count;
}

void blank(std::u16string& text, std::size_t begin, std::size_t end) {
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(begin), text.begin() + static_cast<std::ptrdiff_t>(end), u' ');
}

// Spans are half-open, so neighbours that only touch do not overlap: 0 to 3 and 3 to 5 give false.
bool overlaps_any(const std::vector<TextSpan>& spans, std::size_t begin, std::size_t end) {
  return std::any_of(spans.begin(), spans.end(), [&](const TextSpan& s) { return s.begin < end && begin < s.end; });
}

// Mark-up: sub- and superscript elements with their content, and every other tag.
std::u16string without_markup(std::u16string_view text) {
  // The first alternative takes a sub- or superscript element together with its content, and the
  // back-reference makes the closing tag match the opening one. If another tag lies inside, only
  // the tags themselves are blanked, through the second alternative.
  static const Regex markup(u"<(su[bp])\\b[^<>]*>[^<]*+</\\1\\s*>|<[^<>]*>", Regex::icase);
  std::u16string out(text);
  for (const auto& m : markup.find_all(text)) blank(out, m.begin, m.end);
  return out;
}

// Code, maths, TeX, braces, addresses, paths and file names: never prose.
std::vector<TextSpan> non_prose_spans(std::u16string_view text) {
  // An opening triple backtick without its partner protects everything up to the end of the text.
  // The possessive quantifiers give nothing back, which limits repeated attempts on long input.
  static const Regex non_prose(
      u"```[\\s\\S]*?(?:```|$)|`[^`\\n]*+`|\\$[^$]*+\\$|\\\\\\((?:(?!\\\\[()])[\\s\\S])*+\\\\\\)"
      u"|\\\\\\[(?:(?!\\\\[\\[\\]])[\\s\\S])*+\\\\\\]|\\{[^{}]*+\\}"
      u"|(?:(?<![A-Za-z0-9+.\\-])[A-Za-z][A-Za-z0-9+.\\-]*+://|www\\.)[^\\s<>\"]++"
      u"|(?<![A-Za-z0-9._%+\\-])[A-Za-z0-9._%+\\-]++@[A-Za-z0-9\\-]++(?:\\.[A-Za-z0-9\\-]++)+"
      u"|(?:(?<![A-Za-z])[A-Za-z]:[\\\\/]|\\\\\\\\|\\.\\.?/|(?<![\\w.])/(?=[\\w.\\-]+/))[^\\s，。；！？\"'“”‘’<>]*+"
      u"|(?<![\\w\\-])[\\w\\-]*+\\.(?:txt|pdf|docx|doc|sdlxliff|xlsx|xls|csv|json|xml|html|htm|js|ts|exe|dll|zip)(?![A-Za-z0-9])",
      Regex::icase);
  std::vector<TextSpan> spans;
  for (const auto& m : non_prose.find_all(text)) spans.push_back({m.begin, m.end});
  return spans;
}

// Chinese protected ranges that hold something other than prose: a digit, an operator,
// "$", a backtick or sub- or superscript mark-up.
std::vector<TextSpan> technical_protected_ranges(std::u16string_view text) {
  static const Regex technical(u"[0-9=<>≤≥+*/$`]|<\\/?su[bp]\\b", Regex::icase);
  std::vector<TextSpan> kept;
  for (const TextSpan& span : chinese::chinese_protected_ranges(text)) {
    // A protected range without any of these signs is left out here, so the words inside it can
    // still be read as names.
    if (technical.search(text.substr(span.begin, span.size()))) kept.push_back(span);
  }
  return kept;
}

const Regex& latin_name_word() {
  // The possessive runs cannot shrink to satisfy the look-ahead, so "Taq2" gives no match at all,
  // not a shortened "Ta". Hyphens and apostrophes between letters keep a compound together as one
  // word.
  static const Regex word(u"(?<![\\p{Latin}\\p{M}0-9])\\p{Latin}[\\p{Latin}\\p{M}]*+(?:[-'’]\\p{Latin}[\\p{Latin}\\p{M}]*+)*+(?![\\p{Latin}\\p{M}0-9])");
  return word;
}

// Name-like apart from the length: lower-case letters and marks with an optional initial capital.
bool is_built_like_name(std::u16string_view word) {
  // A capital is accepted only at the very start, so "Alpha-beta" passes while "Alpha-Beta" and
  // "AlphaBeta" do not.
  static const Regex shape(u"\\p{Lu}?[\\p{Ll}\\p{M}]++(?:[-'’][\\p{Ll}\\p{M}]++)*+");
  return shape.full_match(word);
}

bool is_si_unit_word(std::u16string_view word) {
  static const Regex unit(u"(?:pascal|kelvin|ampere|candela|hertz|joule|newton|watt|meter|metre|second|liter|litre)s?",
                          Regex::icase);
  return unit.full_match(word);
}

bool after_digit(std::u16string_view text, std::size_t at) {
  while (at > 0 && numbers::is_white_space(text[at - 1])) --at;
  return at > 0 && numbers::is_ascii_digit(text[at - 1]);
}

bool has_naming_cue(std::u16string_view text, std::size_t at) {
  static const Regex cue(
      u"(?:名为|名称|品牌|软件|商品|商标|厂家|制造商|供应商|called|named|name|brand|software|manufacturer|supplier|trademark"
      u"|Hersteller|Marke)\\s*+(?:[:：]\\s*+)?[（(“‘\"'「『„«]*+\\s*+$",
      Regex::icase);
  const std::size_t from = at > 65 ? at - 65 : 0;
  return cue.search(text.substr(from, at - from)).has_value();
}

bool has_name_mark_after(std::u16string_view text, std::size_t end) {
  static const Regex mark(u"[®™]|et\\.?\\s*+al\\b|等人");
  std::size_t from = end;
  while (from < text.size() && numbers::is_white_space(text[from])) ++from;
  // The mark need not follow directly; anywhere in the next 30 units will do. In "Alpha and Beta
  // et al." both names therefore count as marked.
  const std::u16string_view window = text.substr(from, std::min<std::size_t>(30, text.size() - from));
  return mark.search(window).has_value();
}

bool is_capitalised(std::u16string_view word) { return !word.empty() && u_isupper(code_point_at(word, 0)); }

// Whether a span of the target lies in an occurrence of a glossary target; the
// occurrences are looked up on the first question only.
class GlossaryTargets {
 public:
  explicit GlossaryTargets(const SegmentCheck& check) : check_(check) {}

  bool covers(std::size_t begin, std::size_t end) {
    // The mask is kept even when it is all false, so a target without glossary hits is also looked
    // up only once.
    if (!mask_) mask_ = build();
    for (std::size_t i = begin; i < end && i < mask_->size(); ++i) {
      // One covered code unit is enough for the whole span to count as glossary text.
      if ((*mask_)[i]) return true;
    }
    return false;
  }

 private:
  std::vector<bool> build() const {
    const std::u16string& text = check_.view.target.written;
    // There is one flag per code unit of the written target, so spans from the finders index it
    // directly. Without a glossary all flags stay false and nothing is held back.
    std::vector<bool> mask(text.size(), false);
    if (const auto* glossary = check_.run.maps.glossary.get()) {
      const std::u16string folded = glossary::fold_for_prefilter(text);
      for (const std::uint32_t g : glossary->target_candidates(text)) {
        for (const auto& occurrence : glossary->occurrences(text, folded, glossary->groups()[g].target_matchers)) {
          for (std::size_t i = occurrence.index; i < occurrence.end && i < mask.size(); ++i) mask[i] = true;
        }
      }
    }
    return mask;
  }

  // The check is held by reference, so this object must not outlive it.
  const SegmentCheck& check_;
  std::optional<std::vector<bool>> mask_;
};

struct Finding {
  std::u16string source_word;
  std::size_t source_at = 0;
  std::u16string target_word;
  std::size_t target_at = 0;
};

// --- 1. bracketed word lists ---------------------------------------------------------------

struct WordList {
  std::vector<NameWord> words;
  // Runs parallel to `words`: entry k is the folded form of word k.
  std::vector<std::u16string> folded;
};

std::vector<WordList> bracketed_word_lists(std::u16string_view written) {
  // Only letters, marks, blanks, apostrophes and hyphens may stand between the brackets; a comma
  // or a digit inside means the bracket is not read as a list.
  static const Regex bracket(u"[(（]([\\p{Latin}\\p{M} \\t\\x{A0}'’\\-]++)[)）]");
  static const Regex list_word(u"\\p{Lu}?[\\p{Ll}\\p{M}]++(?:[-'’][\\p{Ll}\\p{M}]++)*+");
  static const Regex blank_run(u"[ \\t\\x{A0}]++");
  const std::u16string text = without_markup(written);
  const WellFormedText checked(text);  // searched at every bracket below
  std::vector<WordList> lists;
  // Both span lists are computed at the first bracket and then reused, so a text without such
  // brackets does not pay for them.
  std::optional<std::vector<TextSpan>> skipped;
  std::optional<std::vector<TextSpan>> protected_ranges;
  for (const auto& m : bracket.find_all(text)) {
    if (!skipped) skipped = non_prose_spans(text);
    if (overlaps_any(*skipped, m.begin, m.end)) continue;
    if (!protected_ranges) protected_ranges = chinese::chinese_protected_ranges(text);
    // A protected range that is exactly the bracket does not rule it out; only a larger range
    // around it does.
    const bool strictly_inside = std::any_of(protected_ranges->begin(), protected_ranges->end(), [&](const TextSpan& s) {
      return s.begin <= m.begin && m.end <= s.end && (s.begin != m.begin || s.end != m.end);
    });
    if (strictly_inside) continue;
    WordList list;
    bool well_formed = true;
    // Both bracket forms are one code unit wide, so the content lies one unit in from either end.
    std::size_t at = m.begin + 1;
    const std::size_t content_end = m.end - 1;
    while (at < content_end && well_formed) {
      const auto gap = blank_run.match_at(text, at);
      if (gap) {
        at = gap->end;
        continue;
      }
      std::size_t end = at;
      while (end < content_end && text[end] != u' ' && text[end] != u'\t' && text[end] != u'\u00A0') ++end;
      const std::u16string_view word = std::u16string_view(written).substr(at, end - at);
      // A single word of another shape, such as one in capitals, discards the whole list, since
      // the loop stops and the list is not stored.
      well_formed = list_word.full_match(word);
      list.words.push_back({at, end, word});
      list.folded.push_back(fold_case_and_accents(word));
      at = end;
    }
    // The limit of 12 words also keeps the count and the gap in list_key small, far from the
    // 0xFFFF that marks "no gap".
    if (well_formed && !list.words.empty() && list.words.size() <= 12) lists.push_back(std::move(list));
  }
  return lists;
}

// A list's words as one key, the word at `gap` left open (npos: none).
std::u16string list_key(const WordList& list, std::size_t gap) {
  // The key starts with the number of words and the open place, so only lists of equal length with
  // the same gap can meet. For "alpha beta" with gap 1 it is 2, 1, then "alpha" behind its
  // separator and a bare separator for the open word.
  std::u16string key = std::u16string(1, static_cast<char16_t>(list.words.size())) + static_cast<char16_t>(gap == std::u16string::npos ? 0xFFFF : gap);
  for (std::size_t k = 0; k < list.folded.size(); ++k) {
    key += u'\x1';
    if (k != gap) key += list.folded[k];
  }
  return key;
}

void find_list_mismatches(const SegmentCheck& check, std::vector<Finding>& found, GlossaryTargets& glossary) {
  const std::vector<WordList> target_lists = bracketed_word_lists(check.view.target.written);
  if (target_lists.empty()) return;
  const std::vector<WordList> source_lists = bracketed_word_lists(check.view.source.written);
  // Source lists filed whole and with each word left open, each distinct list once, so a
  // target list finds the lists that differ from it in one word without reading them all.
  constexpr std::size_t kMaxPerKey = 64;
  std::unordered_set<std::u16string> whole;
  std::unordered_map<std::u16string, std::vector<std::pair<std::size_t, std::size_t>>> open_word;  // list, word
  for (std::size_t i = 0; i < source_lists.size(); ++i) {
    // A list that folds to the same words as an earlier one is skipped, so the first occurrence
    // supplies the source position.
    if (!whole.insert(list_key(source_lists[i], std::u16string::npos)).second) continue;
    for (std::size_t k = 0; k < source_lists[i].words.size(); ++k) {
      auto& filed = open_word[list_key(source_lists[i], k)];
      if (filed.size() < kMaxPerKey) filed.emplace_back(i, k);
    }
  }
  for (const WordList& t : target_lists) {
    // The folded words appear as a whole list in the source, so differences in case or accents
    // alone are not reported.
    if (whole.contains(list_key(t, std::u16string::npos))) continue;
    std::vector<std::pair<const NameWord*, const NameWord*>> pairings;
    for (std::size_t k = 0; k < t.words.size(); ++k) {
      const auto filed = open_word.find(list_key(t, k));
      if (filed == open_word.end()) continue;
      // The gap is part of the key, so the filed word number equals `k`, and `s` has as many words
      // as `t`; indexing both lists with `k` is therefore valid.
      for (const auto& [i, word] : filed->second) {
        const WordList& s = source_lists[i];
        const std::size_t source_length = code_point_count(s.folded[k]);
        const std::size_t target_length = code_point_count(t.folded[k]);
        if (source_length < 2 || target_length < 2) continue;
        // The allowance grows with the longer word up to three: "beta" against "betta" allows 5 /
        // 2 = 2 edits and needs one. A pair further apart is taken as a different word, not a
        // misspelling.
        const std::size_t bound = std::min<std::size_t>(3, std::max(source_length, target_length) / 2);
        if (bounded_edit_distance(s.folded[k], t.folded[k], bound) > bound) continue;
        // Several source lists can offer the same spelling for the same target word. That counts
        // as one pairing, so it does not look ambiguous below.
        const bool known = std::any_of(pairings.begin(), pairings.end(), [&](const auto& p) {
          return p.first->text == s.words[k].text && p.second->begin == t.words[k].begin;
        });
        if (!known) pairings.emplace_back(&s.words[k], &t.words[k]);
      }
    }
    // With several different pairings it is unclear which word was meant, so the list is passed
    // over.
    if (pairings.size() != 1) continue;
    const NameWord* s_word = pairings.front().first;
    const NameWord* t_word = pairings.front().second;
    if (glossary.covers(t_word->begin, t_word->end)) continue;
    found.push_back({std::u16string(s_word->text), s_word->begin, std::u16string(t_word->text), t_word->begin});
  }
}

// --- 2. an acronym and its name ------------------------------------------------------------

void find_acronym_name_mismatches(const SegmentCheck& check, std::vector<Finding>& found, GlossaryTargets& glossary) {
  static const Regex source_pair(u"(?<![\\p{L}0-9])([A-Z]{2,})[ \\t\\x{A0}]++(\\p{Lu}\\p{Ll}{3,})(?![\\p{L}\\p{M}0-9])");
  // The optional last groups catch a name broken by a blank: "ABC Alpha bet" can then be compared
  // as "Alphabet".
  static const Regex target_pair(
      u"(?<![\\p{L}0-9])([A-Z]{2,})[ \\t\\x{A0}]++(\\p{Lu}[\\p{L}\\p{M}]*+)(?:([ \\t\\x{A0}]++)(\\p{Ll}{2,})(?![\\p{L}\\p{M}0-9]))?");
  const std::u16string& source = check.view.source.written;
  const std::u16string& target = check.view.target.written;
  const auto target_matches = target_pair.find_all(target);
  if (target_matches.empty()) return;
  const std::vector<TextSpan> skipped = non_prose_spans(source);
  struct AcronymNames {
    std::vector<std::pair<std::u16string, std::size_t>> names;  // each spelling once, first place
    std::unordered_set<std::u16string> spelled;
    NearWords near;
  };
  std::unordered_map<std::u16string, AcronymNames> names_of;
  for (const auto& m : source_pair.find_all(source)) {
    if (overlaps_any(skipped, m.begin, m.end)) continue;
    // `groups` counts captures from 0 and group_text from 1, so groups[1] is the name while
    // group_text 1 is the acronym.
    const auto [name_begin, name_end] = *m.groups[1];
    AcronymNames& entry = names_of[std::u16string(numbers::group_text(m, source, 1))];
    std::u16string name = source.substr(name_begin, name_end - name_begin);
    if (!entry.spelled.insert(name).second) continue;
    // The id is the index the name is about to get in `names`, so this call has to come before the
    // emplace_back.
    entry.near.add({}, name, entry.names.size());
    entry.names.emplace_back(std::move(name), name_begin);
  }
  std::unordered_set<std::size_t> started;
  // Targets already reported from a bracketed list are entered first, so the same word is not
  // reported twice.
  for (const Finding& f : found) started.insert(f.target_at);
  for (const auto& m : target_matches) {
    const auto names = names_of.find(std::u16string(numbers::group_text(m, target, 1)));
    if (names == names_of.end()) continue;
    const auto [word_begin, word_end] = *m.groups[1];
    const std::u16string word = target.substr(word_begin, word_end - word_begin);
    if (names->second.spelled.contains(word)) continue;
    struct Candidate {
      std::size_t end;
      std::u16string compared;  // blanks removed
    };
    std::vector<Candidate> candidates = {{word_end, word}};
    // The second candidate drops the blank for comparison but keeps the end of the second piece,
    // so the finding still covers the text as written.
    if (m.groups[3]) candidates.push_back({m.groups[3]->second, word + std::u16string(numbers::group_text(m, target, 4))});
    std::set<std::size_t> matching_names;
    std::optional<Candidate> shortest;
    for (const Candidate& candidate : candidates) {
      if (code_point_count(candidate.compared) < 4) continue;
      for (const std::size_t n : names->second.near.near({}, candidate.compared)) {
        matching_names.insert(n);
        // If both forms come close to a name, the one ending earlier wins and the finding covers
        // no more text than it needs.
        if (!shortest || candidate.end < shortest->end) shortest = candidate;
      }
    }
    // Two different source names within reach leave the intended one open, so nothing is reported.
    if (matching_names.size() != 1 || !shortest) continue;
    if (glossary.covers(word_begin, shortest->end) || started.contains(word_begin)) continue;
    const auto& name = names->second.names[*matching_names.begin()];
    found.push_back({name.first, name.second, target.substr(word_begin, shortest->end - word_begin), word_begin});
    started.insert(word_begin);
  }
}

// --- 3. misspelt retained names ------------------------------------------------------------

// The word of two or more Latin letters right before or right after a place, lower case.
std::u16string neighbour_word(std::u16string_view text, std::size_t begin, std::size_t end, bool before) {
  static const Regex word(u"\\p{Latin}{2,}+");
  if (before) {
    std::optional<RegexMatch> last;
    const std::size_t from = begin > 80 ? begin - 80 : 0;
    const std::u16string_view window = text.substr(from, begin - from);
    // The matches run from left to right, so the last one in the window is the word nearest to the
    // place. An empty result means that no neighbour was found, and the caller does not count it
    // as agreement.
    for (const auto& m : word.find_all(window)) last = m;
    if (!last) return {};
    return lower_nfc(window.substr(last->begin, last->end - last->begin));
  }
  const std::u16string_view window = text.substr(end, std::min<std::size_t>(80, text.size() - end));
  const auto m = word.search(window);
  if (!m) return {};
  return lower_nfc(window.substr(m->begin, m->end - m->begin));
}

bool is_inflection(std::u16string_view a, std::u16string_view b) {
  const auto plus = [](std::u16string_view longer, std::u16string_view shorter) {
    // One extra final "s" or "e" counts as an inflection: "enzyme" against "enzymes" is not
    // treated as a misspelling.
    return longer.size() == shorter.size() + 1 && longer.starts_with(shorter) && (longer.back() == u's' || longer.back() == u'e');
  };
  return plus(a, b) || plus(b, a);
}

std::vector<std::u16string_view> hyphen_parts(std::u16string_view word) {
  std::vector<std::u16string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t cut = word.find(u'-', from);
    // The parts are views into `word`, whose text must outlive them. A word without a hyphen comes
    // back as its only part.
    parts.push_back(word.substr(from, cut == std::u16string_view::npos ? std::u16string_view::npos : cut - from));
    if (cut == std::u16string_view::npos) break;
    from = cut + 1;
  }
  return parts;
}

// Collects the source's names, indexes them by closeness, gathers the target words and partial
// compounds missing from the source, and looks each up. Neighbouring words settle which of several
// close names is meant, and a place is dropped when they do not lead to a single spelling.
void find_misspelt_names(const SegmentCheck& check, std::vector<Finding>& found, GlossaryTargets& glossary) {
  const std::u16string& source = check.view.source.written;
  const std::u16string& target = check.view.target.written;
  // Stays null when the map has not been built or holds nothing for this file; the names then come
  // from cues in the source alone.
  const std::unordered_set<std::u16string>* file_names = nullptr;
  if (const auto* retained = check.run.maps.retained_names.get()) {
    const auto file = retained->by_file.find(check.segment().file_name);
    if (file != retained->by_file.end()) file_names = &file->second;
  }
  // The source's candidates: named as names, or known to stay unchanged in this file.
  std::vector<NameWord> candidates = retained_name_candidates(source);
  const auto known_in_file = [&](std::u16string_view word) {
    return file_names != nullptr && is_name_like(word) && file_names->contains(lower_nfc(word));
  };
  // This plain scan decides whether name_words, which also works out mark-up and protected ranges,
  // has to run on the source at all.
  const auto raw_words =
      file_names != nullptr && !file_names->empty() ? latin_name_word().find_all(source) : std::vector<RegexMatch>{};
  const bool any_known = std::any_of(raw_words.begin(), raw_words.end(), [&](const RegexMatch& m) {
    return known_in_file(std::u16string_view(source).substr(m.begin, m.end - m.begin));
  });
  if (any_known) {
    for (const NameWord& word : name_words(source)) {
      if (!known_in_file(word.text)) continue;
      // A name with a cue is already listed, and its start offset is enough to recognise it.
      const bool listed = std::any_of(candidates.begin(), candidates.end(), [&](const NameWord& c) { return c.begin == word.begin; });
      if (!listed) candidates.push_back(word);
    }
  }
  if (candidates.empty()) return;
  // Each spelling is filed with at most a few of its places: a hostile source that
  // repeats one name thousands of times must not make every lookup list them all.
  NearWords near_candidates;
  std::unordered_map<std::u16string, std::size_t> places;
  for (std::size_t id = 0; id < candidates.size(); ++id) {
    std::u16string lowered = lower_nfc(candidates[id].text);
    if (++places[lowered] <= 16) near_candidates.add({}, lowered, id);
  }
  std::unordered_set<std::u16string> source_set;
  static const Regex any_latin_word(u"\\p{Latin}[\\p{Latin}\\p{M}]*+(?:[-'’_]\\p{Latin}[\\p{Latin}\\p{M}]*+)*+");
  // The whole source is read here, mark-up and code included: a target word that occurs anywhere
  // in it was copied, so it is not a misspelling.
  for (const auto& m : any_latin_word.find_all(source)) source_set.insert(lower_nfc(source.substr(m.begin, m.end - m.begin)));

  struct Checked {
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Checked> checked;
  for (const NameWord& word : name_words(target)) {
    // Overlong words are left out at once, as NearWords would find nothing for them.
    if (word.text.size() > NearWords::kMaxLength || source_set.contains(lower_nfc(word.text))) continue;
    checked.push_back({word.begin, word.end});
    const auto parts = hyphen_parts(word.text);
    // Runs below have at least two parts and fewer than the whole word, so compounds of one or two
    // parts have none.
    if (parts.size() < 3) continue;
    // Runs of parts as many as a hyphenated candidate's, sharing a part with it.
    for (std::size_t count = 2; count < parts.size(); ++count) {
      std::size_t offset = 0;
      for (std::size_t first = 0; first + count <= parts.size(); ++first) {
        // The run is its parts plus the hyphens between them: in "pre-alpha-beta" the run of two
        // from part 1 starts at offset 4 and is 1 + 5 + 4 = 10 units long.
        std::size_t length = count - 1;
        for (std::size_t k = 0; k < count; ++k) length += parts[first + k].size();
        const std::size_t begin = word.begin + offset;
        offset += parts[first].size() + 1;
        const std::u16string run = lower_nfc(target.substr(begin, length));
        for (const std::size_t id : near_candidates.near({}, run)) {
          const auto candidate_parts = hyphen_parts(candidates[id].text);
          if (candidate_parts.size() != count) continue;
          bool shares = false;
          for (std::size_t k = 0; k < count && !shares; ++k) {
            for (const auto& c : candidate_parts) {
              // One identical part of at least three units ties the run to the candidate;
              // closeness alone would also let in unrelated runs.
              shares = shares || (parts[first + k].size() >= 3 && lower_nfc(parts[first + k]) == lower_nfc(c));
            }
          }
          if (shares) {
            checked.push_back({begin, begin + length});
            break;
          }
        }
      }
    }
  }

  for (const Checked& place : checked) {
    const std::u16string_view word = std::u16string_view(target).substr(place.begin, place.end - place.begin);
    if (code_point_count(word) < 4 || !is_built_like_name(word) || is_biological_name(word)) continue;
    const std::u16string lowered = lower_nfc(word);
    // Repeated for the partial runs: a compound may be new to the target while a run inside it is
    // spelled just as in the source.
    if (source_set.contains(lowered)) continue;
    const std::u16string before_target = neighbour_word(target, place.begin, place.end, true);
    const std::u16string after_target = neighbour_word(target, place.begin, place.end, false);
    // The score counts the agreeing neighbours, 0 to 2. Starting at -1 lets the first candidate in
    // even when neither side agrees.
    int best_score = -1;
    std::vector<const NameWord*> best;
    for (const std::size_t id : near_candidates.near({}, lowered)) {
      const NameWord& candidate = candidates[id];
      if (lower_nfc(candidate.text) == lowered) continue;
      int score = 0;
      const std::u16string before_source = neighbour_word(source, candidate.begin, candidate.end, true);
      const std::u16string after_source = neighbour_word(source, candidate.begin, candidate.end, false);
      if (!before_source.empty() && before_source == before_target) ++score;
      if (!after_source.empty() && after_source == after_target) ++score;
      if (score > best_score) {
        best_score = score;
        best.clear();
      }
      // Ties are kept, so that the test below can tell several places of one name from truly
      // different names.
      if (score == best_score) best.push_back(&candidate);
    }
    if (best.empty()) continue;
    const std::u16string named = lower_nfc(best.front()->text);
    const bool one_word = std::all_of(best.begin(), best.end(), [&](const NameWord* c) { return lower_nfc(c->text) == named; });
    if (!one_word || is_inflection(named, lowered)) continue;
    if (glossary.covers(place.begin, place.end)) continue;
    // Earlier findings of this loop count too. Whole words are queued before their runs, so a
    // reported compound suppresses the reports for its parts.
    const bool overlaps = std::any_of(found.begin(), found.end(), [&](const Finding& f) {
      return f.target_at < place.end && place.begin < f.target_at + f.target_word.size();
    });
    if (overlaps) continue;
    found.push_back({std::u16string(best.front()->text), best.front()->begin, std::u16string(word), place.begin});
  }
}

}  // namespace

std::vector<NameWord> name_words(std::u16string_view written) {
  // Blanking keeps the length, so offsets found in `text` also cut the right words out of
  // `written`.
  const std::u16string text = without_markup(written);
  const auto matches = latin_name_word().find_all(text);
  std::vector<NameWord> words;
  if (matches.empty()) return words;
  std::vector<TextSpan> skipped = non_prose_spans(text);
  // These ranges are taken from the written text because sub- and superscript tags are among their
  // signs, and `text` no longer has them.
  const std::vector<TextSpan> technical = technical_protected_ranges(written);
  skipped.insert(skipped.end(), technical.begin(), technical.end());
  for (const auto& m : matches) {
    if (overlaps_any(skipped, m.begin, m.end)) continue;
    words.push_back({m.begin, m.end, written.substr(m.begin, m.end - m.begin)});
  }
  return words;
}

bool is_name_like(std::u16string_view word) {
  // Counting after NFC makes an accent typed as a separate mark not add to the length, so the
  // five-letter minimum does not depend on how the text was encoded.
  return code_point_count(nfc(word)) >= 5 && is_built_like_name(word) && !is_biological_name(word);
}

std::vector<NameWord> retained_name_candidates(std::u16string_view source) {
  // Most sources name nothing: one search for any cue at all, then a name-like word with
  // its cue, before the source's protected ranges are read.
  static const Regex any_cue(
      u"[®™\\p{Han}]|et\\.?\\s*+al\\b|called|name|brand|software|manufacturer|supplier|trademark|Hersteller|Marke",
      Regex::icase);
  static const CaselessWords cue_words{u"et",       u"called",   u"name",      u"brand",      u"software",
                                       u"manufacturer", u"supplier", u"trademark", u"hersteller", u"marke"};
  // The cheap test must let through whatever the regex below could match: the Latin cues by word,
  // the rest by any unit from 0x80 up.
  const bool may_have_cue = cue_words.found_in(source) ||
      std::any_of(source.begin(), source.end(), [](char16_t c) { return c >= 0x80; });  // ®, ™, Han
  if (!may_have_cue || !any_cue.search(source)) return {};
  const bool source_has_han = has_han(source);
  const auto is_candidate = [&](std::u16string_view word, std::size_t begin, std::size_t end) {
    if (!is_name_like(word)) return false;
    // In "10 Pascal" the word is a unit, not a name, although it has the shape of one.
    if (is_si_unit_word(word) && after_digit(source, begin)) return false;
    // A capital alone is enough only where the source contains Han, since Latin prose capitalises
    // ordinary words too.
    return has_naming_cue(source, begin) || has_name_mark_after(source, end) || (source_has_han && is_capitalised(word));
  };
  bool any = false;
  // This first pass reads the raw source and stops at the first hit; the second pass applies the
  // same test to name_words, which leaves out protected text, and may still end up with nothing.
  for (const auto& m : latin_name_word().find_all(source)) {
    if (is_candidate(source.substr(m.begin, m.end - m.begin), m.begin, m.end)) {
      any = true;
      break;
    }
  }
  std::vector<NameWord> candidates;
  if (!any) return candidates;
  for (const NameWord& word : name_words(source)) {
    if (is_candidate(word.text, word.begin, word.end)) candidates.push_back(word);
  }
  return candidates;
}

void build_retained_names(RunContext& run, std::vector<QAIssue>& /*issues*/) {
  // Each segment is read on the run's threads; its names join the map in document order.
  std::vector<std::vector<std::u16string>> found(run.checked.size());
  // Each call writes only to its own slot of `found`, whose size is fixed beforehand, so the
  // threads need no lock.
  for_each_position(run, run.checked.size(), [&](std::size_t position) {
    const document::Segment* segment = run.checked[position];
    const std::u16string source = to_utf16(segment->source);
    const std::vector<NameWord> candidates = retained_name_candidates(source);
    if (candidates.empty()) return;
    const std::u16string target = to_utf16(segment->target);
    std::unordered_set<std::u16string> kept;
    for (const NameWord& word : name_words(target)) kept.insert(lower_nfc(word.text));
    for (const NameWord& candidate : candidates) {
      std::u16string lowered = lower_nfc(candidate.text);
      // A name is filed only if the target of the same segment contains it too, compared in lower
      // case. A name that was translated or misspelt there adds nothing.
      if (kept.contains(lowered)) found[position].push_back(std::move(lowered));
    }
  });
  auto names = std::make_shared<RetainedNames>();
  for (std::size_t position = 0; position < found.size(); ++position) {
    // Names are grouped by file name, so one kept in one file does not turn the same word into a
    // known name in another.
    for (auto& name : found[position]) names->by_file[run.checked[position]->file_name].insert(std::move(name));
  }
  // The map is handed over only once it is complete.
  run.maps.retained_names = std::move(names);
}

void check_retained_elements(SegmentCheck& check) {
  const std::u16string& target = check.view.target.written;
  if (target.empty() || check.view.source.written.empty()) return;
  GlossaryTargets glossary(check);
  std::vector<Finding> found;
  // The bracketed lists come first and the broad search for misspelt names last, as it gives way
  // wherever its place overlaps an earlier finding.
  find_list_mismatches(check, found, glossary);
  find_acronym_name_mismatches(check, found, glossary);
  find_misspelt_names(check, found, glossary);
  if (found.empty()) return;

  const Texts& texts = check.texts();
  const std::string category(texts.category(RuleKey::retained_element));
  for (const Finding& finding : found) {
    // The Chinese-text rule (step 13) may have reported the same word already.
    const auto target_at = static_cast<std::int64_t>(finding.target_at);
    const std::string target_word = to_utf8(finding.target_word);
    // Category, position and text must all agree for an earlier report to count as the same one;
    // the same word elsewhere in the target is still reported.
    const bool seen = std::any_of(check.scratch.chinese_text_issues.begin(), check.scratch.chinese_text_issues.end(),
                                  [&](const QAIssue& earlier) {
                                    return earlier.category == category && earlier.target_highlight_index == target_at &&
                                           earlier.target_highlight == target_word;
                                  });
    if (seen) continue;
    QAIssue& issue = check.add(RuleKey::retained_element, Severity::minor,
                               texts.format(TextKey::retainedElementTexts_message,
                                            {category, to_utf8(finding.source_word), target_word}));
    issue.suggestion = std::string(texts.text(TextKey::chineseTextTexts_suggestion));
    numbers::highlight_source(issue, finding.source_word, finding.source_at);
    numbers::highlight_target(issue, finding.target_word, finding.target_at);
  }
}

}  // namespace sorvantide::local_qa::words
