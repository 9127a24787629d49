/*
 * Looks in German patent sources for reference numerals that run into the following word, and
 * keeps a find only when the target writes the identifier too. One search splits alphanumeric
 * tokens such as "S10ist", the other matches primed forms such as "10a′ist", and both test the
 * tail against the same list of German words. In the patent domain the results of both go into the
 * segment's scratch data, together with the source range that each joined text covers.
 */
#include "local_qa/identifiers/patent_markers.hpp"

#include <algorithm>
#include <unordered_set>

#include "local_qa/numbers/alphanumeric_tokens.hpp"
#include "local_qa/numbers/number_tokens.hpp"
#include "local_qa/numbers/patent_numerals.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

bool is_german(std::string_view language) { return numbers::language_is(language, "de", "german"); }

// Lower-cases ASCII letters and the three umlauts, so "ÜBER" becomes "über"; "ß" passes through
// unchanged.
std::u16string lower_german(std::u16string_view word) {
  std::u16string out(word);
  for (auto& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    else if (c == u'Ä') c = u'ä';
    else if (c == u'Ö') c = u'ö';
    else if (c == u'Ü') c = u'ü';
  }
  return out;
}

// The whole word must be in the list, whatever its case: "IST" counts, "isting" does not.
bool is_marker_word(std::u16string_view word) {
  static const std::unordered_set<std::u16string> words = {
      u"ab",       u"am",     u"an",       u"auf",    u"aufweist", u"aus",     u"bei",         u"befindet", u"besteht",
      u"betrifft", u"bis",    u"dadurch",  u"dabei",  u"daher",    u"damit",   u"dann",        u"das",      u"dass",
      u"dem",      u"den",    u"der",      u"des",    u"die",      u"dient",   u"durch",       u"eine",     u"einer",
      u"eines",    u"erfolgt", u"erstreckt", u"ausgebildet", u"ist", u"kann",  u"können",      u"liegt",    u"mit",
      u"nach",     u"neben",  u"oder",     u"sind",   u"sowie",    u"umfasst", u"und",         u"verbunden", u"verwendet",
      u"von",      u"vor",    u"war",      u"weist",  u"werden",   u"wird",    u"wobei",       u"zeigt",    u"über",
      u"zur",      u"zum"};
  return words.contains(lower_german(word));
}

std::unordered_set<std::u16string> normalized_tokens(std::u16string_view text) {
  std::unordered_set<std::u16string> out;
  for (const auto& token : numbers::alphanumeric_tokens(text)) out.insert(token.normalized);
  return out;
}

}  // namespace

std::vector<GermanPatentMarker> german_glued_markers(std::u16string_view source, std::u16string_view target,
                                                     std::string_view source_lang) {
  if (!is_german(source_lang)) return {};
  static const Regex identifier(u"^[A-Z]{1,6}[0-9]+[A-Z]?$");
  std::vector<GermanPatentMarker> found;
  std::unordered_set<std::u16string> in_target;
  bool target_read = false;
  for (const auto& token : numbers::alphanumeric_tokens(source)) {
    // Tokens with an apostrophe are not split here; primed forms have their own search below.
    if (std::any_of(token.raw.begin(), token.raw.end(), numbers::is_apostrophe)) continue;
    // The split moves left one unit at a time, and both halves keep at least one character.
    // "S10ist" fails as "S10is" + "t" and "S10i" + "st", then succeeds as "S10" + "ist".
    for (std::size_t split = token.raw.size() - 1; split > 0; --split) {
      const std::u16string_view left = std::u16string_view(token.raw).substr(0, split);
      const std::u16string_view right = std::u16string_view(token.raw).substr(split);
      if (!is_marker_word(right) || !identifier.full_match(left)) continue;
      // The target is tokenised once, and only after the source gave a first candidate, so
      // ordinary segments skip that work.
      if (!target_read) {
        in_target = normalized_tokens(target);
        target_read = true;
      }
      if (!in_target.contains(numbers::to_lower_ascii(left))) continue;
      found.push_back({std::u16string(left), numbers::to_lower_ascii(left), token.index, token.raw, token.index,
                       std::u16string(left) + u" " + std::u16string(right), true});
      break;
    }
  }
  return found;
}

std::vector<GermanPatentMarker> german_primed_markers(std::u16string_view source, std::u16string_view target,
                                                      std::string_view source_lang) {
  if (!is_german(source_lang)) return {};
  // The possessive quantifiers and the closing lookahead make group 3 the whole word: "10a′istx"
  // is no match for "ist". The lookbehind keeps a number from starting inside a token, so
  // "S10a′ist" is not read as "10a".
  static const Regex primed(
      u"(?<![A-Za-z0-9])([0-9]++[A-Za-z]{1,3}+)(['’‘′ʼ＇])([A-Za-zÄÖÜäöüß]++)(?![A-Za-zÄÖÜäöüß0-9])");
  std::vector<GermanPatentMarker> found;
  std::unordered_set<std::u16string> in_target;
  bool target_read = false;
  for (const auto& m : primed.find_all(source)) {
    const std::u16string_view word = numbers::group_text(m, source, 3);
    if (!is_marker_word(word)) continue;
    if (!target_read) {
      in_target = normalized_tokens(target);
      target_read = true;
    }
    const std::u16string identifier(numbers::group_text(m, source, 1));
    // The lookup form ends in a plain apostrophe whichever prime the source uses, while raw keeps
    // the source's own character: "10A′" gives "10a'" and "10A′".
    const std::u16string normalized = numbers::to_lower_ascii(identifier) + u"'";
    if (!in_target.contains(normalized)) continue;
    const std::u16string raw = identifier + std::u16string(numbers::group_text(m, source, 2));
    found.push_back({raw, normalized, m.begin, std::u16string(numbers::group_text(m, source)), m.begin,
                     raw + u" " + std::u16string(word), false});
  }
  return found;
}

void find_patent_joined_numerals(SegmentCheck& check) {
  if (!check.run.context.patent_domain()) return;
  const std::u16string& source = check.view.source.view;
  const std::u16string& target = check.view.target.view;
  auto& scratch = check.scratch;
  scratch.german_markers = german_glued_markers(source, target, check.run.source_lang);
  for (auto& marker : german_primed_markers(source, target, check.run.source_lang)) {
    scratch.german_markers.push_back(std::move(marker));
  }
  for (const auto& marker : scratch.german_markers) {
    // Ranges are half-open and cover the glued word as well: "S10ist" at 5 gives 5 to 11.
    scratch.patent_source_joined.push_back({marker.joined_index, marker.joined_index + marker.joined.size()});
  }
  for (const auto& numeral : numbers::primed_reference_numerals(source, target)) {
    scratch.patent_source_joined.push_back({numeral.joined_index, numeral.joined_index + numeral.joined.size()});
  }
}

}  // namespace sorvantide::local_qa::identifiers
