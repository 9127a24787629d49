/*
 * Pairs quotation marks and brackets with a stack in each pass, reports marks left without a
 * partner, and works out how many "&" or "#" a translation may leave out. Both passes compare a
 * closing mark with the top of the stack alone, add what is still open at the end and sort the
 * failures by index. The tolerance helpers expect text whose full-width symbols are folded, which
 * symbol_count_tolerance does before it calls them. Folding and lower-casing replace one UTF-16
 * unit by one, so an index found in the changed text also holds in the original.
 */
#include "local_qa/symbols/pairing.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>

#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::symbols {
namespace {

// `quoteMap`: opening mark -> closing mark.
char16_t closing_of(char16_t opening) {
  // “ and ‘ have two roles: they close „ and ‚ but open a quote that ends in ” and ’. The
  // guillemets also work in both directions. A caller must therefore test for a closing mark
  // before an opening one. A result of 0 means that the mark opens nothing.
  switch (opening) {
    case u'„': return u'“';
    case u'‚': return u'‘';
    case u'“': return u'”';
    case u'‘': return u'’';
    case u'«': return u'»';
    case u'»': return u'«';
    case u'‹': return u'›';
    case u'›': return u'‹';
    case u'「': return u'」';
    case u'『': return u'』';
    case u'＂': return u'＂';
    case u'＇': return u'＇';
    case u'"': return u'"';
    case u'\'': return u'\'';
    default: return 0;
  }
}

bool is_closing_mark(char16_t c) {
  return std::u16string_view(u"“‘”’»«›‹」』＂＇\"'").find(c) != std::u16string_view::npos;
}

// ICU is given a single UTF-16 unit here, so half of a surrogate pair counts as no letter.
bool is_letter(char16_t c) { return c < 0x80 ? numbers::is_ascii_letter(c) : u_isalpha(c) != 0; }
bool is_digit(char16_t c) { return c < 0x80 ? numbers::is_ascii_digit(c) : u_isdigit(c) != 0; }

std::u16string lower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = lower_unit(c);
  return out;
}

// Case-insensitive search of `needle` in `haystack` from `from` (both lower-cased already).
std::size_t find_from(std::u16string_view haystack, std::u16string_view needle, std::size_t from) {
  return haystack.find(needle, from);
}

// A name joined by "&", lower-cased, without the full stops after it: "Johnson & Johnson."
// ends a sentence, and the target need not end its sentence there.
std::u16string name_of(std::u16string_view text, std::pair<std::size_t, std::size_t> group) {
  std::u16string_view name = text.substr(group.first, group.second - group.first);
  while (!name.empty() && name.back() == u'.') name.remove_suffix(1);
  return lower(name);
}

std::size_t ampersand_tolerance(std::u16string_view source, std::u16string_view target) {
  // Each name must start with a capital letter and may not be cut out of a longer word or number.
  // The possessive *+ keeps a long name from being retried at shorter lengths.
  static const Regex names(
      u"(?<![\\p{L}\\p{N}_])(\\p{Lu}[\\p{L}.'\\-]*+)[ \\t\\x{00A0}]*&[ \\t\\x{00A0}]*(\\p{Lu}[\\p{L}.'\\-]*+)(?![\\p{L}\\p{N}_])");
  const std::u16string lowered_target = lower(target);
  std::map<std::pair<std::u16string, std::u16string>, bool> written_with_word;  // each pair of names looked up once
  std::size_t count = 0;
  for (const RegexMatch& match : names.find_all(source)) {
    const std::u16string first = name_of(source, *match.groups[0]);
    const std::u16string second = name_of(source, *match.groups[1]);
    if (first.empty() || second.empty()) continue;
    const auto known = written_with_word.find({first, second});
    if (known != written_with_word.end()) {
      count += known->second ? 1 : 0;
      continue;
    }
    // The entry starts as false, so each early continue below also stores the negative answer for
    // this pair.
    bool& joined = written_with_word[{first, second}];
    const std::size_t at = find_from(lowered_target, first, 0);
    if (at == std::u16string::npos) continue;
    const std::size_t between_start = at + first.size();
    // The search starts behind the first name. In "johnson and johnson" the second name is thus
    // found at 12, not at 0 again, and the trimmed text between them is "and".
    const std::size_t next = find_from(lowered_target, second, between_start);
    if (next == std::u16string::npos) continue;
    const std::u16string_view between = trim(std::u16string_view(lowered_target).substr(between_start, next - between_start));
    for (const std::u16string_view joiner : {u"和", u"与", u"及", u"、", u"and", u"und", u"&"}) {
      if (between == joiner) {
        ++count;
        joined = true;
        break;
      }
    }
  }
  return count;
}

