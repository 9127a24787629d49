/*
 * Finds structural chains and molecular formulas and compares them between the two sides of a
 * segment. check_chemical_formulas collects the chains of each side, groups them by anchor and
 * matches them by folded value, which yields either a changed chain or a count mismatch.
 * formula_near_matches works apart from this on token lists given by its caller: it pairs
 * molecular formulas that differ in one short stretch and returns narrower highlights for them.
 * Both rely on offsets staying valid, which holds because blanking tags and reading script
 * characters plain keep the text length.
 */
#include "local_qa/chemistry/chemical_formulas.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

#include "local_qa/identifiers/indexed_identifiers.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::chemistry {
namespace {

// --- structural chains (step 12) ---

bool is_chain_dash(char16_t c) { return c == u'-' || c == u'‐' || c == u'‑' || c == u'–'; }
bool is_prime(char16_t c) {
  return c == u'\'' || c == u'’' || c == u'‘' || c == u'′' || c == u'ʼ' || c == u'＇';
}
bool is_subscript_digit(char16_t c) { return c >= u'₀' && c <= u'₉'; }
bool is_open_bracket(char16_t c) { return c == u'(' || c == u'（'; }
bool is_close_bracket(char16_t c) { return c == u')' || c == u'）'; }

// A chain may not touch these: it would be part of a word or a number.
bool glues(char16_t c) { return numbers::is_latin_letter(c) || numbers::is_ascii_digit(c) || c == u'_'; }

// One atom at `at` (Cl, Br, Si or one of R C O N H S P F I, digits or subscript digits,
// primes); its end, or nothing.
std::optional<std::size_t> atom_end(std::u16string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  std::size_t end = at;
  const std::u16string_view two = text.substr(at, 2);
  // Two-letter symbols come first. Read as a plain C, "Cl" would leave an "l" behind, and a chain
  // may not end against a letter.
  if (two == u"Cl" || two == u"Br" || two == u"Si") {
    end += 2;
  } else if (std::u16string_view(u"RCONHSPFI").find(text[at]) != std::u16string_view::npos) {
    end += 1;
  } else {
    return std::nullopt;
  }
  // The digits are either ASCII or subscript, not a mix: in "C2₃" the atom ends after the 2.
  if (end < text.size() && numbers::is_ascii_digit(text[end])) {
    while (end < text.size() && numbers::is_ascii_digit(text[end])) ++end;
  } else {
    while (end < text.size() && is_subscript_digit(text[end])) ++end;
  }
  while (end < text.size() && is_prime(text[end])) ++end;
  return end;
}

// The end of one or more atoms written without a gap: "CH3" is read as C and then H3. Nothing when
// not even one atom starts at `at`.
std::optional<std::size_t> atoms_end(std::u16string_view text, std::size_t at) {
  std::optional<std::size_t> end = atom_end(text, at);
  if (!end) return std::nullopt;
  while (const auto next = atom_end(text, *end)) end = next;
  return end;
}

// For "C(=O)" at offset 0, before_bracket is 1 and end is 5. The shorter end is kept because the
// longer one may turn out to touch a letter or digit.
struct Group {
  std::size_t begin = 0;
  std::size_t end = 0;                         // after its bracketed group, when it has one
  std::optional<std::size_t> before_bracket;  // its end without the bracketed group
};

std::optional<Group> group_at(std::u16string_view text, std::size_t at) {
  // An R directly before a dash is no group. In "R-CH3" the chain therefore starts at the C, while
  // "R1-CH3" starts at the R.
  if (at < text.size() && text[at] == u'R' && at + 1 < text.size() && is_chain_dash(text[at + 1])) return std::nullopt;
  const auto atoms = atoms_end(text, at);
  if (!atoms) return std::nullopt;
  Group group{at, *atoms, std::nullopt};
  if (*atoms < text.size() && is_open_bracket(text[*atoms])) {
    std::size_t inside = *atoms + 1;
    if (inside < text.size() && text[inside] == u'=') ++inside;
    // The bracket belongs to the group only when it holds nothing but atoms after an optional "="
    // and closes right behind them. Otherwise the group ends before the bracket.
    if (const auto inner = atoms_end(text, inside); inner && *inner < text.size() && is_close_bracket(text[*inner])) {
      group.before_bracket = *atoms;
      group.end = *inner + 1;
    }
  }
  return group;
}

std::size_t skip_blanks(std::u16string_view text, std::size_t at) {
  while (at < text.size() && numbers::is_white_space(text[at])) ++at;
  return at;
}

// Brings spelling variants to one form, so that "CH₃ – C（=O）" becomes "CH3-C(=O)". Chain values
// and anchors both go through it and can be compared as plain strings.
std::u16string folded_value(std::u16string_view text) {
  std::u16string value;
  for (const char16_t c : text) {
    if (numbers::is_white_space(c)) continue;
    if (c == u'（') value += u'(';
    else if (c == u'）') value += u')';
    else if (is_chain_dash(c)) value += u'-';
    else if (is_prime(c)) value += u'\'';
    else if (is_subscript_digit(c)) value += static_cast<char16_t>(u'0' + (c - u'₀'));
    else value += c;
  }
  return value;
}

// The bracket must follow the C directly: "C(=O)" and "C(CH3)" count, "CH(CH3)" does not.
bool holds_carbon_bracket(std::u16string_view value) {
  for (std::size_t at = value.find(u"C("); at != std::u16string_view::npos; at = value.find(u"C(", at + 1)) {
    std::size_t next = at + 2;
    if (next < value.size() && value[next] == u'=') ++next;
    if (next < value.size() && value[next] >= u'A' && value[next] <= u'Z') return true;
  }
  return false;
}

// The longest chain from `start`, as a regular expression with greedy repetition would
// find it: the furthest candidate end that does not touch a letter, digit or "_". One
// pass over the chain, so a long run of groups costs its length, not its square.
struct ChainMatch {
  std::size_t end = 0;
  std::vector<Group> groups;  // the groups inside [start, end)
};
// When nothing matches, `resume` is where the next chain may start: a chain starting
// inside the failed first group would end at the same glued places.
std::optional<ChainMatch> chain_at(std::u16string_view text, std::size_t start, std::size_t& resume) {
  resume = start + 1;
  std::vector<Group> groups;
  // Candidates are added in ascending order of their end, so the search from the back below meets
  // the furthest one first.
  std::vector<std::pair<std::size_t, std::size_t>> ends;  // candidate end, groups it covers
  auto first = group_at(text, start);
  if (!first) return std::nullopt;
  resume = first->end;
  std::size_t at = first->end;
  const auto add_group = [&](const Group& group) {
    groups.push_back(group);
    // The end before the bracket is the fallback for text such as "CH(CH3)2": the end after the
    // bracket, 7, touches the digit 2, so the match ends at 2 and covers "CH".
    if (group.before_bracket) ends.emplace_back(*group.before_bracket, groups.size());
    ends.emplace_back(group.end, groups.size());
  };
  add_group(*first);
  while (true) {
    const std::size_t dash = skip_blanks(text, at);
    if (dash >= text.size() || !is_chain_dash(text[dash])) break;
    // A dash may close the chain even when no group follows it, so "C(=O)- " matches up to and
    // including the dash.
    ends.emplace_back(dash + 1, groups.size());
    const auto next = group_at(text, skip_blanks(text, dash + 1));
    if (!next) break;
    add_group(*next);
    at = next->end;
  }
  for (auto candidate = ends.rbegin(); candidate != ends.rend(); ++candidate) {
    const auto [end, covered] = *candidate;
    if (end < text.size() && glues(text[end])) continue;
    // Drops the groups behind the chosen end, which must not supply the anchor.
    groups.resize(covered);
    // A group cut short before its bracket ends there.
    if (!groups.empty() && groups.back().end > end) groups.back().end = end;
    return ChainMatch{end, std::move(groups)};
  }
  return std::nullopt;
}

std::u16string blank_tags(std::u16string_view text) {
  std::u16string blanked(text);
  std::size_t at = 0;
  while ((at = blanked.find(u'<', at)) != std::u16string::npos) {
    const std::size_t close = blanked.find_first_of(u"<>", at + 1);
    if (close == std::u16string::npos) break;
    // A second "<" before any ">" means the first one opened no tag, and the scan restarts from
    // the second. In "a < b <sub>" only "<sub>" is blanked. A "<" that is never closed leaves the
    // rest of the text as it is.
    if (blanked[close] == u'<') {
      at = close;
      continue;
    }
    std::fill(blanked.begin() + static_cast<std::ptrdiff_t>(at), blanked.begin() + static_cast<std::ptrdiff_t>(close) + 1,
              u' ');
    at = close + 1;
  }
  return blanked;
}

// --- molecular formulas (step 33) ---

bool is_element_symbol(std::u16string_view symbol) {
  static const std::unordered_set<std::u16string_view> elements = {
      u"H",  u"He", u"Li", u"Be", u"B",  u"C",  u"N",  u"O",  u"F",  u"Ne", u"Na", u"Mg", u"Al", u"Si", u"P",
      u"S",  u"Cl", u"Ar", u"K",  u"Ca", u"Sc", u"Ti", u"V",  u"Cr", u"Mn", u"Fe", u"Co", u"Ni", u"Cu", u"Zn",
      u"Ga", u"Ge", u"As", u"Se", u"Br", u"Kr", u"Rb", u"Sr", u"Y",  u"Zr", u"Nb", u"Mo", u"Tc", u"Ru", u"Rh",
      u"Pd", u"Ag", u"Cd", u"In", u"Sn", u"Sb", u"Te", u"I",  u"Xe", u"Cs", u"Ba", u"La", u"Ce", u"Pr", u"Nd",
      u"Pm", u"Sm", u"Eu", u"Gd", u"Tb", u"Dy", u"Ho", u"Er", u"Tm", u"Yb", u"Lu", u"Hf", u"Ta", u"W",  u"Re",
      u"Os", u"Ir", u"Pt", u"Au", u"Hg", u"Tl", u"Pb", u"Bi", u"Po", u"At", u"Rn", u"Fr", u"Ra", u"Ac", u"Th",
      u"Pa", u"U",  u"Np", u"Pu", u"Am", u"Cm", u"Bk", u"Cf", u"Es", u"Fm", u"Md", u"No", u"Lr", u"Rf", u"Db",
      u"Sg", u"Bh", u"Hs", u"Mt", u"Ds", u"Rg", u"Cn", u"Nh", u"Fl", u"Mc", u"Lv", u"Ts", u"Og"};
  return elements.contains(symbol);
}

bool is_formula_join(char16_t c) { return c == u'x' || c == u'×' || c == u'·' || c == u'⋅'; }

// The token with sub- and superscript characters read plain (same length).
std::u16string plain_token(std::u16string_view token) {
  std::u16string plain(token);
  for (auto& c : plain) {
    if (const auto read = identifiers::plain_script_character(c)) c = *read;
  }
  return plain;
}

// At most this many source × target formula comparisons per segment; beyond it the
// near-match highlights are left out (the findings themselves do not depend on them).
constexpr std::size_t kMaxFormulaComparisons = 250'000;

}  // namespace

