#include "local_qa/identifiers/missing_identifiers.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "local_qa/glossary/literal_index.hpp"
#include "local_qa/identifiers/indexed_identifiers.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

using numbers::highlight_source;
using numbers::highlight_target;
using numbers::span_of;

// --- reading the texts ---

bool is_latin(char16_t c) {
  if (c < 0x80) return numbers::is_ascii_letter(c);
  return numbers::is_latin_letter(c);
}
bool is_greek(char16_t c) { return (c >= 0x0370 && c <= 0x03FF) || (c >= 0x1F00 && c <= 0x1FFF) || c == u'µ'; }
bool is_prime(char16_t c) { return std::u16string_view(u"'’‘′ʼ＇″").find(c) != std::u16string_view::npos; }
// Characters a variable letter may not be glued to.
bool glues(char16_t c) { return is_latin(c) || is_greek(c) || numbers::is_ascii_digit(c) || c == u'_' || is_prime(c); }
bool is_han_unit(char16_t c) { return c >= 0x2E80 && numbers::is_han(c); }  // cheap test first

// One unit as this pass reads it: full-width digits and sub- and superscript characters
// as plain ones. One unit each, so offsets stay those of the text as written.
char16_t read_unit(char16_t c) {
  c = fold_full_width_digit(c);
  return plain_script_character(c).value_or(c);
}

std::u16string read_text(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = read_unit(c);
  return out;
}

// Simple case folding unit by unit (same length, so offsets carry over).
std::u16string lowered(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) {
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    } else if (c < 0xD800 || c > 0xDFFF) {
      c = lower_unit(c);
    }
  }
  return out;
}

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && lowered(a) == lowered(b);
}

bool is_common_word(std::u16string_view word) {
  static const std::unordered_set<std::u16string_view> words = {
      u"a",  u"i",  u"an", u"am", u"as", u"at", u"be", u"by", u"do", u"go", u"he", u"if",  u"in", u"is", u"it", u"me",
      u"my", u"no", u"of", u"oh", u"ok", u"on", u"or", u"so", u"to", u"up", u"us", u"we",  u"im", u"es", u"er", u"zu",
      u"um", u"un", u"une", u"le", u"la", u"du", u"de", u"da", u"di", u"il", u"lo", u"en", u"et", u"el"};
  return words.contains(word);
}

// Two-letter unit symbols read as the measurement they end ("length mm"), never as a letter
// naming a thing; single letters (A, V, W) stay variables, as "compound A" needs.
bool is_unit_symbol(std::u16string_view word) {
  static const std::unordered_set<std::u16string_view> units = {
      u"mm", u"cm", u"km", u"nm", u"um", u"mg", u"kg", u"ml", u"mL", u"dl", u"dL", u"Hz",
      u"kW", u"kV", u"mA", u"mV", u"Pa", u"ms", u"ns", u"μm", u"µm", u"MW", u"GW", u"kJ"};
  return units.contains(word);
}

// --- concepts ---

struct Concept {
  std::vector<std::u16string> source_terms;  // longest first
  std::vector<std::u16string> target_terms;
  bool case_sensitive = false;
  std::optional<std::string> file;  // a concept derived from one file holds only there
};

std::vector<std::u16string> distinct_terms(const std::string& first, const std::vector<std::string>& variants) {
  std::vector<std::u16string> terms;
  const auto add = [&terms](const std::string& term) {
    std::u16string t(trim(to_utf16(term)));
    if (!t.empty() && std::find(terms.begin(), terms.end(), t) == terms.end()) terms.push_back(std::move(t));
  };
  add(first);
  for (const auto& v : variants) add(v);
  std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return terms;
}

// A segment as this pass reads it.
struct Text {
  std::u16string source, target;
  std::u16string source_lower, target_lower;
  bool has_han = false;  // Chinese on either side; set where the texts are read
};

bool holds_han(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return is_han_unit(c); });
}

// `source` and `target`: the segment's texts in UTF-16, as stored.
Text read_segment(std::u16string_view source, std::u16string_view target) {
  Text text;
  text.source = read_text(source);
  text.target = read_text(target);
  text.has_han = holds_han(text.source) || holds_han(text.target);
  return text;
}

