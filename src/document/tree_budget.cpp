/*
 * Estimates from a flat scan of the text how much memory an XML tree of it would take, without
 * building one. The scan hops from one '<' to the next, counting nodes and attributes and
 * following the nesting depth, and it stops early once a limit is passed. The check then turns an
 * exceeded limit into a ParseError.
 */
#include "document/tree_budget.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "document/sdlxliff_reader.hpp"

namespace sorvantide::document {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The parser's node and attribute records on a 64-bit system.
constexpr std::uint64_t kNodeBytes = 64;
constexpr std::uint64_t kAttributeBytes = 40;
constexpr std::uint64_t kBudgetFloor = 32ull * 1024 * 1024;
constexpr std::uint64_t kBudgetPerTextByte = 3;

std::size_t past(std::string_view text, std::size_t from, std::string_view terminator) {
  const std::size_t at = text.find(terminator, from);
  return at == npos ? npos : at + terminator.size();
}

// Past the '>' of a start tag whose name begins at `from`, counting its attributes (one
// '=' outside quotes each); npos when the text ends first.
std::size_t past_start_tag(std::string_view text, std::size_t from, std::uint64_t& attributes, bool& empty) {
  // Quoted values are jumped over whole, so a '>', '=' or '/' inside one neither ends the tag nor
  // counts. `from` must be at least 1, since text[p - 1] is read at the '>'.
  for (std::size_t p = from; p < text.size(); ++p) {
    const char c = text[p];
    if (c == '"' || c == '\'') {
      p = text.find(c, p + 1);
      if (p == npos) return npos;
    } else if (c == '=') {
      ++attributes;
    } else if (c == '>') {
      empty = text[p - 1] == '/';
      return p + 1;
    }
  }
  return npos;
}

}  // namespace

// For `<a b="1">x</a>` there are two nodes, the element and its text, and one attribute: 2 * 64 +
// 40 = 168 bytes.
std::uint64_t TreeCost::bytes() const { return nodes * kNodeBytes + attributes * kAttributeBytes; }

// The floor decides for small texts: 5 MiB gets 32 MiB, while 20 MiB gets 60 MiB.
std::uint64_t tree_budget(std::size_t size) {
  return std::max<std::uint64_t>(kBudgetFloor, kBudgetPerTextByte * static_cast<std::uint64_t>(size));
}

TreeCost measure_tree(std::string_view text, int depth_limit, std::uint64_t byte_limit) {
  TreeCost cost;
  int depth = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Once over the limit the counts are partial; they show that the limit is passed, not by how
    // much in total.
    if (cost.bytes() > byte_limit) return cost;
    const void* hit = std::memchr(text.data() + pos, '<', text.size() - pos);
    if (!hit) {
      ++cost.nodes;  // trailing text
      return cost;
    }
    const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (lt > pos) ++cost.nodes;  // the text run before the mark-up
    const std::string_view rest = text.substr(lt);
    if (rest.starts_with("<!--")) {
      pos = past(text, lt + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      ++cost.nodes;
      pos = past(text, lt + 9, "]]>");
    } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
      pos = past(text, lt + 2, ">");
    } else if (rest.starts_with("</")) {
      --depth;
      pos = past(text, lt + 2, ">");
    } else {
      ++cost.nodes;
      bool empty = false;
      pos = past_start_tag(text, lt + 1, cost.attributes, empty);
      // An empty element is held to the limit too, though it does not raise the depth for what
      // follows.
      if (depth + 1 > depth_limit) {
        cost.too_deep = true;
        return cost;
      }
      if (!empty) ++depth;
    }
    if (pos == npos) return cost;  // the parser will refuse what is left
  }
  return cost;
}

void check_tree_cost(std::string_view text, int depth_limit, std::uint64_t budget) {
  // The budget is also the scan's byte limit, so a scan cut short there always fails the
  // comparison below.
  const TreeCost cost = measure_tree(text, depth_limit, budget);
  if (cost.too_deep) throw ParseError("Maximum nested tags exceeded");
  if (cost.bytes() > budget) {
    constexpr std::uint64_t kMegabyte = 1024 * 1024;
    throw ParseError("The file has too many elements and attributes to read: it would need more than " +
                     std::to_string(budget / kMegabyte) + " MB of memory");
  }
}

}  // namespace sorvantide::document