std::vector<FormulaChain> formula_chains(std::u16string_view written) {
  // A chain counts only when it holds a carbon bracket, written "C(" or "C（" (the value
  // takes out blanks, and tags and blanks never stand between an atom and its bracket).
  if (written.find(u"C(") == std::u16string_view::npos && written.find(u"C（") == std::u16string_view::npos) return {};
  const std::u16string text = blank_tags(written);
  std::vector<FormulaChain> chains;
  std::size_t at = 0;
  while (at < text.size()) {
    // The B is here for Br only, since atom_end rejects a lone B. A start behind a letter, digit
    // or "_" is skipped because it would lie inside a word or number.
    if (std::u16string_view(u"RCONHSPFIB").find(text[at]) == std::u16string_view::npos || (at > 0 && glues(text[at - 1]))) {
      ++at;
      continue;
    }
    std::size_t resume = at + 1;
    const auto match = chain_at(text, at, resume);
    if (!match) {
      at = std::max(resume, at + 1);
      continue;
    }
    const std::u16string_view raw = std::u16string_view(text).substr(at, match->end - at);
    // `raw` is cut from the text as written, tags included, while the value is folded from the
    // blanked copy. Both have the same length, so one offset serves both.
    FormulaChain chain{std::u16string(std::u16string_view(written).substr(at, raw.size())), at, folded_value(raw), {}};
    if (holds_carbon_bracket(chain.value)) {
      const auto group_value = [&](const Group& g) {
        return folded_value(std::u16string_view(text).substr(g.begin, g.end - g.begin));
      };
      const auto carbon = std::find_if(match->groups.begin(), match->groups.end(),
                                       [&](const Group& g) { return group_value(g).find(u"C(") != std::u16string::npos; });
      // "CH3-C(=O)-NH2" gets the anchor "CH3:C(=O)". "CH3-C(=O)-OH" gets the same one, which lets
      // the two be reported as one changed chain.
      chain.anchor = group_value(match->groups.front()) + u":" + (carbon == match->groups.end() ? u"" : group_value(*carbon));
      chains.push_back(std::move(chain));
    }
    at = std::max(match->end, at + 1);
  }
  return chains;
}