bool word_boundary_ok(std::u16string_view text, std::size_t begin, std::size_t end) {
  const auto word_char = [](char16_t c) { return is_latin(c) || numbers::is_ascii_digit(c) || c == u'_'; };
  if (is_latin(text[begin]) && begin > 0 && word_char(text[begin - 1])) return false;
  if (is_latin(text[end - 1]) && end < text.size() && word_char(text[end])) return false;
  return true;
}

// What follows an occurrence after blanks: a variable of one or two letters, an uncertain
// marker (letters glued to digits, "_", primes or Greek), or nothing.
void read_follower(std::u16string_view text, TermOccurrence& occurrence) {
  std::size_t at = occurrence.index + occurrence.length;
  while (at < text.size() && numbers::is_blank(text[at])) ++at;
  std::size_t end = at;
  while (end < text.size() && is_latin(text[end])) ++end;
  const std::size_t letters = end - at;
  if (letters == 0 || letters > 2) return;
  if (end == text.size() || !glues(text[end])) {
    if (is_unit_symbol(text.substr(at, letters))) return;
    occurrence.variable = std::u16string(text.substr(at, letters));
    occurrence.variable_index = at;
    return;
  }
  if (is_latin(text[end])) return;
  std::size_t marker_end = end;
  while (marker_end < text.size() && (glues(text[marker_end]))) ++marker_end;
  occurrence.marker = std::u16string(text.substr(at, marker_end - at));
  occurrence.marker_index = at;
}

// The terms' occurrences, longest term first, none overlapping another.
std::vector<TermOccurrence> find_occurrences(std::u16string_view text, std::u16string_view text_lower,
                                             const std::vector<std::u16string>& terms,
                                             const std::vector<std::u16string>& terms_lower, bool case_sensitive) {
  std::vector<TermOccurrence> found;
  std::vector<bool> taken;  // units covered by an occurrence found so far (sized on first use)
  for (std::size_t k = 0; k < terms.size(); ++k) {
    const std::u16string_view haystack = case_sensitive ? text : text_lower;
    const std::u16string_view needle = case_sensitive ? std::u16string_view(terms[k]) : std::u16string_view(terms_lower[k]);
    for (std::size_t at = haystack.find(needle); at != std::u16string_view::npos; at = haystack.find(needle, at + 1)) {
      const std::size_t end = at + needle.size();
      if (!word_boundary_ok(text, at, end)) continue;
      if (taken.empty()) taken.assign(text.size(), false);
      if (std::any_of(taken.begin() + static_cast<std::ptrdiff_t>(at), taken.begin() + static_cast<std::ptrdiff_t>(end),
                      [](bool covered) { return covered; })) {
        continue;
      }
      std::fill(taken.begin() + static_cast<std::ptrdiff_t>(at), taken.begin() + static_cast<std::ptrdiff_t>(end), true);
      TermOccurrence occurrence;
      occurrence.index = at;
      occurrence.length = needle.size();
      read_follower(text, occurrence);
      found.push_back(std::move(occurrence));
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  return found;
}

// How often `letter` stands alone as a word in the text (attached to a term or not).
std::size_t standalone_count(std::u16string_view text, std::u16string_view letter, bool ignore_case) {
  std::size_t count = 0;
  const std::u16string wanted = ignore_case ? lowered(letter) : std::u16string(letter);
  for (std::size_t at = 0; at + letter.size() <= text.size(); ++at) {
    if (at > 0 && glues(text[at - 1])) continue;
    const std::size_t end = at + letter.size();
    if (end < text.size() && glues(text[end])) continue;
    const std::u16string_view piece = text.substr(at, letter.size());
    if (ignore_case ? lowered(piece) == wanted : piece == wanted) ++count;
  }
  return count;
}

// --- step 2: concepts derived from the document ---

struct Variable {
  std::u16string letter;
  std::u16string term;
};

// Words of one or two Latin letters right after two Han characters or a Latin word of
// three or more letters (blanks between), with that term.
std::vector<Variable> variables_with_terms(std::u16string_view text) {
  std::vector<Variable> found;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!is_latin(text[at]) || (at > 0 && glues(text[at - 1]))) continue;
    std::size_t end = at;
    while (end < text.size() && is_latin(text[end])) ++end;
    const std::size_t letters = end - at;
    const std::size_t next = end;
    if (letters > 2 || (end < text.size() && glues(text[end]))) {
      at = next - 1;
      continue;
    }
    const std::u16string_view letter = text.substr(at, letters);
    std::size_t before = at;
    while (before > 0 && numbers::is_blank(text[before - 1])) --before;
    std::u16string term;
    if (before >= 2 && is_han_unit(text[before - 1]) && is_han_unit(text[before - 2])) {
      term = std::u16string(text.substr(before - 2, 2));
    } else if (before > 0 && before < at && is_latin(text[before - 1])) {
      std::size_t word = before;
      while (word > 0 && is_latin(text[word - 1])) --word;
      if (before - word >= 3 && (word == 0 || !(numbers::is_ascii_digit(text[word - 1]) || text[word - 1] == u'_'))) {
        term = std::u16string(text.substr(word, before - word));
      }
    }
    if (!term.empty() && !is_common_word(letter) && !is_unit_symbol(letter)) found.push_back({std::u16string(letter), std::move(term)});
    at = next - 1;
  }
  return found;
}

