#include "document/layout_scan.hpp"

#include <string.h>  // memmem

#include <cstring>
#include <tuple>
#include <utility>

namespace sorvantide::document {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters that may continue a name for the parser: anything but blanks, mark-up
// delimiters, quotes and the end of text.
bool is_name_char(char c) {
  return !(is_blank(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'' || c == '?' ||
           c == '!' || c == '\0');
}

std::string_view local_name(std::string_view qualified) {
  const std::size_t colon = qualified.rfind(':');
  return colon == npos ? qualified : qualified.substr(colon + 1);
}

std::size_t end_of(std::string_view text, std::string_view terminator, std::size_t from) {
  const std::size_t at = text.find(terminator, from);
  return at == npos ? npos : at + terminator.size();
}

// Past the '>' of a start tag whose name ends at `from`; quoted values may hold '>'.
std::size_t end_of_start_tag(std::string_view text, std::size_t from) {
  for (std::size_t p = from; p < text.size(); ++p) {
    const char c = text[p];
    if (c == '"' || c == '\'') {
      p = text.find(c, p + 1);
      if (p == npos) return npos;
    } else if (c == '>') {
      return p + 1;
    } else if (c == '<') {
      return npos;
    }
  }
  return npos;
}

// Past the '>' of a document type declaration starting at `from` ("<!DOCTYPE"): nested
// declarations, quoted literals, comments and processing instructions inside it are
// stepped over as the parser does.
std::size_t end_of_doctype(std::string_view text, std::size_t from) {
  int depth = 0;
  for (std::size_t p = from + 2; p < text.size();) {
    if (text.compare(p, 4, "<!--") == 0) {
      p = end_of(text, "-->", p + 4);
    } else if (text.compare(p, 2, "<?") == 0) {
      p = end_of(text, "?>", p + 2);
    } else if (text.compare(p, 2, "<!") == 0) {
      ++depth;
      p += 2;
    } else if (text[p] == '"' || text[p] == '\'') {
      p = text.find(text[p], p + 1);
      if (p != npos) ++p;
    } else if (text[p] == '>') {
      if (depth == 0) return p + 1;
      --depth;
      ++p;
    } else {
      ++p;
    }
    if (p == npos) return npos;
  }
  return npos;
}

// The first "</" + name, followed by blanks and '>', at or after `from`: where it starts
// and where its '>' ends (npos, npos when there is none).
std::pair<std::size_t, std::size_t> find_closing_tag(std::string_view text, std::size_t from, std::string_view closing) {
  std::size_t p = from;
  for (;;) {
    const void* hit = memmem(text.data() + p, text.size() - p, closing.data(), closing.size());
    if (!hit) return {npos, npos};
    const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    p = start + closing.size();
    while (p < text.size() && is_blank(text[p])) ++p;
    if (p < text.size() && text[p] == '>') return {start, p + 1};
    if (p < text.size() && is_name_char(text[p])) continue;  // a longer name
    return {npos, npos};
  }
}

// The first "<!" or "<?" in [from, until), or npos.
std::size_t first_declaration(std::string_view text, std::size_t from, std::size_t until) {
  for (std::size_t p = from; p + 1 < until;) {
    const void* hit = std::memchr(text.data() + p, '<', until - 1 - p);
    if (!hit) return npos;
    p = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (text[p + 1] == '!' || text[p + 1] == '?') return p;
    ++p;
  }
  return npos;
}

// Past the closing tag of a unit whose start tag ends at `from`. Comments, CDATA sections
// and processing instructions inside the unit are stepped over (they may hold the closing
// text); they are rare, so the unit is searched for its closing tag first and walked only
// when one of them starts before it. A unit holding another unit is cut short here; the
// parser then refuses the piece and the document is parsed whole instead.
std::size_t end_of_unit(std::string_view text, std::size_t from, std::string_view name) {
  std::string closing = "</";
  closing.append(name);
  std::size_t p = from;
  auto [closing_at, end] = find_closing_tag(text, p, closing);
  for (;;) {
    if (end == npos) return npos;
    const std::size_t at = first_declaration(text, p, closing_at);
    if (at == npos) return end;
    if (text.compare(at, 4, "<!--") == 0) {
      p = end_of(text, "-->", at + 4);
    } else if (text.compare(at, 9, "<![CDATA[") == 0) {
      p = end_of(text, "]]>", at + 9);
    } else if (text.compare(at, 2, "<?") == 0) {
      p = end_of(text, "?>", at + 2);
    } else {
      return end;  // some other declaration: the parser has the last word on it
    }
    if (p == npos) return npos;
    // The closing tag found stands inside what was stepped over: look again past it.
    if (p > closing_at) std::tie(closing_at, end) = find_closing_tag(text, p, closing);
  }
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<DocumentLayout> run() {
    layout_.units.reserve(text_.size() / 1024);
    std::size_t pos = 0;
    while (pos < text_.size()) {
      const void* hit = std::memchr(text_.data() + pos, '<', text_.size() - pos);
      if (!hit) break;
      const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
      pos = step(lt);
      if (pos == npos) return std::nullopt;
    }
    copy_outline_through(text_.size());
    return std::move(layout_);
  }

 private:
  // Handles the mark-up starting at `lt`; returns where scanning goes on (npos: give up).
  std::size_t step(std::size_t lt) {
    const std::string_view rest = text_.substr(lt);
    if (rest.compare(0, 4, "<!--") == 0) return end_of(text_, "-->", lt + 4);
    if (rest.compare(0, 9, "<![CDATA[") == 0) return end_of(text_, "]]>", lt + 9);
    if (rest.compare(0, 9, "<!DOCTYPE") == 0) return end_of_doctype(text_, lt);
    if (rest.compare(0, 2, "<?") == 0) return end_of(text_, "?>", lt + 2);
    if (rest.compare(0, 2, "</") == 0) {
      if (--depth_ < 0) return npos;
      return end_of(text_, ">", lt + 2);
    }
    std::size_t name_end = lt + 1;
    while (name_end < text_.size() && is_name_char(text_[name_end])) ++name_end;
    if (name_end == lt + 1) return npos;
    const std::string_view name = text_.substr(lt + 1, name_end - lt - 1);
    const std::size_t tag_end = end_of_start_tag(text_, name_end);
    if (tag_end == npos) return npos;
    const bool empty_element = text_[tag_end - 2] == '/';
    const std::string_view local = local_name(name);
    if (local == "trans-unit") return add_unit(lt, tag_end, empty_element, name);
    if (local == "file") ++file_index_;
    if (!empty_element) ++depth_;
    return tag_end;
  }

  std::size_t add_unit(std::size_t lt, std::size_t tag_end, bool empty_element, std::string_view name) {
    const std::size_t end = empty_element ? tag_end : end_of_unit(text_, tag_end, name);
    if (end == npos) return npos;
    copy_outline_through(lt);
    layout_.units.push_back(
        {lt, end, file_index_, static_cast<int>(layout_.units.size()) + 1, depth_ + 1, layout_.outline.size()});
    layout_.outline.append("<").append(name).append("/>");
    copied_ = end;
    return end;
  }

  void copy_outline_through(std::size_t until) {
    layout_.outline.append(text_.substr(copied_, until - copied_));
    copied_ = until;
  }

  std::string_view text_;
  DocumentLayout layout_;
  std::size_t copied_ = 0;
  int depth_ = 0;
  int file_index_ = 0;
};

}  // namespace

std::optional<DocumentLayout> scan_layout(std::string_view text) { return Scanner(text).run(); }

}  // namespace sorvantide::document
