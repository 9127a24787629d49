/*
 * Goes over a list of issues already found and drops, rewrites or adds identifier findings in the
 * light of the whole document. Each identifier issue first loses the highlights that lie in
 * mark-up, is then dropped if its own segment or its file explains it, and may at last be turned
 * into a recognition hint. When the list has been compacted, a separate pass over the checked
 * segments replaces the findings on Greek letters that stand before codes. One Refiner serves the
 * whole call, so texts and file knowledge are worked out on demand and then reused.
 */
#include "local_qa/identifiers/refine_identifier_issues.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/number_tokens.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

using numbers::span_of;

// The texts are held in UTF-16 because highlight indexes are used as offsets into them.
struct SegmentTexts {
  const document::Segment* segment = nullptr;
  std::u16string source, target;
};

// The rule decides when there is one; only an issue without a rule is recognised by its category
// text, which depends on the language of the texts.
bool is_identifier_issue(const QAIssue& issue, const Texts& texts) {
  if (issue.rule) return rule_category(*issue.rule) == TextKey::alphaNumeric;
  return issue.category == texts.text(TextKey::alphaNumeric);
}

// --- step 1: what the document's sources say, per file ---

struct FileKnowledge {
  std::unordered_set<std::u16string> long_words;  // lower-case ASCII words of six or more letters
  std::unordered_set<std::u16string> species;     // "E.coli": first letter, ".", the species word
};

// A binomial is learned only with a context word beside it, since the pattern alone also fits
// ordinary text such as "The cells". "Escherichia coli strain" and "species (e.g., Escherichia
// coli" both store "E.coli".
void learn_from_source(std::u16string_view source, FileKnowledge& knowledge) {
  // The lookarounds demand a whole lower-case word, so "Methylamine" at the start of a sentence
  // teaches nothing.
  static const Regex long_word(u"(?<![A-Za-z])[a-z]{6,}(?![A-Za-z])");
  static const Regex binomial(u"(?<![A-Za-z])([A-Z])(?:[a-z]{3,}|\\.)\\s*([a-z]{3,})(?![A-Za-z])");
  // "\G" ties the match to the end of the binomial, and "$" in the next pattern ties it to the
  // start, so the context has to be adjacent.
  static const Regex after(u"\\G\\s+(?:Cas\\d|gRNA|rRNA|strain|bacteri|genome)");
  static const Regex before(u"species\\s*(?:\\(e\\.g\\.,?\\s*)?$");
  for (const auto& m : long_word.find_all(source)) knowledge.long_words.insert(std::u16string(numbers::group_text(m, source)));
  for (const auto& m : binomial.find_all(source)) {
    const bool named_after = after.match_at(source, m.end).has_value();
    const bool named_before = before.search(source.substr(0, m.begin)).has_value();
    if (!named_after && !named_before) continue;
    knowledge.species.insert(std::u16string(numbers::group_text(m, source, 1)) + u"." +
                             std::u16string(numbers::group_text(m, source, 2)));
  }
}

// --- highlights ---

std::size_t length16(const std::string& text) { return to_utf16(text).size(); }

// Mark-up written into the text itself ("<x1/>").
std::vector<std::pair<std::size_t, std::size_t>> tag_spans(std::u16string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  if (text.find(u'<') == std::u16string_view::npos) return spans;
  // A letter must follow "<" or "</", which keeps comparisons such as "< 5" from opening a tag.
  static const Regex tag(u"</?[A-Za-z][^<>]*>");
  for (const auto& m : tag.find_all(text)) spans.emplace_back(m.begin, m.end);
  return spans;
}

// The highlight must lie wholly within one tag; one that only overlaps a tag counts as text. A
// negative index is no position and is never inside.
bool inside_tag(const std::vector<std::pair<std::size_t, std::size_t>>& spans, std::int64_t index, std::size_t length) {
  if (index < 0) return false;
  const auto begin = static_cast<std::size_t>(index);
  return std::any_of(spans.begin(), spans.end(),
                     [&](const auto& span) { return span.first <= begin && begin + length <= span.second; });
}

enum class Outcome { keep, drop };

