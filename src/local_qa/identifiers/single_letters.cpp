/*
 * Finds standalone letters used as identifiers ("sample A") in each segment's source and target,
 * matches them by key, and reports those that changed case, went missing or were added. The entry
 * point at the end first decides whether anchors apply, which they do for a Chinese source going
 * into another language. In that mode the letters of the whole document are first filed as
 * evidence, by the Chinese word before them, and tokens of up to three letters count instead of
 * single capitals. The segments are then checked on the run's threads, sharing that evidence for
 * reading, and their findings are joined in document order. Offsets are UTF-16 units of the
 * original text throughout, so any clean-up must keep its length.
 */
#include "local_qa/identifiers/single_letters.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "local_qa/literal_prefilter.hpp"
#include "local_qa/chemistry/keyed_matching.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"
#include "local_qa/symbols/addresses.hpp"
#include "local_qa/symbols/pairing.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

using chemistry::KeyedItem;
using chemistry::KeyedMatch;
using chemistry::match_by_key;
using numbers::span_of;

// Plain and typographic apostrophes are here as well, so a closing quote after a letter looks like
// a prime; letter_tokens tells the two apart by quote pairing.
bool is_prime_mark(char16_t c) { return std::u16string_view(u"'’‘′ʼ＇").find(c) != std::u16string_view::npos; }
bool is_han(char16_t c) { return numbers::is_han(c); }
// Several marks stand in both this set and the next: “ opens in English but closes in German, and
// the straight quotes do both.
bool is_opening_quote(char16_t c) { return std::u16string_view(u"„‚“‘«»‹›「『＂＇\"'").find(c) != std::u16string_view::npos; }
bool is_closing_quote(char16_t c) { return std::u16string_view(u"“‘”’»«›‹」』＂＇\"'").find(c) != std::u16string_view::npos; }
bool is_operator(char16_t c) { return std::u16string_view(u"=<>≤≥+*/−×÷^").find(c) != std::u16string_view::npos; }
// The slash counts as a dash as well as an operator. A dash is a weaker border: it is accepted
// beside short lower-case values alone.
bool is_dash(char16_t c) { return c == u'-' || c == u'–' || c == u'—' || c == u'/'; }

// Full-width letters map one unit to one unit, so a folded value is as long as its written text.
char16_t fold_letter(char16_t c) {
  if (c >= u'Ａ' && c <= u'Ｚ') return static_cast<char16_t>(c - u'Ａ' + u'A');
  if (c >= u'ａ' && c <= u'ｚ') return static_cast<char16_t>(c - u'ａ' + u'a');
  return c;
}