bool is_han_term(std::u16string_view term) { return !term.empty() && is_han_unit(term.front()); }

// Whether a glossary term (or a variant) is the derived term. The derived Chinese term is
// the two characters before the letter, so a longer glossary term ending in them ("化合物"
// for "合物") is the same concept, not a second one that would make the letter ambiguous.
bool glossary_writes(const std::string& term, const std::vector<std::string>& variants, std::u16string_view derived) {
  const auto writes = [derived](const std::string& candidate) {
    const std::u16string text = lowered(trim(to_utf16(candidate)));
    const std::u16string wanted = lowered(derived);
    if (text == wanted) return true;
    return is_han_term(derived) && text.size() > wanted.size() && text.ends_with(wanted);
  };
  return writes(term) || std::any_of(variants.begin(), variants.end(), writes);
}

std::vector<Concept> derived_concepts(const std::vector<const document::Segment*>& segments,
                                      const std::vector<const Text*>& texts, const std::vector<TermEntry>& glossary) {
  // (file, letter, source term, target term in lower case) -> counts and the segment texts seen
  using PairKey = std::tuple<std::string, std::u16string, std::u16string, std::u16string>;
  std::map<PairKey, std::size_t> counts;
  std::map<PairKey, std::unordered_set<std::u16string>> seen_texts;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    if (texts[k] == nullptr) continue;
    // A pair needs Chinese on one side: most documents of other languages stop here.
    if (!texts[k]->has_han) continue;
    const auto group = [](const std::vector<Variable>& variables) {
      std::map<std::u16string, std::map<std::u16string, std::size_t>> by_letter;
      for (const auto& v : variables) ++by_letter[v.letter][v.term];
      return by_letter;
    };
    const auto source = group(variables_with_terms(texts[k]->source));
    if (source.empty()) continue;
    const auto target = group(variables_with_terms(texts[k]->target));
    for (const auto& [letter, source_terms] : source) {
      const auto found = target.find(letter);
      if (found == target.end() || source_terms.size() != 1 || found->second.size() != 1) continue;
      const auto& [source_term, source_count] = *source_terms.begin();
      const auto& [target_term, target_count] = *found->second.begin();
      if (is_han_term(source_term) == is_han_term(target_term)) continue;
      PairKey key{segments[k]->file_name, letter, source_term, lowered(target_term)};
      const std::u16string segment_text = texts[k]->source + u'\0' + texts[k]->target;
      if (!seen_texts[key].insert(segment_text).second) continue;
      counts[key] += std::min(source_count, target_count);
    }
  }
  std::vector<Concept> concepts;
  std::set<std::pair<std::u16string, std::u16string>> added;
  for (const auto& [key, count] : counts) {
    if (count < 2) continue;
    // Named copies: a lambda may not capture structured bindings on every compiler we build with.
    const std::string& file = std::get<0>(key);
    const std::u16string& source_term = std::get<2>(key);
    const std::u16string& target_term = std::get<3>(key);
    const bool in_glossary = std::any_of(glossary.begin(), glossary.end(), [&](const TermEntry& entry) {
      return glossary_writes(entry.source, entry.source_variants, source_term) &&
             glossary_writes(entry.target, entry.target_variants, target_term);
    });
    if (in_glossary) continue;
    Concept c;
    c.source_terms = {source_term};
    c.target_terms = {target_term};
    c.file = file;
    concepts.push_back(std::move(c));
  }
  return concepts;
}

// --- steps 4 to 7 ---

struct Hit {
  std::size_t segment = 0;  // position in the checked list
  std::vector<TermOccurrence> source;
  std::vector<TermOccurrence> target;
};

