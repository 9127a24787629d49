#pragma once
// What the parser's tree of a text will cost, found by a quick pass over the mark-up
// before the parser builds it: a hostile file (millions of empty elements, thousands of
// attributes, nesting thousands deep) is refused with a clear message instead of
// filling the machine's memory first.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sorvantide::document {

struct TreeCost {
  std::uint64_t nodes = 0;       // elements, text runs and CDATA sections
  std::uint64_t attributes = 0;
  bool too_deep = false;         // an element nested deeper than the limit
  std::uint64_t bytes() const;   // the tree's memory, as the parser lays it out
};

// Counts the tree of `text` up to the point where it is known to exceed `byte_limit`
// or the nesting limit (the root element is level 1); the counts stop there.
TreeCost measure_tree(std::string_view text, int depth_limit, std::uint64_t byte_limit);

// The memory a tree of a text of `size` bytes may take: three times the text, and at
// least a few tens of megabytes so small files of any shape still open.
std::uint64_t tree_budget(std::size_t size);

// Throws ParseError when the tree of `text` would be nested deeper than `depth_limit`
// ("Maximum nested tags exceeded") or take more than `budget` bytes.
void check_tree_cost(std::string_view text, int depth_limit, std::uint64_t budget);

}  // namespace sorvantide::document