// True for an empty value too; the tokens tested with it hold at least one letter.
bool all_lower(std::u16string_view value) {
  return std::all_of(value.begin(), value.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
}
bool is_capital(std::u16string_view value) { return value.size() == 1 && value[0] >= u'A' && value[0] <= u'Z'; }

std::u16string lower(std::u16string_view text) { return numbers::to_lower_ascii(text); }

// The prefixes need their separator, so "zh-CN" and "zh_TW" pass but "zhx" does not; the
// written-out name may carry a suffix, as in "Chinese (Simplified)".
bool is_chinese_code(std::string_view language) {
  std::u16string code(trim(to_utf16(language)));
  for (char16_t& c : code) c = lower_unit(c);
  return code == u"zh" || code.starts_with(u"zh-") || code.starts_with(u"zh_") || code.starts_with(u"chinese") ||
         code.starts_with(u"中文");
}

bool is_english_code(std::string_view language) {
  std::u16string code(trim(to_utf16(language)));
  for (char16_t& c : code) c = lower_unit(c);
  return code == u"en" || code.starts_with(u"en-") || code.starts_with(u"en_") || code.starts_with(u"english");
}

bool anchor_mode(std::string_view source_lang, std::string_view target_lang) {
  std::u16string target(trim(to_utf16(target_lang)));
  for (char16_t& c : target) c = lower_unit(c);
  // An open target language turns the mode off, since it could turn out to be Chinese itself. So
  // "zh" to "EN" gives true, "zh" to "auto" false.
  if (target.empty() || target == u"auto" || target == u"unknown" || target == u"und") return false;
  return is_chinese_code(source_lang) && !is_chinese_code(target_lang);
}

// GB/T standard numbers, addresses and runs of dotted initials (e.g., U.S.) read as
// blanks; lower-case list letters ("a. b.") stay.
std::u16string prepared(std::u16string_view text) {
  // Matches are overwritten with spaces, never erased: letter_tokens cuts the raw text out of the
  // original with offsets found in this copy.
  std::u16string out(text);
  if (text.find(u'/') != std::u16string_view::npos || text.find(u'／') != std::u16string_view::npos) {
    // Without this the T of "GB/T 7714" would count as an identifier, because border_before
    // accepts a letter that follows an operator such as "/".
    static const Regex standard(u"(?<![A-Za-z])GB\\s*[/／]\\s*T(?:\\s*\\d+(?:[.\\-–]\\d+)*)?(?![A-Za-z])");
    for (const RegexMatch& m : standard.find_all(out)) std::fill(out.begin() + m.begin, out.begin() + m.end, u' ');
  }
  for (const auto& address : symbols::find_addresses(text)) {
    std::fill(out.begin() + address.index, out.begin() + address.index + address.text.size(), u' ');
  }
  static const Regex initials(u"(?<![\\p{L}\\p{N}_])(?:[A-Za-z][.．]\\s*){2,}+");
  static const Regex list_letters(u"[a-z][.．]\\s+[a-z]");
  for (const RegexMatch& m : initials.find_all(out)) {
    // The list test needs a space between two lower-case letters: "a. b." is kept, while "e.g."
    // and "U.S." are blanked.
    if (list_letters.match_at(out, m.begin)) continue;
    std::fill(out.begin() + m.begin, out.begin() + m.end, u' ');
  }
  return out;
}

// Decides whether a letter may start at `at`. A mere non-letter is not enough: in "X-A" neither
// capital has a border at the hyphen, so both are dropped, while "x-a" yields both letters.
bool border_before(std::u16string_view text, std::size_t at, std::u16string_view value) {
  if (at == 0) return true;
  const char16_t c = text[at - 1];
  if (is_trim_space(c) || is_han(c) || is_opening_quote(c)) return true;
  if (std::u16string_view(u"，。；：！？、(（[【{").find(c) != std::u16string_view::npos) return true;
  std::size_t k = at;
  while (k > 0 && numbers::is_blank(text[k - 1])) --k;
  // The operator needs something before it: in "n=A" the operator ends at 2, which is above 1, so
  // A counts; in "=A" at the start of the text it ends at 1 and A does not.
  if (k > 1 && is_operator(text[k - 1])) return true;  // an operand and an operator before
  return all_lower(value) && value.size() <= 3 && is_dash(c);
}

bool border_after(std::u16string_view text, std::size_t end, std::u16string_view value) {
  if (end >= text.size()) return true;
  const char16_t c = text[end];
  if (is_trim_space(c) || is_han(c) || is_closing_quote(c)) return true;
  if (std::u16string_view(u"()（）]】}.,;:!?，。；：！？、").find(c) != std::u16string_view::npos) return true;
  std::size_t k = end;
  while (k < text.size() && numbers::is_blank(text[k])) ++k;
  // The mirror of the test in border_before: "A+B" gives A a border, but in "A+" at the end of the
  // text nothing follows the operator and A is dropped.
  if (k + 1 < text.size() && is_operator(text[k])) return true;
  return all_lower(value) && value.size() <= 3 && is_dash(c);
}

bool mentions_organisms(std::u16string_view text) {
  static const Regex organisms(u"gRNA|rRNA|Cas\\d|species|strain|菌", Regex::icase);
  // A quick word search that spares most texts the pattern. Each alternative of the pattern must
  // contain one of these words (gRNA and rRNA contain "rna"), or its matches would be lost.
  static const CaselessWords names{u"rna", u"cas", u"species", u"strain", u"菌"};
  return names.found_in(text) && organisms.search(text).has_value();
}

// A capital that labels a list item ("A) ...", "(B). ...") at the start of a line.
bool is_list_label(std::u16string_view text, const LetterToken& token) {
  // A letter with a taxon is no label, so "E. coli grows" at the start of a line keeps its E. This
  // relies on the caller having filled in the taxon first.
  if (!is_capital(token.value) || !token.taxon.empty()) return false;
  std::size_t start = token.index;
  if (start > 0 && (text[start - 1] == u'(' || text[start - 1] == u'（')) --start;
  std::size_t line = start;
  while (line > 0 && numbers::is_blank(text[line - 1])) --line;
  // Just one opening bracket and blanks may stand between the line start and the letter.
  if (line > 0 && text[line - 1] != u'\n' && text[line - 1] != u'\r') return false;
  const std::size_t after = token.index + token.length;
  if (after >= text.size() || std::u16string_view(u").）．、").find(text[after]) == std::u16string_view::npos) return false;
  // A label needs a space after its mark and then some content: "A) Heat" is a label, while "A)"
  // closing the text and "A.B" are not.
  return after + 2 < text.size() + 1 && after + 1 < text.size() && is_trim_space(text[after + 1]) &&
         !trim(text.substr(after + 1)).empty();
}

// The last word of the Han run that ends `before`, by Unicode word boundaries.
std::u16string last_han_word(std::u16string_view before) {
  std::size_t start = before.size();
  while (start > 0 && is_han(before[start - 1])) --start;
  const std::u16string_view run = before.substr(start);
  if (run.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  // A new iterator for each call: this runs on several threads at once, and a break iterator keeps
  // its position inside itself.
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
  // If ICU can't supply an iterator, the whole Han run serves as the word; the anchor gets longer
  // but is not lost.
  if (U_FAILURE(status) || !words) return std::u16string(run);
  // This constructor aliases the characters instead of copying them, so the text behind `run` must
  // outlive `text`.
  const icu::UnicodeString text(false, reinterpret_cast<const UChar*>(run.data()), static_cast<int32_t>(run.size()));
  words->setText(text);
  // Steps back from the end of the run by one boundary. With boundaries at 0, 2 and 4, last()
  // gives 4 and previous() gives 2, so the word is units 2 to 4.
  const int32_t end = words->last();
  const int32_t previous = words->previous();
  if (previous == icu::BreakIterator::DONE) return std::u16string(run);
  return std::u16string(run.substr(static_cast<std::size_t>(previous), static_cast<std::size_t>(end - previous)));
}

// Words that can stand before a letter without saying what it is: in "使用A" the verb names nothing,
// so definition_anchor refuses it. local_anchor does not filter them, because its result is just
// compared with stored anchors.
bool is_function_word(std::u16string_view word) {
  static const std::set<std::u16string_view> words = {
      u"使用", u"采用", u"将", u"把", u"使", u"令", u"让", u"对", u"在", u"由", u"为", u"是", u"与", u"和",
      u"或", u"以及", u"及", u"等于", u"设置", u"设定", u"移动", u"改变", u"增加", u"减少", u"包括", u"包含",
      u"具有", u"提供", u"产生", u"生成", u"获得", u"选择", u"检查", u"显示", u"表示", u"称为", u"记为", u"被",
      u"用", u"向", u"从", u"至", u"到", u"于", u"当", u"若", u"如", u"并", u"且", u"则", u"取", u"设",
      u"以", u"其中", u"这里", u"此处", u"即", u"分别", u"例如", u"否则", u"那么", u"因此", u"故", u"也",
      u"又", u"已", u"还", u"曾", u"不", u"未", u"无", u"能", u"可", u"应", u"需"};
  return words.contains(word);
}

// The anchor a letter has here: the last Chinese word, or the last Latin word in lower
// case, right before it.
std::u16string local_anchor(std::u16string_view text, const LetterToken& token) {
  // Looks through spaces and an opening bracket, so "样品（A" and "样品 A" give the same anchor. The
  // result is empty when neither a Han character nor an ASCII letter comes before.
  std::size_t end = token.index;
  while (end > 0 && (is_trim_space(text[end - 1]) || text[end - 1] == u'(' || text[end - 1] == u'（')) --end;
  const std::u16string_view before = text.substr(0, end);
  if (!before.empty() && is_han(before.back())) return last_han_word(before);
  std::size_t start = end;
  while (start > 0 && numbers::is_ascii_letter(text[start - 1])) --start;
  return lower(text.substr(start, end - start));
}

// "A" opening an English sentence, when it is the only standalone A of the source.
bool is_sentence_initial_article(std::u16string_view source, const std::vector<LetterToken>& tokens,
                                 const LetterToken& token) {
  if (token.value != u"A" || !token.prime.empty() || !token.taxon.empty()) return false;
  // Counts over the full token list, so the caller must pass the unfiltered source tokens. With a
  // second A in the text the letter is probably a name, and none is excused.
  const auto count = std::count_if(tokens.begin(), tokens.end(), [](const LetterToken& t) { return t.value == u"A"; });
  if (count != 1) return false;
  for (std::size_t k = token.index; k > 0; --k) {
    const char16_t c = source[k - 1];
    // Tested before the whitespace line below, because a line break ends the search as a sentence
    // start while other spaces are passed over. "Done. A cell" reaches the full stop and gives
    // true; "Use A" stops at "e" and gives false.
    if (std::u16string_view(u".!?。！？\n").find(c) != std::u16string_view::npos) return true;
    if (!is_trim_space(c) && !is_opening_quote(c) && c != u'(' && c != u'[' && c != u'（') return false;
  }
  return true;
}

// `isEnglishArticle`: a bare "a" before a word in an English text.
bool is_english_article(std::u16string_view text, const LetterToken& token, std::string_view language) {
  if (token.value != u"a" || !token.prime.empty() || !is_english_code(language)) return false;
  static const Regex before_word(u"\\s+[\"'“‘]?[A-Za-z0-9]");
  static const Regex fold(u"\\s*[<>≤≥~]?\\s*\\d+(?:\\.\\d+)?-fold", Regex::icase);
  // A verb, conjunction or preposition after "a" shows that it is a symbol, as in "a is the
  // width".
  static const Regex not_article(
      u"\\s+(?:is|are|was|were|be|been|being|can|could|may|might|must|shall|should|will|would|and|or|to|with|from|"
      u"into|under|over|below|above|toward|towards|beyond|inside|outside|denotes|represents)(?![A-Za-z])",
      Regex::icase);
  // A plural noun can't follow an article: "a values of" makes the letter a symbol. The
  // look-behind leaves out singular endings, so in "a class of" or "a basis for" it remains an
  // article.
  static const Regex plural(u"\\s+[A-Za-z]*(?<!i|u|s|ie|ic)s(?:\\s+(?:a|an|the|of|in|on|at|to|for|with|by)\\b|\\s*[.,;:!?)]|\\s*$)");
  // An adverb that closes its clause leaves no noun for an article: in "a slowly." the letter is a
  // symbol, in "a highly active" an article.
  static const Regex adverb(u"\\s+[A-Za-z]+ly\\s*(?:[.,;:!?]|$)");
  const std::size_t after = token.index + token.length;
  // Must come before the next test, which demands a letter or digit after the space and would
  // refuse "a >2-fold".
  if (fold.match_at(text, after)) return true;
  if (!before_word.match_at(text, after)) return false;
  return !not_article.match_at(text, after) && !plural.match_at(text, after) && !adverb.match_at(text, after);
}

// Recognises the "s" of "sample(s)". Blanks inside the brackets are allowed here, whereas
// in_round_brackets wants the brackets to touch the letter.
bool is_plural_marker(std::u16string_view text, const LetterToken& token) {
  if (token.value != u"s") return false;
  std::size_t open = token.index;
  while (open > 0 && numbers::is_blank(text[open - 1])) --open;
  std::size_t close = token.index + token.length;
  while (close < text.size() && numbers::is_blank(text[close])) ++close;
  return open > 0 && close < text.size() && (text[open - 1] == u'(' || text[open - 1] == u'（') &&
         (text[close] == u')' || text[close] == u'）');
}

bool in_round_brackets(std::u16string_view text, const LetterToken& token) {
  const std::size_t end = token.index + token.length;
  return token.index > 0 && end < text.size() && (text[token.index - 1] == u'(' || text[token.index - 1] == u'（') &&
         (text[end] == u')' || text[end] == u'）');
}

// One place where a letter is tied to a word. Lower `order` values come first once letter_evidence
// has sorted the list, so bindings stand before definitions.
struct Record {
  SourceEvidence evidence;
  std::u16string anchor;
  int order = 0;  // reference, binding, definition
};

using EvidenceMap = std::map<std::pair<std::string, std::u16string>, std::vector<Record>>;  // (file, letter+prime)

// `letterEvidence`: where the document's sources define each letter (definitions, and
// bindings: one anchor used with the letter in two places).
// One source evidence is read from: views into the run's context or a checked segment.
struct EvidenceRow {
  std::string_view id, display_id, file_name, source;
};

EvidenceRow row_of(const document::Segment& segment) {
  return {segment.id, segment.display_id, segment.file_name, segment.source};
}

// Every source of the document once: the run's context, where a checked segment of the same
// file and id stands in for its entry; checked segments the context lacks come last.
std::vector<EvidenceRow> evidence_rows(const RunContext& run) {
  const auto& context = run.context.source_context;
  std::vector<EvidenceRow> rows;
  rows.reserve(context.size());
  // The usual run: the context lists the checked segments themselves, in the same order.
  const auto same_segment = [](const SourceContextEntry& entry, const document::Segment* segment) {
    return entry.id == segment->id && entry.file_name == segment->file_name;
  };
  // This form of std::equal also compares the lengths, so a context with extra or missing entries
  // takes the slower path below.
  if (std::equal(context.begin(), context.end(), run.checked.begin(), run.checked.end(), same_segment)) {
    for (const document::Segment* segment : run.checked) rows.push_back(row_of(*segment));
    return rows;
  }
  std::unordered_map<std::string, std::size_t> position_of;
  for (const auto& entry : context) {
    // The zero byte keeps the two parts apart: file "a" with id "bc" and file "ab" with id "c"
    // would otherwise share a key.
    position_of[entry.file_name + '\0' + entry.id] = rows.size();
    rows.push_back({entry.id, entry.display_id, entry.file_name, entry.source});
  }
  for (const document::Segment* segment : run.checked) {
    const auto found = position_of.find(segment->file_name + '\0' + segment->id);
    // The row is replaced where it stands, so the order of the context is kept, and with it the
    // order of the evidence.
    if (found != position_of.end()) rows[found->second] = row_of(*segment);
    else rows.push_back(row_of(*segment));
  }
  return rows;
}

// A defined letter in one source: its record, under its letter (unless it is a lower-case
// letter in round brackets) and under its binding key.
struct Definition {
  // Empty for a lower-case letter in round brackets, which may be a mere list mark or plural. Such
  // a letter becomes evidence only through its binding, when it recurs with the same anchor.
  std::optional<std::u16string> letter;
  std::u16string binding;
  Record record;
};

std::vector<Definition> definitions_in(const EvidenceRow& row) {
  std::vector<Definition> found;
  const std::u16string source = to_utf16(row.source);
  for (const LetterToken& token : letter_tokens(source, 3)) {
    // Skips an argument such as the x of "f(x)": a bracket glued to a Latin letter does not
    // introduce a name.
    const bool after_latin_bracket = token.index >= 2 && source[token.index - 1] == u'(' &&
                                     numbers::is_ascii_letter(source[token.index - 2]);
    if (after_latin_bracket) continue;
    const auto anchor = definition_anchor(source, token);
    if (!anchor) continue;
    // The excerpt starts up to 35 units before the letter and runs to 60 units after its start: a
    // letter at 100 gives units 65 to 160, one at 10 gives 0 to 70. substr cuts it at the end of
    // the source. The stored index is the start of the excerpt, not of the letter.
    const std::size_t from = token.index >= 35 ? token.index - 35 : 0;
    Record record{{std::string(row.id), std::string(row.display_id), std::string(row.file_name),
                   static_cast<std::int64_t>(from),
                   to_utf8(std::u16string_view(source).substr(from, token.index + 60 - from)), "definition"},
                  *anchor, 2};
    std::optional<std::u16string> letter;
    if (!(in_round_brackets(source, token) && all_lower(token.value))) letter = token.value + token.prime;
    found.push_back({std::move(letter), token.key(), std::move(record)});
  }
  return found;
}

EvidenceMap letter_evidence(const RunContext& run) {
  // Each source is read on the run's threads; the records are filed in document order.
  const std::vector<EvidenceRow> rows = evidence_rows(run);
  std::vector<std::vector<Definition>> definitions(rows.size());
  // Each call writes to its own slot, so no lock is needed; the maps are filled afterwards on one
  // thread.
  for_each_position(run, rows.size(), [&](std::size_t k) { definitions[k] = definitions_in(rows[k]); });
  EvidenceMap evidence;
  std::map<std::tuple<std::string, std::u16string, std::u16string>, std::vector<Record>> bound;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string file(rows[k].file_name);
    for (Definition& definition : definitions[k]) {
      // Copied, because the same record is moved into `bound` two lines below. The key is built
      // before that move, as it still reads the record's anchor.
      if (definition.letter) evidence[{file, *definition.letter}].push_back(definition.record);
      auto key = std::make_tuple(file, std::move(definition.binding), definition.record.anchor);
      bound[std::move(key)].push_back(std::move(definition.record));
    }
  }
  for (auto& entry : bound) {
    const auto& places = entry.second;
    std::set<std::pair<std::string, std::int64_t>> distinct;
    for (const Record& r : places) distinct.insert({r.evidence.segment_id, r.evidence.index});
    // A binding needs two different places, told apart by segment id and excerpt index. A single
    // use of an anchor with a letter proves no habit.
    if (distinct.size() < 2) continue;
    const auto& file = std::get<0>(entry.first);
    // Keeps the part of the key before its first colon, which is the form records_for looks up; a
    // key without a colon stays whole.
    const std::u16string letter = std::get<1>(entry.first).substr(0, std::get<1>(entry.first).find(u':'));
    for (Record r : places) {
      r.evidence.kind = "binding";
      r.order = 1;
      evidence[{file, letter}].push_back(r);
    }
  }
  for (auto& entry : evidence) {
    auto& records = entry.second;
    // The sort is stable, so records of one kind stay in document order. This decides which ones
    // are shown, since a finding takes the first few.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.order < b.order; });
    std::set<std::tuple<std::string, std::int64_t, std::string>> seen;
    std::erase_if(records, [&seen](const Record& r) {
      // The kind is part of the comparison, so a place can appear once as a binding and once as a
      // definition, but not twice as either.
      return !seen.insert({r.evidence.segment_id, r.evidence.index, r.evidence.kind}).second;
    });
  }
  return evidence;
}

// Prefers records whose anchor agrees with the word found here, and falls back to all records of
// the letter in that file. The fallback matters for target letters: an English word never equals a
// Chinese anchor.
std::vector<Record> records_for(const EvidenceMap& evidence, const std::string& file, const LetterToken& token,
                                const std::u16string& anchor_here) {
  const auto found = evidence.find({file, token.value + token.prime});
  if (found == evidence.end()) return {};
  std::vector<Record> matching;
  for (const Record& r : found->second) {
    const bool han = std::any_of(r.anchor.begin(), r.anchor.end(), [](char16_t c) { return is_han(c); });
    // A Han anchor needs to match just the end, because word boundaries can differ between places:
    // "溶液" agrees with "缓冲溶液".
    if (han ? anchor_here.ends_with(r.anchor) : anchor_here == r.anchor) matching.push_back(r);
  }
  return matching.empty() ? found->second : matching;
}

struct SideLetters {
  std::vector<LetterToken> tokens;
};

// Highlights of a token: the bare letter for a taxon, else the written text.
HighlightSpan highlight_of(const LetterToken& token) {
  return span_of(token.taxon.empty() ? token.raw : token.raw.substr(0, token.value.size()), token.index);
}

// Checks one segment in two passes: source letters that the target lacks, then lower-case target
// letters left over. It writes to its own `issues` list alone and reads the rest, which lets the
// segments run in parallel.
void check_segment(const RunContext& run, const document::Segment& segment, bool anchors, const EvidenceMap& evidence,
                   std::vector<QAIssue>& issues) {
  const std::u16string source = to_utf16(segment.source);
  const std::u16string target = to_utf16(segment.target);
  if (trim(target).empty()) return;
  const std::size_t max_letters = anchors ? 3 : 1;
  const Texts& texts = run.texts;
  const bool english_source = is_english_code(run.source_lang);
  // Kept unfiltered beside source_letters, because the sentence-article test counts each A of the
  // source.
  const auto source_all = letter_tokens(source, max_letters);
  std::vector<LetterToken> source_letters;
  for (const auto& token : source_all) {
    if (english_source && is_sentence_initial_article(source, source_all, token)) continue;
    // Longer tokens containing a capital, such as "DNA", are left out here; "ab" goes on to the
    // tests below.
    if (!(token.value.size() == 1 || all_lower(token.value))) continue;
    if (is_capital(token.value)) {
      source_letters.push_back(token);
      continue;
    }
    if (!anchors) continue;
    // A lower-case letter is too common to count on sight, so it needs a plural bracket, a taxon
    // or a defining Chinese word before it.
    if (is_plural_marker(source, token) || !token.taxon.empty() || definition_anchor(source, token)) {
      source_letters.push_back(token);
    }
  }
  // Every finding starts from a source letter: a lower-case target letter counts only when
  // the source has it, and capitals of the target alone are never reported.
  if (source_letters.empty()) return;
  std::vector<LetterToken> target_letters;
  std::set<std::u16string> source_lower;
  // Capitals are added in lower case too, so a source "A" lets a target "a" into the list. Without
  // that, a change of case could not be noticed.
  for (const auto& token : source_letters) source_lower.insert(lower(token.value));
  for (const auto& token : letter_tokens(target, max_letters)) {
    if (is_capital(token.value)) {
      target_letters.push_back(token);
    } else if (anchors && all_lower(token.value) && source_lower.contains(token.value) &&
               !is_english_article(target, token, run.target_lang)) {
      target_letters.push_back(token);
    }
  }
  std::vector<KeyedItem> source_items;
  std::vector<KeyedItem> target_items;
  for (const auto& t : source_letters) source_items.push_back({t.raw, t.index, t.key()});
  for (const auto& t : target_letters) target_items.push_back({t.raw, t.index, t.key()});
  // After this, `missing` holds the source letters without a partner and `remaining` the target
  // letters without one. Both passes below work from these two lists.
  const KeyedMatch match = match_by_key(source_items, target_items);
  // These maps and the ones below hold pointers into source_letters and target_letters, so neither
  // vector may change from here on.
  std::unordered_map<std::size_t, const LetterToken*> source_at;
  std::unordered_map<std::size_t, const LetterToken*> target_at;
  for (const auto& t : source_letters) source_at[t.index] = &t;
  for (const auto& t : target_letters) target_at[t.index] = &t;
  const auto token_at = [&source_letters, &source_at, &target_at](const std::vector<LetterToken>& tokens,
                                                                  std::size_t index) -> const LetterToken& {
    // Tells the sides apart by the address of the vector, so it must be given one of the two lists
    // themselves; a copy of source_letters would be looked up as target.
    return &tokens == &source_letters ? *source_at.at(index) : *target_at.at(index);
  };
  // Each side's letters by key, and the missing source letters by key, in order.
  std::unordered_map<std::u16string, std::vector<const LetterToken*>> source_by_key;
  std::unordered_map<std::u16string, std::vector<const LetterToken*>> target_by_lower_key;
  std::unordered_map<std::u16string, std::vector<const LetterToken*>> missing_by_key;
  for (const auto& t : source_letters) source_by_key[t.key()].push_back(&t);
  for (const auto& t : target_letters) target_by_lower_key[lower(t.key())].push_back(&t);
  for (const auto& item : match.missing) missing_by_key[item.key].push_back(source_at.at(item.index));
  // Unmatched target letters by lower-case key: the case variants a missing letter may pair with.
  std::unordered_map<std::u16string, std::vector<const LetterToken*>> remaining_variants;
  for (const auto& item : match.remaining) {
    const LetterToken* t = &token_at(target_letters, item.index);
    remaining_variants[lower(t->key())].push_back(t);
  }
  std::set<std::size_t> paired_targets;
  const bool chinese_source = is_chinese_code(run.source_lang);
  std::set<std::u16string> done;
  // The returned reference points into `issues` and holds only until the next call, since
  // push_back may move the elements. Each finding below is therefore completed before another is
  // made.
  const auto make = [&](RuleKey rule, Severity severity, std::string message) -> QAIssue& {
    QAIssue issue;
    issue.segment_id = segment.id;
    issue.severity = severity;
    issue.category = std::string(texts.category(rule));
    issue.rule = rule;
    issue.message = std::move(message);
    issues.push_back(std::move(issue));
    return issues.back();
  };
  const auto attach_evidence = [](QAIssue& issue, const std::vector<Record>& records) {
    if (records.empty()) return;
    issue.source_evidence.emplace();
    // At most eight records are attached; without records the field stays unset.
    for (std::size_t k = 0; k < records.size() && k < 8; ++k) issue.source_evidence->push_back(records[k].evidence);
  };
  for (const auto& missing : match.missing) {
    const LetterToken& token = token_at(source_letters, missing.index);
    const std::u16string key = token.key();
    // A key is handled once, at its first missing letter, which then speaks for the others: three
    // missing A's lead to one round of this loop.
    if (!done.insert(key).second) continue;
    const auto records = anchors ? records_for(evidence, segment.file_name, token, local_anchor(source, token))
                                 : std::vector<Record>();
    // Capitals are never uncertain. Given the filter on source letters, this leaves lower-case
    // letters kept for their taxon alone and without any record; they are reported as hints with a
    // prefix asking for a check.
    const bool uncertain = all_lower(token.value) && !definition_anchor(source, token) &&
                           !is_plural_marker(source, token) && records.empty();
    const std::string prefix = uncertain ? std::string(texts.text(TextKey::verifyPrefixTexts_prefix)) : std::string();
    const bool long_token = token.value.size() > 1;
    // Missing letters of this key, paired in order with target letters that differ in case only.
    const std::vector<const LetterToken*>& missing_of_key = missing_by_key[key];
    std::vector<std::pair<const LetterToken*, const LetterToken*>> pairs;
    // A remaining target letter of the same lower-case key differs in case: a key missing from
    // the target has no unmatched letter of its own case there.
    const auto& variants = remaining_variants[lower(key)];
    // Pairs by position until one side runs out. With three missing "A" and two unmatched "a"
    // there are two pairs, and the third A goes on to the count finding below.
    for (std::size_t k = 0; k < missing_of_key.size() && k < variants.size(); ++k) {
      pairs.emplace_back(missing_of_key[k], variants[k]);
      paired_targets.insert(variants[k]->index);
    }
    if (!pairs.empty()) {
      // One finding covers the whole group: the message names the first pair, while the highlight
      // lists show each pair.
      QAIssue& issue = make(RuleKey::single_letter_case, uncertain ? Severity::info : Severity::minor,
                            prefix +
                                std::string(texts.text(long_token ? TextKey::letterIdentifierTexts_caseMismatch
                                                                  : TextKey::singleLetterTexts_caseMismatch)) +
                                ": " + to_utf8(pairs.front().first->display()) + " → " +
                                to_utf8(pairs.front().second->display()) + ".");
      issue.suggestion = std::string(texts.text(TextKey::singleLetterTexts_suggestion));
      attach_evidence(issue, records);
      numbers::highlight_source(issue, pairs.front().first->raw, pairs.front().first->index);
      numbers::highlight_target(issue, pairs.front().second->raw, pairs.front().second->index);
      issue.source_highlights.emplace();
      issue.target_highlights.emplace();
      for (const auto& p : pairs) {
        issue.source_highlights->push_back(highlight_of(*p.first));
        issue.target_highlights->push_back(highlight_of(*p.second));
      }
    }
    if (pairs.size() >= missing_of_key.size()) continue;
    const LetterToken& first_left = *missing_of_key[pairs.size()];
    std::size_t source_count = 0;
    std::size_t target_count = 0;
    std::vector<HighlightSpan> source_spans;
    std::vector<HighlightSpan> target_spans;
    // Counts the matched letters of the key as well, so the message gives full totals and not just
    // the shortfall.
    for (const LetterToken* t : source_by_key[key]) {
      ++source_count;
      source_spans.push_back(highlight_of(*t));
    }
    // The target's letters of this key or its case variants.
    for (const LetterToken* t : target_by_lower_key[lower(key)]) {
      ++target_count;
      target_spans.push_back(highlight_of(*t));
    }
    const HighlightSpan first = highlight_of(first_left);
    QAIssue* issue = nullptr;
    // With three "A" against two "a" the totals read 3 and 2, as a hint, since the letter does
    // occur. Two "A" against none is still a count finding, but a major one. A single "A" against
    // none falls to the missing branch.
    if (target_count > 0 || source_count > 1) {
      issue = &make(RuleKey::single_letter_count, uncertain || target_count > 0 ? Severity::info : Severity::major,
                    prefix + texts.format(TextKey::alphaNumericCountMessage,
                                          {to_utf8(token.display()), std::to_string(source_count),
                                           std::to_string(target_count)}));
    } else {
      // A lost capital is minor when the source is Chinese and major otherwise; a lost lower-case
      // letter is at most minor.
      const Severity severity = uncertain                                   ? Severity::info
                                : chinese_source || all_lower(token.value) ? Severity::minor
                                                                            : Severity::major;
      issue = &make(RuleKey::single_letter_missing, severity,
                    prefix +
                        std::string(texts.text(long_token ? TextKey::letterIdentifierTexts_missing
                                                          : TextKey::singleLetterTexts_missing)) +
                        ": " + to_utf8(token.display()) + ".");
    }
    issue->frequency_highlight_key = "single-letter:" + to_utf8(key);
    attach_evidence(*issue, records);
    // Points at the first letter left without a pair, while the list after it marks each
    // occurrence in the source.
    issue->source_highlight = first.text;
    issue->source_highlight_index = first.index;
    issue->source_highlights = std::move(source_spans);
    if (!target_spans.empty()) issue->target_highlights = std::move(target_spans);
  }
  // Without anchors both lists hold capitals alone, and extra capitals are not reported, so
  // nothing is left to do.
  if (!anchors) return;
  std::set<std::u16string> extra_done;
  for (const auto& item : match.remaining) {
    // These were already reported as a change of case; without this they would appear a second
    // time as extra.
    if (paired_targets.contains(item.index)) continue;
    const LetterToken& token = token_at(target_letters, item.index);
    if (!all_lower(token.value)) continue;
    const std::u16string key = lower(token.key());
    if (!extra_done.insert(key).second) continue;
    const auto records = records_for(evidence, segment.file_name, token, local_anchor(target, token));
    std::size_t source_count = 0;
    std::size_t target_count = 0;
    std::vector<HighlightSpan> source_spans;
    std::vector<HighlightSpan> target_spans;
    for (const auto& t : source_letters) {
      // Compared without case: with "A" in the source and both "A" and "a" in the target, the
      // capitals match and "a" is left over, giving totals of 1 and 2 as a hint. A target letter
      // whose prime or taxon differs can find no source letter here and is reported as extra.
      if (lower(t.key()) == key) {
        ++source_count;
        source_spans.push_back(highlight_of(t));
      }
    }
    for (const LetterToken* t : target_by_lower_key[key]) {
      ++target_count;
      target_spans.push_back(highlight_of(*t));
    }
    const bool uncertain = !definition_anchor(target, token) && !is_plural_marker(target, token) && records.empty();
    const std::string prefix = uncertain ? std::string(texts.text(TextKey::verifyPrefixTexts_prefix)) : std::string();
    QAIssue& issue =
        make(RuleKey::single_letter_extra, uncertain || source_count > 0 ? Severity::info : Severity::minor,
             prefix + (source_count > 0 ? texts.format(TextKey::alphaNumericCountMessage,
                                                       {to_utf8(token.display()), std::to_string(source_count),
                                                        std::to_string(target_count)})
                                        : texts.format(TextKey::alphaNumericExtraMessage, {to_utf8(token.display())})));
    issue.frequency_highlight_key = "single-letter:" + to_utf8(key);
    numbers::highlight_target(issue, token.raw, token.index);
    if (!source_spans.empty()) issue.source_highlights = std::move(source_spans);
    issue.target_highlights = std::move(target_spans);
  }
}

}  // namespace

