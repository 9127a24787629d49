/*
 * Finds web and e-mail addresses in a text and gives each a key for comparison. Cheap character
 * tests decide whether either pattern runs at all. Web matches are trimmed, parsed and listed
 * first, because their spans decide which e-mail matches are dropped as parts of a web address; a
 * final sort puts both kinds in text order.
 */
#include "local_qa/symbols/addresses.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <variant>

#include "util/url.hpp"
#include "local_qa/literal_prefilter.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::symbols {
namespace {

// One host label: letters and digits with inner hyphens. Possessive, so a long run that is
// no address costs one pass.
constexpr std::u16string_view kLabel = u"[a-z0-9]++(?:-++[a-z0-9]++)*+";

const Regex& web_address_pattern() {
  static const Regex pattern(std::u16string(u"(?<![\\w@.\\-])(?:(?:https?|ftp)://|www\\.|(?:") + std::u16string(kLabel) +
                                 u"\\.)+(?:com|org|net|edu|gov|io|ai|dev|app|de|cn|uk|fr|es|jp|kr)(?![\\w\\-]))"
                                 u"[^\\s<>\"„“”«»「」，。；：！？]*+",
                             Regex::icase);
  return pattern;
}

const Regex& email_pattern() {
  // The possessive local part gives nothing back, which loses no match because "@" is not among
  // its characters.
  static const Regex pattern(std::u16string(u"(?<![\\w.+\\-])[\\p{L}\\p{N}.!#$%&'*+/=?^_`{|}~\\-]++@(?:") +
                                 std::u16string(kLabel) + u"\\.)+[a-z]{2,}+(?![\\w\\-])",
                             Regex::icase);
  return pattern;
}

bool is_trailing_punctuation(char16_t c) {
  return std::u16string_view(u".,;:!?。，；：！？").find(c) != std::u16string_view::npos;
}

// Zero means the character is not a closing bracket, which ends the trimming.
char16_t opening_partner(char16_t closing) {
  switch (closing) {
    case u')': return u'(';
    case u']': return u'[';
    case u'）': return u'（';
    default: return 0;
  }
}

// Cuts sentence punctuation off the end, then closing brackets that have no opening partner
// inside the address ("(see https://a.com/x)" keeps no ")", "https://a.com/f(x)" keeps it).
std::u16string_view trim_address(std::u16string_view text) {
  while (!text.empty() && is_trailing_punctuation(text.back())) text.remove_suffix(1);
  while (!text.empty()) {
    const char16_t partner = opening_partner(text.back());
    if (partner == 0) break;
    const auto closing = std::count(text.begin(), text.end(), text.back());
    const auto opening = std::count(text.begin(), text.end(), partner);
    if (closing <= opening) break;
    text.remove_suffix(1);
  }
  return text;
}

bool has_scheme(std::u16string_view text) {
  static const Regex scheme(u"^(?:https?|ftp)://", Regex::icase);
  return scheme.match_at(text, 0).has_value();
}

std::string lower_text(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = lower_unit(c);
  return to_utf8(out);
}

// A web address needs "://", "www." or a full stop before the letters of a top-level
// domain; most texts have none of them and skip the search.
bool may_hold_web_address(std::u16string_view text) {
  if (text.find(u"://") != std::u16string_view::npos) return true;
  for (std::size_t at = text.find(u'.'); at != std::u16string_view::npos; at = text.find(u'.', at + 1)) {
    if (at + 1 < text.size() && (numbers::is_ascii_letter(text[at + 1]) || text[at + 1] >= 0x80)) return true;
    if (at >= 3 && caseless_at(text, at - 3, u"www")) return true;
  }
  return false;
}

}  // namespace

std::vector<AddressToken> find_addresses(std::u16string_view text) {
  std::vector<AddressToken> found;
  std::vector<std::pair<std::size_t, std::size_t>> web_spans;
  const bool web = may_hold_web_address(text);
  const bool email = text.find(u'@') != std::u16string_view::npos;
  if (!web && !email) return found;
  for (const RegexMatch& match : web ? web_address_pattern().find_all(text) : std::vector<RegexMatch>{}) {
    const std::u16string_view written = trim_address(text.substr(match.begin, match.end - match.begin));
    if (written.empty()) continue;
    const std::string address = to_utf8(written);
    const auto parsed = util::parse_absolute_url(has_scheme(written) ? address : "https://" + address);
    const auto* url = std::get_if<util::ParsedUrl>(&parsed);
    if (url == nullptr || url->host.empty()) continue;
    found.push_back({std::u16string(written), match.begin, "url:" + url->serialized});
    // Trimming only cuts the end, so match.begin still holds; the span stops where the trimmed
    // address does.
    web_spans.emplace_back(match.begin, match.begin + written.size());
  }
  std::size_t next_web = 0;  // both lists run left to right
  for (const RegexMatch& match : email ? email_pattern().find_all(text) : std::vector<RegexMatch>{}) {
    while (next_web < web_spans.size() && web_spans[next_web].second <= match.begin) ++next_web;
    if (next_web < web_spans.size() && match.begin >= web_spans[next_web].first) continue;
    const std::u16string_view written = text.substr(match.begin, match.end - match.begin);
    found.push_back({std::u16string(written), match.begin, "email:" + lower_text(written)});
  }
  // The e-mail addresses were appended after the web ones, so text order has to be restored.
  std::stable_sort(found.begin(), found.end(),
                   [](const AddressToken& a, const AddressToken& b) { return a.index < b.index; });
  return found;
}

}  // namespace sorvantide::local_qa::symbols