std::size_t hash_tolerance(std::u16string_view source, std::u16string_view target) {
  static const Regex code(u"#([A-Za-z0-9][A-Za-z0-9\\-]*+)");
  static const Regex catalogue_before(u"cat\\s*$", Regex::icase);
  static const Regex number_label_before(u"(?:目录号|编号|货号)\\s*$");
  const std::u16string lowered_target = lower(target);
  std::map<std::u16string, bool> labelled;  // each code looked up once
  std::size_t count = 0;
  for (const RegexMatch& match : code.find_all(source)) {
    // The label is looked for in the 20 units before the sign; the comparison keeps the unsigned
    // subtraction from wrapping near the start. For "Cat #A123" the piece is "Cat ", which passes.
    const std::size_t from = match.begin >= 20 ? match.begin - 20 : 0;
    if (!catalogue_before.search(source.substr(from, match.begin - from))) continue;
    const std::u16string wanted = lower(source.substr(match.groups[0]->first, match.groups[0]->second - match.groups[0]->first));
    const auto known = labelled.find(wanted);
    if (known != labelled.end()) {
      count += known->second ? 1 : 0;
      continue;
    }
    bool& found = labelled[wanted];
    const std::size_t at = lowered_target.find(wanted);
    if (at == std::u16string::npos) continue;
    const std::size_t before = at >= 12 ? at - 12 : 0;
    // The index comes from the lower-cased text but is used on the target itself, which works
    // because lower keeps the length. In "货号 A123" the code is at 3 and the label stands right
    // before it, so one missing "#" is tolerated.
    found = number_label_before.search(std::u16string_view(target).substr(before, at - before)).has_value();
    if (found) ++count;
  }
  return count;
}

}  // namespace

QuotePairing quote_pairing(std::u16string_view text) {
  QuotePairing result;
  std::vector<MarkPosition> open;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80 && c != u'"' && c != u'\'') continue;  // the only ASCII marks
    const bool after_letter = i > 0 && is_letter(text[i - 1]);
    const bool before_letter = i + 1 < text.size() && is_letter(text[i + 1]);
    const bool after_digit = i > 0 && is_digit(text[i - 1]);
    if ((c == u'’' || c == u'‘' || c == u'\'') && after_letter && before_letter) continue;  // don't, l'eau
    // Closing goes before the digit and opening rules. The second mark of "2020" closes the quote
    // although a digit precedes it, and “ closes an open „ instead of opening a new quote.
    if (!open.empty() && c == closing_of(open.back().mark)) {
      open.pop_back();
      result.closing_indices.push_back(i);
      continue;
    }
    // Inches, feet and primes after a digit; a straight apostrophe after a letter.
    if ((c == u'"' || c == u'”' || c == u'’' || c == u'‘' || c == u'\'') && after_digit) continue;
    if (c == u'\'' && after_letter) continue;
    if (closing_of(c) != 0) {
      open.push_back({c, i});
      result.opening_indices.push_back(i);
      continue;
    }
    // What arrives here opens nothing. A ’ after a letter passes as an apostrophe, as in dogs’,
    // while ”, 」 and 』 fail after a letter too.
    if ((c == u'”' || c == u'’') && !after_letter) {
      result.failures.push_back({c, i});
    } else if (is_closing_mark(c) && c != u'’') {
      result.failures.push_back({c, i});
    }
  }
  for (const auto& mark : open) result.failures.push_back(mark);
  // Marks still open were appended behind the others, so the order by index has to be restored.
  std::sort(result.failures.begin(), result.failures.end(),
            [](const MarkPosition& a, const MarkPosition& b) { return a.index < b.index; });
  return result;
}