// Step 2. Rewrites a count finding whose highlights partly lie in mark-up.
Outcome drop_highlights_in_tags(QAIssue& issue, const SegmentTexts& texts, const Texts& t) {
  const auto source_tags = tag_spans(texts.source);
  const auto target_tags = tag_spans(texts.target);
  if (source_tags.empty() && target_tags.empty()) return Outcome::keep;
  bool dropped = false;
  std::size_t left = 0;
  // Returns the highlights outside mark-up, and adds to the shared `left` and `dropped` on the
  // way. The issue's own lists stay untouched until the rewrite is certain.
  const auto filter = [&](std::optional<std::vector<HighlightSpan>>& list, const auto& spans) {
    std::vector<HighlightSpan> kept;
    if (!list) return kept;
    for (const auto& span : *list) {
      if (inside_tag(spans, span.index, length16(span.text))) dropped = true;
      else kept.push_back(span);
    }
    left += kept.size();
    return kept;
  };
  std::vector<HighlightSpan> source_left = filter(issue.source_highlights, source_tags);
  std::vector<HighlightSpan> target_left = filter(issue.target_highlights, target_tags);
  // The single highlights are counted too, so an issue that has no lists but one highlight in real
  // text survives. A highlight without an index cannot be placed and counts neither way.
  const auto single = [&](const std::optional<std::string>& text, const std::optional<std::int64_t>& index,
                          const auto& spans) {
    if (!text || text->empty() || !index) return;
    if (inside_tag(spans, *index, length16(*text))) dropped = true;
    else ++left;
  };
  single(issue.source_highlight, issue.source_highlight_index, source_tags);
  single(issue.target_highlight, issue.target_highlight_index, target_tags);
  // This test has to come before the one on `left`: an issue without highlights also has none
  // left, yet must be kept.
  if (!dropped) return Outcome::keep;
  if (left == 0) return Outcome::drop;
  if (!issue.frequency_highlight_key || !issue.frequency_highlight_key->starts_with("alphanumeric:")) {
    return Outcome::keep;  // other findings keep their content
  }
  const std::size_t s = source_left.size();
  const std::size_t n = target_left.size();
  // Equal counts mean that mark-up alone made the difference. With "A1" twice in the source, once
  // of them in a tag, and once in the target, 2 against 1 becomes 1 against 1.
  if (s == n) return Outcome::drop;
  // A term still present on both sides is only a matter of count; one that is now absent from a
  // side is a major finding.
  issue.severity = s > 0 && n > 0 ? Severity::info : Severity::major;
  issue.rule = RuleKey::alphanumeric_count;
  issue.category = std::string(t.category(RuleKey::alphanumeric_count));
  const bool source_larger = s > n;
  // The first occurrence beyond the smaller count is named: with 3 in the source and 1 in the
  // target it is source_left[1], the second one. The index is valid because the counts differ
  // here.
  const HighlightSpan& named = source_larger ? source_left[n] : target_left[s];
  issue.message = t.format(TextKey::alphaNumericCountMessage, {named.text, std::to_string(s), std::to_string(n)});
  // Both sides are cleared first, as the larger side may have changed and the old highlight may
  // have been in a tag.
  issue.source_highlight.reset();
  issue.source_highlight_index.reset();
  issue.target_highlight.reset();
  issue.target_highlight_index.reset();
  if (source_larger) {
    issue.source_highlight = named.text;
    issue.source_highlight_index = named.index;
  } else {
    issue.target_highlight = named.text;
    issue.target_highlight_index = named.index;
  }
  // The lists move last, because `named` refers to an element of one of them.
  issue.source_highlights = std::move(source_left);
  issue.target_highlights = std::move(target_left);
  return Outcome::keep;
}

// --- Greek letters of this pass ---

struct GreekName {
  // The lower-case form under which all variants of the letter are counted.
  char16_t letter;
  std::vector<std::u16string_view> names;
};

