#pragma once
// A forgiving scanner over mark-up text, used where the reader looks for elements in
// the raw file text (tag, format and comment definitions) rather than in the parsed
// tree. Element and attribute names compare without regard to ASCII case and may carry
// any namespace prefix. Comments, CDATA sections and processing instructions are
// stepped over: mark-up written inside them is text, not elements.
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Finds elements one after another in one text. The scanner remembers where it found
// (or did not find) each closing tag and the end of the last start tag, so a text full
// of start tags that are never closed costs one pass, not one pass per start tag.
class ElementScanner {
 public:
  // `cancel`, when set, stops the scan with ParseCancelled.
  explicit ElementScanner(std::string_view text, const std::atomic<bool>* cancel = nullptr);

  // The next start tag at or after `from` whose local name is one of `names`. With
  // `need_closing`, only elements followed by a matching closing tag count (the content
  // reaches the first such tag); otherwise `content` is empty when there is none.
  std::optional<Element> next(std::size_t from, std::initializer_list<std::string_view> names, bool need_closing);

  // Mark-up positions looked at so far: grows with the text, whatever it holds.
  std::size_t steps() const { return steps_; }

 private:
  struct ClosingSearch {
    std::string name;        // lower-case local name
    std::size_t from = 0;    // searched from here...
    std::size_t start = 0;   // ...and found the closing tag's '<' here
    std::size_t end = 0;     // and its end here (npos: none after `from`)
  };

  std::size_t skip_unparsed(std::size_t lt) const;
  std::size_t closing_tag(std::size_t from, std::string_view name, std::size_t* tag_start);
  std::size_t search_closing(std::size_t from, std::string_view name, std::size_t* tag_start);
  std::size_t start_tag_end(std::size_t from);
  void count_step();

  std::string_view text_;
  const std::atomic<bool>* cancel_;
  std::vector<ClosingSearch> closings_;
  std::size_t gt_from_ = 1;  // the first '>' at or after gt_from_ is at gt_at_
  std::size_t gt_at_ = 0;
  std::size_t steps_ = 0;
};

// One search with a scanner of its own, for a single lookup in a small text.
std::optional<Element> next_element(std::string_view text, std::size_t from,
                                    std::initializer_list<std::string_view> names, bool need_closing);

// The value of attribute `name` (prefix allowed) in an attribute list, quotes removed.
std::optional<std::string_view> attribute(std::string_view attributes, std::string_view name);

// The first attribute, in order, whose local name is one of `names`.
std::optional<std::string_view> first_attribute(std::string_view attributes,
                                                std::initializer_list<std::string_view> names);

}  // namespace sorvantide::document::markup