std::u16string LetterToken::display() const {
  if (!taxon_text.empty()) return taxon_text;
  // Prefers the written form where it differs, so that a full-width letter or an unusual prime
  // mark is shown as it stands in the text.
  if (!raw.empty() && (raw != value || !prime.empty())) return raw;
  return value + prime;
}

std::vector<LetterToken> letter_tokens(std::u16string_view written, std::size_t max_letters) {
  const std::u16string text = prepared(written);
  // Just Latin letters, combining marks, digits and the underscore block a candidate, so "样品A中"
  // yields its A while "A1" yields nothing.
  static const Regex candidate1(u"(?<![\\p{Latin}\\p{M}\\p{N}_])[A-Za-zＡ-Ｚａ-ｚ](?![\\p{Latin}\\p{M}\\p{N}_])");
  static const Regex candidate3(u"(?<![\\p{Latin}\\p{M}\\p{N}_])[A-Za-zＡ-Ｚａ-ｚ]{1,3}(?![\\p{Latin}\\p{M}\\p{N}_])");
  static const Regex taxon(u"[.．]\\s*([a-z]{3,})");
  const bool organisms = mentions_organisms(text);
  const auto closing = symbols::quote_pairing(text).closing_indices;
  std::vector<LetterToken> tokens;
  for (const RegexMatch& m : (max_letters > 1 ? candidate3 : candidate1).find_all(text)) {
    LetterToken token;
    for (std::size_t i = m.begin; i < m.end; ++i) token.value.push_back(fold_letter(text[i]));
    token.index = m.begin;
    std::size_t end = m.end;
    // A mark that closes a quotation is not a prime, so the quoted 'A' stays a plain A. The other
    // marks become one form of prime, which makes A' and A′ equal; the binary search needs the
    // closing indices in ascending order.
    while (end < text.size() && is_prime_mark(text[end]) &&
           !std::binary_search(closing.begin(), closing.end(), end)) {
      token.prime += u"′";
      ++end;
    }
    token.length = end - m.begin;
    token.raw = std::u16string(written.substr(m.begin, token.length));
    if (!border_before(text, m.begin, token.value) || !border_after(text, end, token.value)) continue;
    // Done just when the text speaks of organisms; elsewhere a letter that ends a sentence could
    // take the next word as its taxon. "E. coli" gives value "E" and taxon "coli", while index,
    // length and raw still cover the E alone.
    if (organisms && token.prime.empty()) {
      if (const auto t = taxon.match_at(text, end)) {
        token.taxon = std::u16string(text.substr(t->groups[0]->first, t->groups[0]->second - t->groups[0]->first));
        token.taxon_text = token.value + u". " + token.taxon;
      }
    }
    // Must follow the taxon step, because the label test lets a letter with a taxon through.
    if (is_list_label(text, token)) continue;
    if (end < text.size() && (text[end] == u'_' || (text[end] >= u'₀' && text[end] <= u'₉') ||
                              std::u16string_view(u"⁰¹²³⁴⁵⁶⁷⁸⁹").find(text[end]) != std::u16string_view::npos)) {
      continue;
    }
    if (token.value.size() == 1 && std::u16string_view(u"mshgAKWV").find(token.value[0]) != std::u16string_view::npos) {
      // A unit after a number: the candidate is never glued to a digit, so blanks stand
      // between them ("5 V").
      std::size_t k = m.begin;
      while (k > 0 && numbers::is_blank(text[k - 1])) --k;
      if (k < m.begin && k > 0 && numbers::is_ascii_digit(text[k - 1])) continue;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::optional<std::u16string> definition_anchor(std::u16string_view text, const LetterToken& token) {
  if (token.index > 0) {
    const char16_t before = text[token.index - 1];
    const bool opened = before == u'(' || before == u'（' || before == u'[' || is_opening_quote(before);
    const std::size_t end = token.index + token.length;
    const bool closed = end < text.size() && (text[end] == u')' || text[end] == u'）' || text[end] == u']' ||
                                              is_closing_quote(text[end]));
    // A bracket or quote that opens before the letter must close right after it: "样品(A)" defines
    // A, "样品(A 和 B)" does not.
    if (opened && !closed) return std::nullopt;
  }
  std::size_t end = token.index;
  // Steps back over the opening marks to the word they follow, so "样品“A”" is anchored on "样品".
  while (end > 0 && (is_trim_space(text[end - 1]) || text[end - 1] == u'(' || text[end - 1] == u'（' ||
                     text[end - 1] == u'[' || is_opening_quote(text[end - 1]))) {
    --end;
  }
  const std::u16string_view before = text.substr(0, end);
  // Only a Chinese word can define a letter, so in an English text this returns nothing; there the
  // evidence of the sources has to decide.
  if (before.empty() || !is_han(before.back())) return std::nullopt;
  std::u16string word = last_han_word(before);
  if (word.empty() || is_function_word(word)) return std::nullopt;
  return word;
}

void check_single_letter_identifiers(RunContext& run, std::vector<QAIssue>& issues) {
  const bool anchors = anchor_mode(run.source_lang, run.target_lang);
  // Must be complete before the segments are checked, since a letter may be defined in a later
  // segment than the one where it is lost.
  const EvidenceMap evidence = anchors ? letter_evidence(run) : EvidenceMap();
  // Each segment is read on its own: the segments are checked on the run's threads and
  // their findings added in document order.
  std::vector<std::vector<QAIssue>> found(run.checked.size());
  for_each_position(run, run.checked.size(), [&](std::size_t position) {
    // Each segment writes to the slot of its own position, so the order in which threads finish
    // does not affect the result.
    check_segment(run, *run.checked[position], anchors, evidence, found[position]);
  });
  for (auto& segment_issues : found) {
    for (auto& issue : segment_issues) issues.push_back(std::move(issue));
  }
}

}  // namespace sorvantide::local_qa::identifiers