// Names are in lower case because they are compared with lower-cased text. A letter without an
// entry, such as κ, is not treated as a subject anywhere in this pass.
const std::vector<GreekName>& greek_table() {
  static const std::vector<GreekName> table = {
      {u'α', {u"alpha", u"alfa"}}, {u'β', {u"beta"}},    {u'γ', {u"gamma"}}, {u'δ', {u"delta"}}, {u'ε', {u"epsilon"}},
      {u'θ', {u"theta"}},          {u'λ', {u"lambda"}},  {u'μ', {u"mu"}},    {u'π', {u"pi"}},    {u'ρ', {u"rho"}},
      {u'σ', {u"sigma"}},          {u'φ', {u"phi"}},     {u'ω', {u"omega"}},
  };
  return table;
}

// The letter a character counts as (variants folded), or 0.
char16_t greek_letter_of(char16_t c) {
  if (c < u'µ') return 0;  // below every letter of the table and its variants
  // Variants are folded so that "ϵ" in the source and "ε" in the target count as the same letter.
  // Other capitals, such as Δ, are not folded and give 0.
  switch (c) {
    case u'ϑ': return u'θ';
    case u'ϕ': return u'φ';
    case u'ϵ': return u'ε';
    case u'µ': return u'μ';
    case u'Ω': return u'ω';
    case u'ς': return u'σ';
    default: break;
  }
  for (const auto& entry : greek_table()) {
    if (entry.letter == c) return c;
  }
  return 0;
}

// Wider than the table on purpose of the neighbour test: κ and the capitals also make a letter
// part of a Greek word.
bool is_greek_char(char16_t c) { return (c >= 0x0370 && c <= 0x03FF) || c == u'µ'; }

// Every place a Greek letter is written: the letter (not next to another Greek letter)
// and its names as whole words (also "alphaoxy...").
std::vector<HighlightSpan> greek_occurrences(std::u16string_view text, char16_t letter) {
  std::vector<HighlightSpan> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (greek_letter_of(text[i]) != letter) continue;
    // A letter with a Greek neighbour is part of a longer run, so "αβ" counts for neither letter.
    if ((i > 0 && is_greek_char(text[i - 1])) || (i + 1 < text.size() && is_greek_char(text[i + 1]))) continue;
    found.push_back(span_of(text.substr(i, 1), i));
  }
  const auto entry = std::find_if(greek_table().begin(), greek_table().end(),
                                  [letter](const GreekName& g) { return g.letter == letter; });
  if (entry != greek_table().end()) {
    // Offsets found in the lower-cased copy are applied to the original text, so the two must have
    // the same length.
    const std::u16string lower = numbers::to_lower_ascii(text);
    for (const auto name : entry->names) {
      for (std::size_t at = lower.find(name); at != std::u16string::npos; at = lower.find(name, at + 1)) {
        if (at > 0 && numbers::is_ascii_letter(lower[at - 1])) continue;
        std::size_t end = at + name.size();
        if (end < lower.size() && numbers::is_ascii_letter(lower[end])) {
          // A name that runs on into other letters is refused, as in "alphabet", unless "oxy"
          // follows; then the highlight is stretched to the end of the word. A digit may follow
          // directly, so "alpha2" counts.
          if (lower.compare(end, 3, u"oxy") != 0) continue;
          while (end < lower.size() && numbers::is_ascii_letter(lower[end])) ++end;
        }
        found.push_back(span_of(text.substr(at, end - at), at));
      }
    }
  }
  // Letters were collected before names, so the list needs sorting: callers take the surplus
  // occurrence by its position in it.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  return found;
}

// The Greek letter an issue is about: its highlight is the letter or one of its names.
char16_t greek_subject(std::u16string_view subject) {
  // A single character is looked up as a letter; anything longer must equal a name completely, in
  // any ASCII case. "Beta" gives β, "betaoxy" gives 0.
  if (subject.size() == 1) return greek_letter_of(subject.front());
  const std::u16string lower = numbers::to_lower_ascii(subject);
  for (const auto& entry : greek_table()) {
    for (const auto name : entry.names) {
      if (lower == name) return entry.letter;
    }
  }
  return 0;
}

// --- step 3 ---

std::u16string subject_of(const QAIssue& issue) {
  // The source highlight wins; the target one is used only when the source side is missing or
  // empty.
  if (issue.source_highlight && !issue.source_highlight->empty()) return to_utf16(*issue.source_highlight);
  if (issue.target_highlight && !issue.target_highlight->empty()) return to_utf16(*issue.target_highlight);
  return {};
}

