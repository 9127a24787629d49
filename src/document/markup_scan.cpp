#include "document/markup_scan.hpp"

#include <cstring>

#include "document/text_codec.hpp"

namespace sorvantide::document::markup {
namespace {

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

// Position just past the closing tag "</prefix:name>" that first follows `from`, and the
// position of its '<'; npos when there is none.
std::size_t find_closing(std::string_view text, std::size_t from, std::string_view name, std::size_t* tag_start) {
  std::size_t pos = from;
  for (;;) {
    pos = text.find("</", pos);
    if (pos == std::string_view::npos) return pos;
    std::size_t p = pos + 2;
    const std::size_t name_start = p;
    while (p < text.size() && is_name_char(text[p])) ++p;
    if (text::iequals(local_name(text.substr(name_start, p - name_start)), name)) {
      while (p < text.size() && is_blank(text[p])) ++p;
      if (p < text.size() && text[p] == '>') {
        *tag_start = pos;
        return p + 1;
      }
    }
    pos += 2;
  }
}

}  // namespace

std::string_view local_name(std::string_view qualified) {
  const auto colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::optional<Element> next_element(std::string_view text, std::size_t from,
                                    std::initializer_list<std::string_view> names, bool need_closing) {
  std::size_t pos = from;
  while (pos < text.size()) {
    const void* hit = std::memchr(text.data() + pos, '<', text.size() - pos);
    if (!hit) return std::nullopt;
    const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    std::size_t p = lt + 1;
    while (p < text.size() && is_name_char(text[p])) ++p;
    const std::string_view name = local_name(text.substr(lt + 1, p - lt - 1));
    // The name must end at a blank, '/' or '>' (a word boundary in the tag).
    if (name.empty() || !matches_any(name, names) || p >= text.size() || !(is_blank(text[p]) || text[p] == '/' || text[p] == '>')) {
      pos = lt + 1;
      continue;
    }
    const std::size_t gt = text.find('>', p);
    if (gt == std::string_view::npos) return std::nullopt;
    Element element;
    element.start = lt;
    element.local_name = name;
    element.attributes = text.substr(p, gt - p);
    const bool self_closing = !element.attributes.empty() && element.attributes.back() == '/';
    std::size_t closing_start = 0;
    const std::size_t closing_end =
        self_closing ? std::string_view::npos : find_closing(text, gt + 1, name, &closing_start);
    if (closing_end != std::string_view::npos) {
      element.content = text.substr(gt + 1, closing_start - gt - 1);
      element.end = closing_end;
      element.has_closing_tag = true;
    } else if (need_closing) {
      pos = lt + 1;
      continue;
    } else {
      element.end = gt + 1;
    }
    return element;
  }
  return std::nullopt;
}

std::optional<std::string_view> attribute(std::string_view attributes, std::string_view name) {
  return first_attribute(attributes, {name});
}

std::optional<std::string_view> first_attribute(std::string_view attributes,
                                                std::initializer_list<std::string_view> names) {
  std::size_t p = 0;
  while (p < attributes.size()) {
    while (p < attributes.size() && !is_name_char(attributes[p])) ++p;
    const std::size_t name_start = p;
    while (p < attributes.size() && is_name_char(attributes[p])) ++p;
    const std::string_view name = attributes.substr(name_start, p - name_start);
    while (p < attributes.size() && is_blank(attributes[p])) ++p;
    if (p >= attributes.size() || attributes[p] != '=') continue;
    ++p;
    while (p < attributes.size() && is_blank(attributes[p])) ++p;
    if (p >= attributes.size()) break;
    const char quote = attributes[p];
    std::string_view value;
    if (quote == '"' || quote == '\'') {
      const std::size_t close = attributes.find(quote, p + 1);
      if (close == std::string_view::npos) break;
      value = attributes.substr(p + 1, close - p - 1);
      p = close + 1;
    } else {
      const std::size_t value_start = p;
      while (p < attributes.size() && !is_blank(attributes[p])) ++p;
      value = attributes.substr(value_start, p - value_start);
    }
    if (matches_any(local_name(name), names)) return value;
  }
  return std::nullopt;
}

}  // namespace sorvantide::document::markup