void check_chemical_formulas(SegmentCheck& check) {
  const auto source = formula_chains(check.view.source.folded);
  const auto target = formula_chains(check.view.target.folded);
  if (source.empty() && target.empty()) return;
  std::vector<std::u16string> anchors;  // in order of first appearance, source first
  std::map<std::u16string, std::pair<std::vector<KeyedItem>, std::vector<KeyedItem>>> by_anchor;
  // The source goes first, so findings follow the order of its chains, and anchors found only in
  // the target come last.
  for (const auto* side : {&source, &target}) {
    for (const auto& chain : *side) {
      auto [entry, added] = by_anchor.try_emplace(chain.anchor);
      if (added) anchors.push_back(chain.anchor);
      (side == &source ? entry->second.first : entry->second.second).push_back(KeyedItem{chain.raw, chain.index, chain.value});
    }
  }
  for (const auto& anchor : anchors) {
    const auto& [from, to] = by_anchor[anchor];
    const KeyedMatch match = match_by_key(from, to);
    // One leftover on each side under the same anchor is taken as a change and shown as "old →
    // new". Every other outcome, two empty lists included, goes to add_count_mismatch_issue.
    if (match.missing.size() == 1 && match.remaining.size() == 1) {
      check.add(RuleKey::chemical_formula, Severity::major,
                to_utf8(match.missing.front().key) + " → " + to_utf8(match.remaining.front().key) + ".");
      continue;
    }
    add_count_mismatch_issue(check, RuleKey::chemical_formula_count, from, to, match);
  }
}