// True also guarantees that the source index is set, which callers rely on when they dereference
// it.
bool source_only(const QAIssue& issue) {
  return issue.source_highlight && !issue.source_highlight->empty() && issue.source_highlight_index &&
         !(issue.target_highlight && !issue.target_highlight->empty());
}

bool contains_any(std::u16string_view text, std::initializer_list<std::u16string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [text](auto part) { return text.find(part) != std::u16string_view::npos; });
}

// One character used in Chinese chemical names (acyl, group, acid, alkane, ester) is enough. Some
// also occur in ordinary words, so callers ask for chemical evidence in the source as well.
bool chinese_chemistry_target(std::u16string_view target) { return contains_any(target, {u"酰", u"基", u"酸", u"烷", u"酯"}); }

// Holds references to the run and its texts, so it must not outlive them. The lookups fill their
// caches on first use and are called from one thread; only the scan for Greek letters is spread
// over the run's threads.
class Refiner {
 public:
  Refiner(RunContext& run) : run_(run), texts_(run.texts) {}

  // Gives null for an id that is not among the checked segments. The returned pointer stays valid
  // while the cache grows, since an unordered_map does not move its elements when it rehashes.
  const SegmentTexts* texts_of(const std::string& id) {
    const auto cached = cache_.find(id);
    if (cached != cache_.end()) return &cached->second;
    // The segments are indexed on the first identifier issue: many runs have none.
    if (segments_.empty()) {
      // Keyed by the segments' own ids (they outlive the run): no copy of an id per segment.
      segments_.reserve(run_.checked.size());
      // With a repeated id, emplace keeps the first segment.
      for (const auto* segment : run_.checked) segments_.emplace(segment->id, segment);
    }
    const auto found = segments_.find(id);
    if (found == segments_.end()) return nullptr;
    SegmentTexts texts{found->second, to_utf16(found->second->source), to_utf16(found->second->target)};
    return &cache_.emplace(id, std::move(texts)).first->second;
  }

  // Reads every checked segment of the file on the first request. The entry is stored even when
  // nothing was learned, so such a file is not read again.
  const FileKnowledge& knowledge(const std::string& file) {
    const auto known = knowledge_.find(file);
    if (known != knowledge_.end()) return known->second;
    FileKnowledge& k = knowledge_[file];
    for (const auto* segment : run_.checked) {
      if (segment->file_name == file) learn_from_source(to_utf16(segment->source), k);
    }
    return k;
  }

  // True means the issue is to be dropped. The tests are independent of each other, and an issue
  // without a highlighted subject is never explained.
  bool explained_by_document(const QAIssue& issue, const SegmentTexts& texts) {
    const std::u16string subject = subject_of(issue);
    if (subject.empty()) return false;
    const std::u16string& source = texts.source;
    const std::u16string& target = texts.target;
    const bool english = numbers::language_is(run_.source_lang, "en", "english");
    // Only an info finding on "US" is covered: the country code is translated with the patent
    // phrase, so its letters are missing from the target.
    if (issue.severity == Severity::info && subject == u"US") {
      static const Regex us_patent(u"US\\s+patent\\s+(?:numbers?|applications?)", Regex::icase);
      if (us_patent.search(source) && target.find(u"美国专利") != std::u16string::npos) return true;
    }
    if (subject.size() == 1 && numbers::is_ascii_letter(subject.front()) && source_only(issue)) {
      const auto at = static_cast<std::size_t>(*issue.source_highlight_index);
      if (species_abbreviation(issue, texts, at)) return true;
      if (chemical_name_part(texts, at)) return true;
      if (english && subject == u"a" && fold_phrase(source, at)) return true;
    }
    if (english && source_only(issue) && upper_case_code_verb(subject, texts, *issue.source_highlight_index)) return true;
    // Letters and spelled-out names count alike, so one "alpha" in the source against one "α" in
    // the target settles the issue. Zero on both sides settles nothing.
    if (const char16_t letter = greek_subject(subject); letter != 0) {
      const std::size_t in_source = greek_occurrences(source, letter).size();
      if (in_source > 0 && in_source == greek_occurrences(target, letter).size()) return true;
    }
    return false;
  }

