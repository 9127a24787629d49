/*
 * Finds elements and attributes in raw mark-up by jumping from one '<' to the next, without
 * building a tree. A caller drives ElementScanner::next with a position; it steps over unparsed
 * sections, matches the start tag's name, then asks start_tag_end for the '>' and closing_tag for
 * the end. Those two remember their last results in the scanner, so repeated calls on one scanner
 * going forward stay cheap. Results are views into the scanned text, which must outlive them. The
 * free attribute functions then take apart the attribute text of a found element.
 */
#include "document/markup_scan.hpp"

#include <cstring>

#include "document/sdlxliff_reader.hpp"
#include "document/text_codec.hpp"

namespace sorvantide::document::markup {
namespace {

// Bytes from 0x80 up count as name characters, so multi-byte UTF-8 names stay whole; the cast
// matters where char is signed.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == ':' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool matches_any(std::string_view name, std::initializer_list<std::string_view> names) {
  for (auto candidate : names) {
    if (text::iequals(name, candidate)) return true;
  }
  return false;
}

constexpr std::size_t npos = std::string_view::npos;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = text::ascii_lower(c);
  return out;
}

// How often a long scan looks at the cancel flag, in mark-up positions.
constexpr std::size_t kCancelCheckSteps = 4096;

}  // namespace

