#pragma once
// A forgiving scanner over mark-up text, used where the reader looks for elements in
// the raw file text (tag, format and comment definitions) rather than in the parsed
// tree. Element and attribute names compare without regard to ASCII case and may carry
// any namespace prefix.
#include <initializer_list>
#include <optional>
#include <string_view>

namespace sorvantide::document::markup {

struct Element {
  std::size_t start = 0;        // position of '<'
  std::size_t end = 0;          // just past the closing tag (or the start tag when empty)
  std::string_view local_name;  // as written, without prefix
  std::string_view attributes;  // the text between the name and '>'
  std::string_view content;     // between the start tag and the closing tag
  bool has_closing_tag = false;
};

// The local name of a qualified name (the part after the last ':').
std::string_view local_name(std::string_view qualified);

// The next start tag at or after `from` whose local name is one of `names`. With
// `need_closing`, only elements followed by a matching closing tag count (the content
// reaches the first such tag); otherwise `content` is empty when there is none.
std::optional<Element> next_element(std::string_view text, std::size_t from,
                                    std::initializer_list<std::string_view> names, bool need_closing);

// The value of attribute `name` (prefix allowed) in an attribute list, quotes removed.
std::optional<std::string_view> attribute(std::string_view attributes, std::string_view name);

// The first attribute, in order, whose local name is one of `names`.
std::optional<std::string_view> first_attribute(std::string_view attributes,
                                                std::initializer_list<std::string_view> names);

}  // namespace sorvantide::document::markup