  // "E. coli": the letter abbreviates a genus the file names elsewhere.
  bool species_abbreviation(const QAIssue& issue, const SegmentTexts& texts, std::size_t at) {
    if (issue.source_evidence && !issue.source_evidence->empty()) return false;
    if (issue.frequency_highlight_key) {
      // Issues counted under a capital, as in "single-letter:E", or under up to three small
      // letters with a prime stay reported even before a species word.
      static const Regex kept_key(u"^single-letter:(?:[A-Z]|[a-z]{1,3}['′])");
      if (kept_key.search(to_utf16(*issue.frequency_highlight_key))) return false;
    }
    static const Regex abbreviation(u"\\G[A-Za-z]\\.\\s*([a-z]{3,})(?![A-Za-z])");
    const auto m = abbreviation.match_at(texts.source, at);
    if (!m) return false;
    // Built in the form that learn_from_source stores, without the space: "E. coli" gives
    // "E.coli". The stored keys start with a capital, so "e. coli" finds nothing.
    const std::u16string key = texts.source.substr(at, 1) + u"." + std::u16string(numbers::group_text(*m, texts.source, 1));
    return knowledge(texts.segment->file_name).species.contains(key);
  }

  // "N ethylamine" against a Chinese chemical name: the letter begins a word of the file.
  bool chemical_name_part(const SegmentTexts& texts, std::size_t at) {
    static const Regex word_after(u"\\G[A-Za-z]\\s*([a-z]{5,})(?![A-Za-z])");
    static const Regex chemistry(u"bis|oxy|amino|oyl|ethyl|propan");
    const auto m = word_after.match_at(texts.source, at);
    if (!m || !chemistry.search(texts.source) || !chinese_chemistry_target(texts.target)) return false;
    // The letter and the word are joined as if the space were a slip: "m ethylamine" gives
    // "methylamine", which must be written as a lower-case word somewhere in the file.
    const std::u16string joined =
        numbers::to_lower_ascii(texts.source.substr(at, 1) + std::u16string(numbers::group_text(*m, texts.source, 1)));
    return knowledge(texts.segment->file_name).long_words.contains(joined);
  }

  // "increased by a > 2-fold": the article, not an identifier.
  static bool fold_phrase(std::u16string_view source, std::size_t at) {
    // Both sides must fit. In "compound a > 2-fold" the word before is not in this list, so the
    // letter is still reported.
    static const Regex before(u"(?<![A-Za-z])(?:in|to|of|with|at|by|for|as|is|has)\\s+$", Regex::icase);
    static const Regex after(u"\\Ga\\s*[<>≤≥=]\\s*\\d+(?:\\.\\d+)?\\s*-?\\s*fold", Regex::icase);
    return before.search(source.substr(0, at)).has_value() && after.match_at(source, at).has_value();
  }

  // "cells that IS and ... which is": a verb that only looks like the upper-case code.
  static bool upper_case_code_verb(std::u16string_view subject, const SegmentTexts& texts, std::int64_t index) {
    static const std::set<std::u16string_view> verbs = {u"are", u"is",   u"was", u"were", u"has", u"have",
                                                        u"can", u"may",  u"do",  u"does", u"did", u"will"};
    // Only lower-case subjects are in the set, so a finding on the code "IS" itself is not
    // explained away here.
    if (!verbs.contains(subject) || index < 0) return false;
    static const Regex before(u"(?<![A-Za-z])(?:and|which|that|they|these|those|we|there)\\s+$", Regex::icase);
    if (!before.search(std::u16string_view(texts.source).substr(0, static_cast<std::size_t>(index)))) return false;
    const std::u16string upper = [&] {
      std::u16string out(subject);
      // Subtracting 32 gives the capital because each verb in the set is made of plain small ASCII
      // letters.
      for (auto& c : out) c = static_cast<char16_t>(c - 32);
      return out;
    }();
    // The pattern depends on the subject, so it is built per call and cannot be static. The code
    // has to stand in both texts, as "IS" or "ISs".
    const Regex code(u"(?<![A-Za-z0-9])" + upper + u"s?(?![A-Za-z0-9])");
    return code.search(texts.source).has_value() && code.search(texts.target).has_value();
  }