std::vector<MarkPosition> quote_failures(std::u16string_view text) { return quote_pairing(text).failures; }

const std::vector<BracketPair>& bracket_pairs() {
  // Built on first use and kept until the program ends, so callers may hold the reference.
  static const std::vector<BracketPair> pairs = {{u'(', u')'}, {u'[', u']'}, {u'【', u'】'}, {u'{', u'}'},
                                                 {u'«', u'»'}, {u'「', u'」'}, {u'《', u'》'}};
  return pairs;
}

char16_t fold_bracket(char16_t c) {
  switch (c) {
    case u'（': return u'(';
    case u'）': return u')';
    case u'［': return u'[';
    case u'］': return u']';
    case u'｛': return u'{';
    case u'｝': return u'}';
    default: return c;
  }
}

std::vector<MarkPosition> unbalanced_brackets(std::u16string_view text, std::optional<std::size_t> skip,
                                              bool ignore_guillemets) {
  const auto& pairs = bracket_pairs();
  std::vector<MarkPosition> stack;
  std::vector<MarkPosition> unbalanced;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (skip && *skip == i) continue;
    const char16_t c = fold_bracket(text[i]);
    if (ignore_guillemets && (c == u'«' || c == u'»')) continue;
    const auto opening = std::find_if(pairs.begin(), pairs.end(), [c](const BracketPair& p) { return p.opening == c; });
    if (opening != pairs.end()) {
      // The character is stored as written for the report and folded when it is compared, so （
      // pairs with ).
      stack.push_back({text[i], i});
      continue;
    }
    const auto closing = std::find_if(pairs.begin(), pairs.end(), [c](const BracketPair& p) { return p.closing == c; });
    if (closing == pairs.end()) continue;
    if (!stack.empty() && fold_bracket(stack.back().mark) == closing->opening) {
      stack.pop_back();
    } else {
      // A mismatch leaves the stack untouched. In "([)]" the ")" at 2 fails, "]" still closes "[",
      // and "(" at 0 is added at the end.
      unbalanced.push_back({text[i], i});
    }
  }
  unbalanced.insert(unbalanced.end(), stack.begin(), stack.end());
  std::sort(unbalanced.begin(), unbalanced.end(),
            [](const MarkPosition& a, const MarkPosition& b) { return a.index < b.index; });
  return unbalanced;
}

std::u16string fold_symbols(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    switch (c) {
      case u'％': c = u'%'; break;
      case u'＄': c = u'$'; break;
      case u'￥': c = u'¥'; break;
      case u'＠': c = u'@'; break;
      case u'＃': c = u'#'; break;
      case u'＾': c = u'^'; break;
      case u'＆': c = u'&'; break;
      case u'＊': c = u'*'; break;
      case u'＿': c = u'_'; break;
      case u'＋': c = u'+'; break;
      case u'｜': c = u'|'; break;
      case u'＼': c = u'\\'; break;
      case u'｀': c = u'`'; break;
      default: break;
    }
  }
  return out;
}

std::size_t symbol_count_tolerance(std::u16string_view source, std::u16string_view target, char16_t symbol) {
  // The patterns of both helpers know just the ASCII signs, so ＆ and ＃ must be folded first. Text
  // that is folded already passes unchanged.
  const std::u16string folded_source = fold_symbols(source);
  const std::u16string folded_target = fold_symbols(target);
  if (symbol == u'&') return ampersand_tolerance(folded_source, folded_target);
  if (symbol == u'#') return hash_tolerance(folded_source, folded_target);
  return 0;
}

}  // namespace sorvantide::local_qa::symbols
