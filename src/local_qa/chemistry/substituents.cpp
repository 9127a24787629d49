/*
 * Compares short identifiers such as "Ra" that at least one side writes in brackets.
 * bracketed_substituents reads them from the mark-up and blanks what it has read; bare_words then
 * finds the same identifiers without brackets in the blanked copy. check_substituents merges both
 * kinds in text order, groups them by base letter and matches each group by key. A single
 * one-letter change becomes its own issue, and other leftovers go to the shared count issue.
 */
#include "local_qa/chemistry/substituents.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "local_qa/chemistry/keyed_matching.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::chemistry {
namespace {

struct SideSubstituents {
  std::vector<KeyedItem> bracketed;  // key = value ("Ra")
  std::u16string blanked;            // the text with tags and bracketed identifiers blanked
};


// The side's mark-up when it has some (sub and sup live there), else its plain text.
std::u16string_view marked_up(const SideTexts& side) { return side.has_raw ? side.raw : side.folded; }

SideSubstituents bracketed_substituents(std::u16string_view text) {
  // The content may hold tags but no nested bracket, and is limited to 200 characters or tags.
  static const Regex bracket(u"[(（]((?:[^()（）<>]|<[^<>]*>){1,200})[)）]");
  static const Regex tag(u"<\\s*/?\\s*([A-Za-z][\\w:-]*)[^<>]*>");
  static const Regex markup(u"<\\s*(?:sub|sup)\\b|ctype\\s*=\\s*[\"'](?:x-)?(?:subscript|superscript)[\"']",
                            Regex::icase);
  static const Regex value_shape(u"([A-Z])(_?)([a-z]{1,2})");
  SideSubstituents side;
  // Blanking keeps the length, so offsets found in the copy are valid in the text too.
  side.blanked = std::u16string(text);
  // Each search needs its opening character somewhere in the text.
  const bool has_tag = text.find(u'<') != std::u16string_view::npos;
  const bool has_bracket = text.find_first_of(u"(（") != std::u16string_view::npos;
  if (has_tag) {
    // Without this, words inside tag names and attributes could be counted as bare identifiers.
    for (const auto& m : tag.find_all(text)) std::fill(side.blanked.begin() + m.begin, side.blanked.begin() + m.end, u' ');
  }
  LimitBudget budget;
  for (const auto& m : has_bracket ? bracket.find_all(text, &budget) : std::vector<RegexMatch>{}) {
    const auto [begin, end] = *m.groups[0];
    const std::u16string_view content = text.substr(begin, end - begin);
    bool other_tag = false;
    std::u16string plain;
    std::size_t at = 0;
    for (const auto& t : tag.find_all(content)) {
      const auto [nb, ne] = *t.groups[0];
      std::u16string name(content.substr(nb, ne - nb));
      std::transform(name.begin(), name.end(), name.begin(), [](char16_t c) { return c < 128 ? static_cast<char16_t>(std::tolower(c)) : c; });
      // Only g, sub and sup may stand inside the bracket; another tag rules the bracket out. The
      // tags are left out of plain, so "R<sub>a</sub>" is read as "Ra".
      if (name != u"g" && name != u"sub" && name != u"sup") other_tag = true;
      plain += content.substr(at, t.begin - at);
      at = t.end;
    }
    plain += content.substr(at);
    if (other_tag) continue;
    const std::u16string_view trimmed = trim(plain);
    const auto shape = value_shape.match_at(trimmed, 0);
    // The shape has to fill the whole content: "Rab" passes, while "Rabc" matches only up to "Rab"
    // and is dropped.
    if (!shape || shape->end != trimmed.size()) continue;
    const bool underscore = shape->groups[1]->second > shape->groups[1]->first;
    const bool written_with_markup = markup.search(content).has_value();
    const char16_t base = trimmed[0];
    // Without an underscore or subscript mark-up only the bases R, X, Y and Z count. "(Ra)" and
    // "(N_a)" are taken, "(Na)" is not.
    if (!underscore && !written_with_markup && base != u'R' && base != u'X' && base != u'Y' && base != u'Z') continue;
    std::u16string value(1, base);
    // The underscore is left out of the key, so "(R_a)", "(Ra)" and "(R<sub>a</sub>)" all match as
    // "Ra".
    value += trimmed.substr(shape->groups[2]->first, shape->groups[2]->second - shape->groups[2]->first);
    side.bracketed.push_back(KeyedItem{value, m.begin, value});
    // Keeps bare_words from counting the same identifier a second time.
    std::fill(side.blanked.begin() + m.begin, side.blanked.begin() + m.end, u' ');
  }
  return side;
}

// Bare words equal to one of `values`, outside the bracketed ones.
std::vector<KeyedItem> bare_words(std::u16string_view blanked, const std::set<std::u16string>& values) {
  static const Regex word(u"(?<![A-Za-z0-9_])[A-Z][a-z]{1,2}(?![A-Za-z0-9_])");
  std::vector<KeyedItem> words;
  for (const auto& m : word.find_all(blanked)) {
    std::u16string text(blanked.substr(m.begin, m.end - m.begin));
    if (values.contains(text)) words.push_back(KeyedItem{text, m.begin, text});
  }
  return words;
}

}  // namespace