  // Step 5.
  void chemical_recognition_hint(QAIssue& issue, const SegmentTexts& texts) {
    const std::u16string& source = texts.source;
    const bool no_source = !issue.source_highlight || issue.source_highlight->empty();
    // Handles a target-only "l" that comes from "-lcarboxylate", where the letter stands for the
    // digit 1. The Chinese name and "cyclohexane" must both be there before the issue is softened.
    if (issue.target_highlight == "l" && no_source) {
      const std::size_t at = source.find(u"-lcarboxylate");
      if (at != std::u16string::npos && texts.target.find(u"l甲酸酯") != std::u16string::npos &&
          source.find(u"cyclohexane") != std::u16string::npos) {
        make_hint(issue, u"lcarboxylate");
        // The search string begins with the hyphen, so the highlight starts one unit later.
        numbers::highlight_source(issue, u"lcarboxylate", at + 1);
      }
      return;
    }
    const bool no_target = !issue.target_highlight || issue.target_highlight->empty();
    if (issue.severity != Severity::major || no_source || !no_target) return;
    // Fits a word with a single 0 or 1 inside, at least four letters before it and three after it.
    // "carb0xylate" fits with "carb" as its stem, but the source must also contain a word such as
    // "amino" or "oxy".
    static const Regex misread(u"^[a-z]{4,}[01][a-z]{3,}$");
    static const Regex stem(u"carb|amino|hydroxy|meth|ethyl");
    static const Regex mentions(u"cholesterol|oxy|amino|oyl");
    const std::u16string highlight = to_utf16(*issue.source_highlight);
    if (misread.full_match(highlight) && stem.search(highlight) && mentions.search(source) &&
        chinese_chemistry_target(texts.target)) {
      make_hint(issue, highlight);
    }
  }

  // Changes the issue in place to an info finding; its segment and highlights stay as they were.
  void make_hint(QAIssue& issue, std::u16string_view text) {
    issue.severity = Severity::info;
    issue.rule = RuleKey::chemical_recognition;
    issue.category = std::string(texts_.category(RuleKey::chemical_recognition));
    issue.message = texts_.format(TextKey::chemicalRecognitionTexts_message, {to_utf8(text)});
  }