std::string_view local_name(std::string_view qualified) {
  const auto colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

ElementScanner::ElementScanner(std::string_view text, const std::atomic<bool>* cancel)
    : text_(text), cancel_(cancel) {}

// Counts the '<' positions met by both next and search_closing, so a long closing-tag search can
// be cancelled too.
void ElementScanner::count_step() {
  if (++steps_ % kCancelCheckSteps == 0 && cancel_ && cancel_->load(std::memory_order_relaxed)) {
    throw ParseCancelled();
  }
}

// For a comment, CDATA section or processing instruction at `lt`, the position past its
// end (npos when it runs to the end of the text); `lt` itself for anything else.
std::size_t ElementScanner::skip_unparsed(std::size_t lt) const {
  const std::string_view rest = text_.substr(lt);
  auto past = [&](std::size_t from, std::string_view terminator) {
    const std::size_t at = text_.find(terminator, from);
    // Adding to npos would wrap round to a small position and send the scan back to the start of
    // the text.
    return at == npos ? npos : at + terminator.size();
  };
  // The search starts past the opener, so the dashes of "<!-->" cannot also serve as its
  // terminator.
  if (rest.starts_with("<!--")) return past(lt + 4, "-->");
  if (rest.starts_with("<![CDATA[")) return past(lt + 9, "]]>");
  if (rest.starts_with("<?")) return past(lt + 2, "?>");
  return lt;
}

// Position just past the closing tag "</prefix:name>" that first follows `from`, and the
// position of its '<'; npos when there is none.
std::size_t ElementScanner::closing_tag(std::size_t from, std::string_view name, std::size_t* tag_start) {
  const std::string key = lower(name);
  ClosingSearch* memo = nullptr;
  for (ClosingSearch& c : closings_) {
    if (c.name == key) memo = &c;
  }
  // The first closing tag after any point between the last search's start and the tag it
  // found is that same tag; past the end of the text there is none.
  if (memo && from >= memo->from && (memo->end == npos || from <= memo->start)) {
    *tag_start = memo->start;
    // For example, a search from 10 that found '<' at 50 also answers 30, while 51 needs a new
    // search.
    return memo->end;
  }
  // The pointer into the vector stays valid because nothing is added again before the return.
  if (!memo) memo = &closings_.emplace_back(ClosingSearch{key});
  memo->from = from;
  // When nothing is found, start keeps its old value, so end must be checked against npos before
  // start is used.
  memo->end = search_closing(from, name, &memo->start);
  *tag_start = memo->start;
  return memo->end;
}

// Nesting is not counted: in "<g><g></g></g>" the outer element also ends at the first "</g>".
// Prefixes need not agree with the start tag's.
std::size_t ElementScanner::search_closing(std::size_t from, std::string_view name, std::size_t* tag_start) {
  std::size_t pos = from;
  while (pos < text_.size()) {
    const void* hit = std::memchr(text_.data() + pos, '<', text_.size() - pos);
    if (!hit) return npos;
    const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
    count_step();
    if (const std::size_t skipped = skip_unparsed(lt); skipped != lt) {
      if (skipped == npos) return npos;
      pos = skipped;
      continue;
    }
    pos = lt + 1;
    if (lt + 1 >= text_.size() || text_[lt + 1] != '/') continue;
    std::size_t p = lt + 2;
    const std::size_t name_start = p;
    while (p < text_.size() && is_name_char(text_[p])) ++p;
    if (!text::iequals(local_name(text_.substr(name_start, p - name_start)), name)) continue;
    while (p < text_.size() && is_blank(text_[p])) ++p;
    if (p < text_.size() && text_[p] == '>') {
      *tag_start = lt;
      return p + 1;
    }
  }
  return npos;
}

// The first '>' at or after `from`.
std::size_t ElementScanner::start_tag_end(std::size_t from) {
  // The initial values 1 and 0 make the first call search whatever `from` is. After a search from
  // 5 that found 20, positions 5 to 20 are answered from memory and 21 searches again.
  if (from < gt_from_ || (gt_at_ != npos && from > gt_at_)) {
    gt_from_ = from;
    gt_at_ = text_.find('>', from);
  }
  return gt_at_;
}

// Passing the previous element's end steps over anything nested in it; passing its start + 1
// visits nested elements as well.
std::optional<Element> ElementScanner::next(std::size_t from, std::initializer_list<std::string_view> names,
                                            bool need_closing) {
  std::size_t pos = from;
  while (pos < text_.size()) {
    const void* hit = std::memchr(text_.data() + pos, '<', text_.size() - pos);
    if (!hit) return std::nullopt;
    const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
    count_step();
    if (const std::size_t skipped = skip_unparsed(lt); skipped != lt) {
      if (skipped == npos) return std::nullopt;
      pos = skipped;
      continue;
    }
    std::size_t p = lt + 1;
    while (p < text_.size() && is_name_char(text_[p])) ++p;
    // Empty for closing tags and declarations, since '/' and '!' are not name characters; the test
    // below then rejects them.
    const std::string_view name = local_name(text_.substr(lt + 1, p - lt - 1));
    // The name must end at a blank, '/' or '>' (a word boundary in the tag).
    if (name.empty() || !matches_any(name, names) || p >= text_.size() ||
        !(is_blank(text_[p]) || text_[p] == '/' || text_[p] == '>')) {
      pos = lt + 1;
      continue;
    }
    const std::size_t gt = start_tag_end(p);
    // With no '>' left, no later start tag can be complete either.
    if (gt == npos) return std::nullopt;
    Element element;
    element.start = lt;
    element.local_name = name;
    // Keeps the leading blank and, in a self-closing tag, the final '/' that the next line looks
    // for.
    element.attributes = text_.substr(p, gt - p);
    const bool self_closing = !element.attributes.empty() && element.attributes.back() == '/';
    std::size_t closing_start = 0;
    const std::size_t closing_end = self_closing ? npos : closing_tag(gt + 1, name, &closing_start);
    if (closing_end != npos) {
      element.content = text_.substr(gt + 1, closing_start - gt - 1);
      element.end = closing_end;
      element.has_closing_tag = true;
    } else if (need_closing) {
      pos = lt + 1;
      continue;
    } else {
      // Reached by self-closing and unclosed tags alike: content stays empty and has_closing_tag
      // false.
      element.end = gt + 1;
    }
    return element;
  }
  return std::nullopt;
}

// The returned views refer to `text`, not to the temporary scanner, so they remain usable after it
// is gone.
std::optional<Element> next_element(std::string_view text, std::size_t from,
                                    std::initializer_list<std::string_view> names, bool need_closing) {
  return ElementScanner(text).next(from, names, need_closing);
}

std::optional<std::string_view> attribute(std::string_view attributes, std::string_view name) {
  return first_attribute(attributes, {name});
}

// Order in the text decides, not order in `names`: a="1" b="2" searched for {b, a} gives 1. Values
// come back raw, and an empty one is an empty view, not nullopt.
std::optional<std::string_view> first_attribute(std::string_view attributes,
                                                std::initializer_list<std::string_view> names) {
  std::size_t p = 0;
  while (p < attributes.size()) {
    while (p < attributes.size() && !is_name_char(attributes[p])) ++p;
    const std::size_t name_start = p;
    while (p < attributes.size() && is_name_char(attributes[p])) ++p;
    const std::string_view name = attributes.substr(name_start, p - name_start);
    while (p < attributes.size() && is_blank(attributes[p])) ++p;
    // A name without '=' is passed over; p already stands at the next token.
    if (p >= attributes.size() || attributes[p] != '=') continue;
    ++p;
    while (p < attributes.size() && is_blank(attributes[p])) ++p;
    if (p >= attributes.size()) break;
    const char quote = attributes[p];
    std::string_view value;
    if (quote == '"' || quote == '\'') {
      const std::size_t close = attributes.find(quote, p + 1);
      // An unclosed quote ends the search, even for a wanted name.
      if (close == std::string_view::npos) break;
      value = attributes.substr(p + 1, close - p - 1);
      p = close + 1;
    } else {
      const std::size_t value_start = p;
      while (p < attributes.size() && !is_blank(attributes[p])) ++p;
      value = attributes.substr(value_start, p - value_start);
    }
    // Tested only after the value is consumed, so the id in title="id=3" is not taken for an
    // attribute.
    if (matches_any(local_name(name), names)) return value;
  }
  return std::nullopt;
}

}  // namespace sorvantide::document::markup