bool all_carry(const std::vector<TermOccurrence>& occurrences, std::u16string_view value) {
  return !occurrences.empty() && std::all_of(occurrences.begin(), occurrences.end(),
                                             [&](const TermOccurrence& o) { return o.variable == value; });
}

std::size_t attached(const std::vector<TermOccurrence>& occurrences, std::u16string_view value, bool ignore_case) {
  return static_cast<std::size_t>(std::count_if(occurrences.begin(), occurrences.end(), [&](const TermOccurrence& o) {
    return ignore_case ? equal_ignoring_case(o.variable, value) : o.variable == value;
  }));
}

std::size_t markers(const std::vector<TermOccurrence>& occurrences) {
  return static_cast<std::size_t>(
      std::count_if(occurrences.begin(), occurrences.end(), [](const TermOccurrence& o) { return !o.marker.empty(); }));
}

// Values confirmed for a concept in one file: segments whose source and target write the
// concept with exactly that letter (and the letter nowhere else), in two different segment
// texts and two different paragraphs (a segment with two or more on both sides counts twice).
std::set<std::u16string> confirmed_values(const std::vector<const Hit*>& hits,
                                          const std::vector<const document::Segment*>& segments,
                                          const std::vector<const Text*>& texts) {
  std::map<std::u16string, std::pair<std::map<std::u16string, int>, std::map<std::string, int>>> support;
  for (const Hit* hit : hits) {
    if (hit->source.empty() || hit->target.empty()) continue;
    const std::u16string& value = hit->source.front().variable;
    if (value.empty() || is_common_word(value) || !all_carry(hit->source, value) || !all_carry(hit->target, value)) {
      continue;
    }
    const Text& text = *texts[hit->segment];
    if (standalone_count(text.source, value, false) != hit->source.size()) continue;
    if (standalone_count(text.target, value, false) != hit->target.size()) continue;
    const int weight = hit->source.size() >= 2 && hit->target.size() >= 2 ? 2 : 1;
    const document::Segment& segment = *segments[hit->segment];
    const std::string paragraph = segment.paragraph_id.empty() ? "#" + segment.id : "p" + segment.paragraph_id;
    auto& [by_text, by_paragraph] = support[value];
    int& text_weight = by_text[text.source + u'\0' + text.target];
    text_weight = std::max(text_weight, weight);
    int& paragraph_weight = by_paragraph[paragraph];
    paragraph_weight = std::max(paragraph_weight, weight);
  }
  std::set<std::u16string> confirmed;
  const auto total = [](const auto& weights) {
    int sum = 0;
    for (const auto& [key, weight] : weights) sum += weight;
    return sum;
  };
  for (const auto& [value, maps] : support) {
    if (total(maps.first) >= 2 && total(maps.second) >= 2) confirmed.insert(value);
  }
  return confirmed;
}

void add_variable_spans(std::vector<HighlightSpan>& spans, const std::vector<TermOccurrence>& occurrences) {
  for (const auto& o : occurrences) {
    if (!o.variable.empty()) spans.push_back(span_of(o.variable, o.variable_index));
  }
}