  // Step 4: Greek letters standing before codes ("α-MSH1", "β TC6") are counted as letters.
  void greek_before_codes(std::vector<QAIssue>& issues) {
    // Needs two capitals and a digit after the letter, with at most one space or dash between: "β
    // TC6" fits, "α-MSH" without a digit does not.
    static const Regex before_code(u"([α-ωϑϕϵµΩς])[\\s\\-‐–]?[A-Z]{2,}[0-9]");
    std::vector<QAIssue> added;
    std::set<std::pair<std::string, char16_t>> removed;
    // Which segments write a Greek letter at all (and have a target), found on the run's
    // threads without a UTF-16 copy of every text; those few are then read in document order.
    std::vector<char> with_greek(run_.checked.size(), 0);
    for_each_position(run_, run_.checked.size(), [&](std::size_t position) {
      const document::Segment* segment = run_.checked[position];
      if (!has_written_text(segment->target)) return;
      const auto greek = [](char16_t c) { return greek_letter_of(c) != 0; };
      // Each thread writes only its own char. The packed bits of a vector<bool> would make
      // neighbouring positions share memory and race.
      with_greek[position] = any_utf16_unit(segment->source, greek) || any_utf16_unit(segment->target, greek) ? 1 : 0;
    });
    for (std::size_t position = 0; position < run_.checked.size(); ++position) {
      if (with_greek[position] == 0) continue;
      const auto* segment = run_.checked[position];
      // Read here rather than through the cache: this looks at every segment once.
      const SegmentTexts own{segment, to_utf16(segment->source), to_utf16(segment->target)};
      const SegmentTexts* texts = &own;
      std::set<char16_t> letters;
      for (const auto* side : {&texts->source, &texts->target}) {
        for (const auto& m : before_code.find_all(*side)) {
          // The character range in the pattern also admits letters that have no table entry; those
          // give 0 and are passed over.
          if (const char16_t letter = greek_letter_of((*side)[m.begin]); letter != 0) letters.insert(letter);
        }
      }
      for (const char16_t letter : letters) {
        // Noted even when the counts turn out equal: older findings on this letter are then
        // removed and nothing takes their place.
        removed.emplace(segment->id, letter);
        auto source = greek_occurrences(texts->source, letter);
        auto target = greek_occurrences(texts->target, letter);
        if (source.size() == target.size()) continue;
        QAIssue issue;
        issue.segment_id = segment->id;
        issue.severity = Severity::major;
        issue.rule = RuleKey::greek_before_code;
        issue.category = std::string(texts_.category(RuleKey::greek_before_code));
        const std::string name = to_utf8(std::u16string(1, letter));
        issue.message = texts_.format(TextKey::alphaNumericCountMessage,
                                      {name, std::to_string(source.size()), std::to_string(target.size())});
        issue.frequency_highlight_key = "greek:" + name;
        if (source.size() > target.size()) {
          // With 2 in the source and 1 in the target this is source[1], the first occurrence
          // without a partner.
          const HighlightSpan& surplus = source[target.size()];
          issue.source_highlight = surplus.text;
          issue.source_highlight_index = surplus.index;
        } else {
          const HighlightSpan& surplus = target[source.size()];
          issue.target_highlight = surplus.text;
          issue.target_highlight_index = surplus.index;
        }
        issue.source_highlights = std::move(source);
        issue.target_highlights = std::move(target);
        added.push_back(std::move(issue));
      }
    }
    if (!removed.empty()) {
      // Only identifier issues on a noted letter of the same segment go; findings of other
      // categories stay.
      std::erase_if(issues, [&](const QAIssue& issue) {
        if (!is_identifier_issue(issue, texts_)) return false;
        const char16_t letter = greek_subject(subject_of(issue));
        return letter != 0 && removed.contains({issue.segment_id, letter});
      });
    }
    // Appended after the removal, since the new issues are about the very letters that were just
    // removed.
    for (auto& issue : added) issues.push_back(std::move(issue));
  }

 private:
  RunContext& run_;
  const Texts& texts_;
  // The keys are views into the ids of the segments, so nothing is copied but the segments must
  // stay alive.
  std::unordered_map<std::string_view, const document::Segment*> segments_;
  std::unordered_map<std::string, SegmentTexts> cache_;
  std::map<std::string, FileKnowledge> knowledge_;
};

}  // namespace

// Takes the list in document order and keeps that order for the issues that remain; the new Greek
// findings follow at the end.
void refine_identifier_issues(RunContext& run, std::vector<QAIssue>& issues) {
  Refiner refiner(run);
  // Kept issues are compacted to the front in place: the list is long and its issues are
  // large, and most of them are no identifier issue at all.
  const auto keep = [&](QAIssue& issue) {
    if (!is_identifier_issue(issue, run.texts)) return true;
    const SegmentTexts* texts = refiner.texts_of(issue.segment_id);
    if (texts == nullptr) return true;
    // Comes first because it may replace the highlight, from which the next two steps read their
    // subject.
    if (drop_highlights_in_tags(issue, *texts, run.texts) == Outcome::drop) return false;
    if (refiner.explained_by_document(issue, *texts)) return false;
    refiner.chemical_recognition_hint(issue, *texts);
    return true;
  };
  std::size_t written = 0;
  for (std::size_t read = 0; read < issues.size(); ++read) {
    if (!keep(issues[read])) continue;
    // Skipped while nothing has been dropped yet, which avoids moving an issue onto itself.
    if (read != written) issues[written] = std::move(issues[read]);
    ++written;
  }
  issues.erase(issues.begin() + static_cast<std::ptrdiff_t>(written), issues.end());
  // Runs on the compacted list, so its own findings do not go through the steps above.
  refiner.greek_before_codes(issues);
}

}  // namespace sorvantide::local_qa::identifiers