bool is_molecular_formula(std::u16string_view token) {
  const std::u16string text = plain_token(token);
  std::size_t symbols = 0;
  bool digit = false;
  std::size_t at = 0;
  bool after_join = false;
  while (at < text.size()) {
    // Digits before a symbol are accepted only behind a join: "CuSO4·5H2O" passes, while "5H2O"
    // alone fails at its first character.
    if (after_join && numbers::is_ascii_digit(text[at])) {  // a coefficient: 5H2O
      const std::size_t start = at;
      while (at < text.size() && numbers::is_ascii_digit(text[at])) ++at;
      if (at - start >= 4) return false;
      digit = true;
    }
    after_join = false;
    if (at >= text.size() || text[at] < u'A' || text[at] > u'Z') return false;
    std::size_t end = at + 1;
    // The two-letter symbol wins where it exists. "Co3" thus has the single symbol Co and is
    // rejected below, while "CO3" has two symbols and passes.
    if (end < text.size() && text[end] >= u'a' && text[end] <= u'z' && is_element_symbol(text.substr(at, 2))) ++end;
    if (!is_element_symbol(text.substr(at, end - at))) return false;
    ++symbols;
    at = end;
    const std::size_t digits_start = at;
    while (at < text.size() && numbers::is_ascii_digit(text[at])) ++at;
    if (at - digits_start >= 4) return false;
    digit = digit || at > digits_start;
    if (at < text.size() && is_formula_join(text[at])) {
      ++at;
      after_join = true;
      // A join must be followed by another part, so a token ending in "·" or "x" is no formula.
      if (at >= text.size()) return false;
    }
  }
  // "NaCl" has two symbols but no digit and is therefore not counted as a formula.
  return symbols >= 2 && digit;
}