// Step 5 and 6 for one segment of a concept whose source writes it with the confirmed f.
std::optional<QAIssue> check_hit(const Hit& written, const Text& text, const document::Segment& segment,
                                 std::u16string_view f, const Texts& texts) {
  // A short common word after the term ("pump to", "Pumpe an") is the sentence going on,
  // not another letter, unless it is f itself in another case ("compound a").
  Hit hit = written;
  for (auto* side : {&hit.source, &hit.target}) {
    for (auto& o : *side) {
      if (is_common_word(o.variable) && !equal_ignoring_case(o.variable, f)) o.variable.clear();
    }
  }
  if (markers(hit.target) > markers(hit.source)) return std::nullopt;
  const std::size_t target_with_f = attached(hit.target, f, true);
  if (standalone_count(text.target, f, false) > target_with_f) return std::nullopt;
  const bool other_value = std::any_of(hit.target.begin(), hit.target.end(), [&](const TermOccurrence& o) {
    return !o.variable.empty() && !equal_ignoring_case(o.variable, f);
  });
  if (other_value) return std::nullopt;
  if (hit.source.size() != hit.target.size()) {
    const std::size_t smaller_side_with_f =
        hit.source.size() < hit.target.size() ? attached(hit.source, f, true) : target_with_f;
    if (smaller_side_with_f < 2) return std::nullopt;
  }
  const std::size_t missing = hit.source.size() > target_with_f ? hit.source.size() - target_with_f : 0;
  std::vector<const TermOccurrence*> variants;
  for (const auto& o : hit.target) {
    if (!o.variable.empty() && o.variable != f) variants.push_back(&o);
  }
  if (missing > 0 && !variants.empty()) return std::nullopt;

  QAIssue issue;
  issue.segment_id = segment.id;
  if (missing == 0) {
    if (variants.size() != 1 || hit.source.size() != 1) return std::nullopt;
    issue.severity = Severity::major;
    issue.rule = RuleKey::missing_identifier_case;
    issue.category = std::string(texts.category(RuleKey::missing_identifier_case));
    issue.message = to_utf8(f) + " → " + to_utf8(variants.front()->variable) + ".";
    highlight_source(issue, hit.source.front().variable, hit.source.front().variable_index);
    highlight_target(issue, variants.front()->variable, variants.front()->variable_index);
    return issue;
  }
  issue.severity = Severity::minor;
  issue.rule = RuleKey::missing_identifier;
  issue.category = std::string(texts.category(RuleKey::missing_identifier));
  issue.message = texts.format(TextKey::missingIdentifierTexts_message, {to_utf8(f), std::to_string(missing)});
  issue.frequency_highlight_key = "confirmed-variable:" + to_utf8(f);
  std::vector<std::size_t> aligned_source;
  const std::vector<std::size_t> lacking = align_missing_variables(hit.source, hit.target, f, missing, &aligned_source);
  const TermOccurrence& source_variable = aligned_source.empty() ? hit.source.front() : hit.source[aligned_source.front()];
  highlight_source(issue, source_variable.variable, source_variable.variable_index);
  issue.source_highlights.emplace();
  add_variable_spans(*issue.source_highlights, hit.source);
  issue.target_highlights.emplace();
  add_variable_spans(*issue.target_highlights, hit.target);
  if (!lacking.empty()) {
    const TermOccurrence& first = hit.target[lacking.front()];
    highlight_target(issue, std::u16string_view(text.target).substr(first.index, first.length), first.index);
    for (const std::size_t k : lacking) {
      const TermOccurrence& o = hit.target[k];
      issue.target_highlights->push_back(span_of(std::u16string_view(text.target).substr(o.index, o.length), o.index));
    }
    std::stable_sort(issue.target_highlights->begin(), issue.target_highlights->end(),
                     [](const HighlightSpan& a, const HighlightSpan& b) { return a.index < b.index; });
  }
  return issue;
}

}  // namespace

std::vector<std::size_t> align_missing_variables(const std::vector<TermOccurrence>& source,
                                                 const std::vector<TermOccurrence>& target, std::u16string_view f,
                                                 std::size_t missing, std::vector<std::size_t>* aligned_source) {
  constexpr std::size_t kMaxOccurrences = 64;
  const std::size_t n = source.size();
  const std::size_t m = target.size();
  if (n > kMaxOccurrences || m > kMaxOccurrences || missing == 0) return {};
  constexpr int kNone = std::numeric_limits<int>::max() / 4;
  const auto skip_cost = [](const TermOccurrence& o) { return o.variable.empty() ? 1 : 4; };
  // Cost of matching source i with target j; kNone when not allowed.
  const auto match_cost = [&](std::size_t i, std::size_t j) {
    const TermOccurrence& s = source[i];
    const TermOccurrence& t = target[j];
    if (!s.variable.empty() && !t.variable.empty() && equal_ignoring_case(s.variable, t.variable)) return 0;
    if (!s.marker.empty() && s.marker == t.marker) return 0;
    if (equal_ignoring_case(s.variable, f) && t.variable.empty() && t.marker.empty()) return 2;
    return kNone;
  };
  std::vector<std::vector<int>> forward(n + 1, std::vector<int>(m + 1, kNone));
  std::vector<std::vector<int>> backward(n + 1, std::vector<int>(m + 1, kNone));
  forward[0][0] = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    for (std::size_t j = 0; j <= m; ++j) {
      int& cell = forward[i][j];
      if (i > 0) cell = std::min(cell, forward[i - 1][j] + skip_cost(source[i - 1]));
      if (j > 0) cell = std::min(cell, forward[i][j - 1] + skip_cost(target[j - 1]));
      if (i > 0 && j > 0) cell = std::min(cell, forward[i - 1][j - 1] + match_cost(i - 1, j - 1));
    }
  }
  backward[n][m] = 0;
  for (std::size_t i = n + 1; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      int& cell = backward[i][j];
      if (i < n) cell = std::min(cell, backward[i + 1][j] + skip_cost(source[i]));
      if (j < m) cell = std::min(cell, backward[i][j + 1] + skip_cost(target[j]));
      if (i < n && j < m) cell = std::min(cell, backward[i + 1][j + 1] + match_cost(i, j));
    }
  }
  const int best = forward[n][m];
  std::set<std::size_t> lacking;
  std::set<std::size_t> matched_source;
  for (std::size_t i = 0; i <= n; ++i) {
    for (std::size_t j = 0; j <= m; ++j) {
      if (forward[i][j] >= kNone) continue;
      if (i < n && forward[i][j] + skip_cost(source[i]) + backward[i + 1][j] == best &&
          equal_ignoring_case(source[i].variable, f)) {
        return {};  // a best alignment leaves a source occurrence with f unmatched
      }
      if (i < n && j < m) {
        const int cost = match_cost(i, j);
        if (cost == 2 && forward[i][j] + cost + backward[i + 1][j + 1] == best) {
          lacking.insert(j);
          matched_source.insert(i);
        }
      }
    }
  }
  if (lacking.size() != missing) return {};
  if (aligned_source != nullptr) aligned_source->assign(matched_source.begin(), matched_source.end());
  return {lacking.begin(), lacking.end()};
}