void check_substituents(SegmentCheck& check) {
  const std::u16string_view source_text = marked_up(check.view.source);
  const std::u16string_view target_text = marked_up(check.view.target);
  // Every finding starts from a bracketed substituent: without an opening bracket on either
  // side the mark-up is not read.
  if (source_text.find_first_of(u"(（") == std::u16string_view::npos &&
      target_text.find_first_of(u"(（") == std::u16string_view::npos) {
    return;
  }
  SideSubstituents source = bracketed_substituents(source_text);
  SideSubstituents target = bracketed_substituents(target_text);
  if (source.bracketed.empty() && target.bracketed.empty()) return;
  // When only the target has bracketed identifiers and the source holds a ph tag, nothing is
  // reported as added.
  if (source.bracketed.empty()) {
    static const Regex placeholder(u"<\\s*ph\\b", Regex::icase);
    if (placeholder.search(source_text)) return;
  }
  // Collected from both sides, so a bare "Rb" in the source counts when only the target brackets
  // it.
  std::set<std::u16string> values;
  for (const auto* side : {&source, &target}) {
    for (const auto& item : side->bracketed) values.insert(item.key);
  }
  const auto items_of = [&](SideSubstituents& side) {
    std::vector<KeyedItem> items = side.bracketed;
    for (auto& word : bare_words(side.blanked, values)) items.push_back(std::move(word));
    // Bracketed and bare items are merged by position, since pairing and the order of leftovers
    // follow the list order.
    std::stable_sort(items.begin(), items.end(), [](const KeyedItem& a, const KeyedItem& b) { return a.index < b.index; });
    return items;
  };
  const std::vector<KeyedItem> source_items = items_of(source);
  const std::vector<KeyedItem> target_items = items_of(target);
  // Per base letter, in order of first appearance (source first).
  std::vector<char16_t> bases;
  std::map<char16_t, std::pair<std::vector<KeyedItem>, std::vector<KeyedItem>>> by_base;
  for (const auto* items : {&source_items, &target_items}) {
    for (const auto& item : *items) {
      auto [entry, added] = by_base.try_emplace(item.key[0]);
      if (added) bases.push_back(item.key[0]);
      (items == &source_items ? entry->second.first : entry->second.second).push_back(item);
    }
  }
  const Texts& texts = check.texts();
  for (const char16_t base : bases) {
    const auto& [from, to] = by_base[base];
    const KeyedMatch match = match_by_key(from, to);
    if (match.missing.size() == 1 && match.remaining.size() == 1) {
      const std::u16string& a = match.missing.front().key;
      const std::u16string& b = match.remaining.front().key;
      std::size_t differing = 0;
      // Unequal lengths leave the count at zero. "Ra" against "Rb" gives 1 and its own issue; "Ra"
      // against "Rab" goes on to the count issue.
      for (std::size_t k = 0; k < a.size() && a.size() == b.size(); ++k) differing += a[k] != b[k];
      if (a.size() == b.size() && differing == 1) {
        QAIssue& issue = check.add(RuleKey::substituent, Severity::minor, to_utf8(a) + " → " + to_utf8(b) + ".");
        issue.suggestion = std::string(texts.text(TextKey::substituentTexts_suggestion));
        continue;
      }
    }
    add_count_mismatch_issue(check, RuleKey::substituent_count, from, to, match);
  }
}

}  // namespace sorvantide::local_qa::chemistry