std::unordered_map<std::u16string, HighlightOverride> formula_near_matches(const std::vector<KeyedItem>& source,
                                                                           const std::vector<KeyedItem>& target) {
  std::unordered_map<std::u16string, HighlightOverride> overrides;
  // The formulas of each side, once per key, whose key the other side lacks.
  const auto unmatched = [](const std::vector<KeyedItem>& own, const std::vector<KeyedItem>& other) {
    std::unordered_set<std::u16string> other_keys;
    for (const auto& item : other) other_keys.insert(item.key);
    std::unordered_set<std::u16string> seen;
    std::vector<const KeyedItem*> formulas;
    for (const auto& item : own) {
      if (other_keys.contains(item.key) || !seen.insert(item.key).second) continue;
      if (is_molecular_formula(item.raw)) formulas.push_back(&item);
    }
    return formulas;
  };
  const auto from = unmatched(source, target);
  if (from.empty()) return overrides;
  const auto to = unmatched(target, source);
  if (to.empty() || from.size() * to.size() > kMaxFormulaComparisons) return overrides;
  // The indices point into `from` and `to`; prefix and suffix are the lengths of the common ends.
  struct Pair {
    std::size_t source;
    std::size_t target;
    std::size_t prefix;
    std::size_t suffix;
  };
  std::vector<Pair> pairs;
  std::vector<std::size_t> source_pairs(from.size(), 0), target_pairs(to.size(), 0);
  std::vector<std::u16string> target_plain;
  for (const KeyedItem* t : to) target_plain.push_back(plain_token(t->raw));
  for (std::size_t i = 0; i < from.size(); ++i) {
    const std::u16string a = plain_token(from[i]->raw);
    for (std::size_t j = 0; j < to.size(); ++j) {
      const std::u16string& b = target_plain[j];
      const std::size_t longer = std::max(a.size(), b.size());
      const std::size_t shorter = std::min(a.size(), b.size());
      // A length difference above 3 already forces a differing middle of more than three
      // characters on the longer side, so such a pair is dropped before its characters are
      // compared.
      if (longer - shorter > 3) continue;
      std::size_t prefix = 0;
      while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
      std::size_t suffix = 0;
      while (prefix + suffix < shorter && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
      if (a.size() - prefix - suffix > 3 || b.size() - prefix - suffix > 3) continue;
      // The 60% rule in whole numbers. C6H12O6 and C6H12O5 share 6 of 7 characters, and 30 is not
      // below 21, so they pair. NO2 and N2O share 1 of 3, and 5 is below 9, so they do not.
      if ((prefix + suffix) * 5 < longer * 3) continue;
      pairs.push_back({i, j, prefix, suffix});
      ++source_pairs[i];
      ++target_pairs[j];
    }
  }
  for (const Pair& pair : pairs) {
    // This needs the final counts, hence the second loop. A formula close to two others is
    // ambiguous, and none of its pairs gets a highlight.
    if (source_pairs[pair.source] != 1 || target_pairs[pair.target] != 1) continue;
    const KeyedItem& s = *from[pair.source];
    const KeyedItem& t = *to[pair.target];
    // The prefix and suffix were measured on the plain tokens but can be applied to the raw text,
    // because plain_token keeps the length.
    const std::u16string source_part = s.raw.substr(pair.prefix, s.raw.size() - pair.prefix - pair.suffix);
    const std::u16string target_part = t.raw.substr(pair.prefix, t.raw.size() - pair.prefix - pair.suffix);
    HighlightSpan source_span{to_utf8(source_part), static_cast<std::int64_t>(s.index + pair.prefix), std::nullopt};
    HighlightSpan target_span{to_utf8(target_part), static_cast<std::int64_t>(t.index + pair.prefix), std::nullopt};
    // Where one side has nothing to mark, its span is empty and carries the other side's text. For
    // C2H6 against C2H6O the source span is empty, four characters into the formula, with "O" as
    // missing text.
    if (source_part.empty()) source_span.missing_text = to_utf8(target_part);
    if (target_part.empty()) target_span.missing_text = to_utf8(source_part);
    const HighlightOverride highlights{{source_span}, {target_span}};
    // Both keys lead to the same pair of lists, so a lookup from either side finds the same
    // highlights.
    overrides[s.key] = highlights;
    overrides[t.key] = highlights;
  }
  return overrides;
}

}  // namespace sorvantide::local_qa::chemistry