std::vector<QAIssue> find_missing_identifiers(const std::vector<const document::Segment*>& segments,
                                              const std::vector<TermEntry>& glossary, const Texts& texts,
                                              const RunContext* run) {
  const auto each = [run](std::size_t count, const std::function<void(std::size_t)>& work) {
    if (run != nullptr) {
      for_each_position(*run, count, work);
    } else {
      for (std::size_t k = 0; k < count; ++k) work(k);
    }
  };
  // Step 3 first for the glossary's concepts: with one, every segment's texts are needed.
  std::vector<Concept> concepts;
  for (const TermEntry& entry : glossary) {
    if (entry.german_source_pattern || entry.german_target_pattern) continue;
    Concept c;
    c.source_terms = distinct_terms(entry.source, entry.source_variants);
    c.target_terms = distinct_terms(entry.target, entry.target_variants);
    c.case_sensitive = entry.is_case_sensitive();
    if (c.source_terms.empty() || c.target_terms.empty()) continue;
    concepts.push_back(std::move(c));
  }
  const bool keep_every_text = !concepts.empty();

  // Step 1: only segments with a source and a target take part. Without a glossary concept
  // a segment's texts are kept only where a concept may be derived from them (Chinese on
  // either side), and the others are read again when a derived concept needs them: most
  // documents have none, and then no text is kept at all. Texts stay in their slot, so
  // nothing is moved on one thread. A slot is a pointer: a list of whole records would be
  // megabytes of fresh memory, cleared on one thread, for mostly empty slots.
  std::vector<std::unique_ptr<Text>> read(segments.size());
  std::vector<char> takes_part(segments.size(), 0);
  each(segments.size(), [&](std::size_t k) {
    // Read from the stored UTF-8 as its UTF-16 form would be: most texts are not copied.
    const std::string& source = segments[k]->source;
    const std::string& target = segments[k]->target;
    if (!has_written_text(source) || !has_written_text(target)) return;
    takes_part[k] = 1;
    const auto han = [](char16_t c) { return is_han_unit(read_unit(c)); };
    if (keep_every_text || any_utf16_unit(source, han) || any_utf16_unit(target, han)) {
      read[k] = std::make_unique<Text>(read_segment(to_utf16(source), to_utf16(target)));
    }
  });
  std::vector<const Text*> text_of(segments.size(), nullptr);
  std::vector<std::size_t> taking_part;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    if (takes_part[k] == 0) continue;
    taking_part.push_back(k);
    if (read[k]) text_of[k] = read[k].get();
  }
  // Many texts per segment: handed back on the run's threads rather than one by one here.
  const auto release_texts = [&] { each(read.size(), [&](std::size_t k) { read[k].reset(); }); };

  // Step 3: the derived concepts after the glossary's.
  for (auto& c : derived_concepts(segments, text_of, glossary)) concepts.push_back(std::move(c));
  if (concepts.empty()) {
    release_texts();
    return {};
  }
  each(taking_part.size(), [&](std::size_t n) {
    const std::size_t k = taking_part[n];
    std::unique_ptr<Text>& text = read[k];
    if (!text) text = std::make_unique<Text>(read_segment(to_utf16(segments[k]->source), to_utf16(segments[k]->target)));
    text->source_lower = lowered(text->source);
    text->target_lower = lowered(text->target);
  });
  for (const std::size_t k : taking_part) text_of[k] = read[k].get();

  // Only the concepts whose source term occurs in a segment are tried there.
  std::vector<std::vector<std::u16string>> source_lower(concepts.size()), target_lower(concepts.size());
  glossary::LiteralIndex index;
  for (std::size_t c = 0; c < concepts.size(); ++c) {
    for (const auto& term : concepts[c].source_terms) {
      source_lower[c].push_back(lowered(term));
      index.add(source_lower[c].back(), static_cast<std::uint32_t>(c));
    }
    for (const auto& term : concepts[c].target_terms) target_lower[c].push_back(lowered(term));
  }
  index.build();

  // Hits per concept, and per concept and file; found per segment on the run's threads,
  // gathered in document order.
  std::vector<std::vector<std::pair<std::uint32_t, Hit>>> segment_hits(taking_part.size());
  each(taking_part.size(), [&](std::size_t n) {
    const std::size_t k = taking_part[n];
    const Text& text = *text_of[k];
    std::vector<std::uint32_t> ids;
    index.collect(text.source_lower, ids);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const std::uint32_t c : ids) {
      const Concept& concept_ = concepts[c];
      if (concept_.file && *concept_.file != segments[k]->file_name) continue;
      Hit hit;
      hit.segment = k;
      hit.source = find_occurrences(text.source, text.source_lower, concept_.source_terms, source_lower[c],
                                    concept_.case_sensitive);
      if (hit.source.empty()) continue;
      hit.target = find_occurrences(text.target, text.target_lower, concept_.target_terms, target_lower[c],
                                    concept_.case_sensitive);
      segment_hits[n].emplace_back(c, std::move(hit));
    }
  });
  std::vector<std::vector<Hit>> hits(concepts.size());
  for (auto& found_here : segment_hits) {
    for (auto& [c, hit] : found_here) hits[c].push_back(std::move(hit));
  }

  // Step 4 per file; a value confirmed for two concepts of one file is left alone.
  struct Confirmed {
    std::size_t concept_index;
    std::u16string value;
    std::vector<const Hit*> hits;
  };
  std::map<std::string, std::vector<Confirmed>> by_file;
  for (std::size_t c = 0; c < concepts.size(); ++c) {
    std::map<std::string, std::vector<const Hit*>> file_hits;
    for (const Hit& hit : hits[c]) file_hits[segments[hit.segment]->file_name].push_back(&hit);
    for (const auto& [file, in_file] : file_hits) {
      for (const auto& value : confirmed_values(in_file, segments, text_of)) by_file[file].push_back({c, value, in_file});
    }
  }

  std::vector<std::pair<std::size_t, QAIssue>> found;  // (segment position, issue)
  for (const auto& [file, confirmed] : by_file) {
    std::map<std::u16string, std::size_t> concepts_per_value;
    for (const auto& entry : confirmed) ++concepts_per_value[entry.value];
    for (const auto& entry : confirmed) {
      if (concepts_per_value[entry.value] != 1) continue;
      for (const Hit* hit : entry.hits) {
        if (!all_carry(hit->source, entry.value)) continue;
        auto issue = check_hit(*hit, *text_of[hit->segment], *segments[hit->segment], entry.value, texts);
        if (issue) found.emplace_back(hit->segment, std::move(*issue));
      }
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<QAIssue> issues;
  issues.reserve(found.size());
  for (auto& [position, issue] : found) issues.push_back(std::move(issue));
  release_texts();
  return issues;
}

void check_missing_identifiers(RunContext& run, std::vector<QAIssue>& issues) {
  static const std::vector<TermEntry> kNoGlossary;
  const std::vector<TermEntry>& glossary = run.context.regex_terminology ? kNoGlossary : run.terminology;
  for (auto& issue : find_missing_identifiers(run.checked, glossary, run.texts, &run)) issues.push_back(std::move(issue));
}

}  // namespace sorvantide::local_qa::identifiers
