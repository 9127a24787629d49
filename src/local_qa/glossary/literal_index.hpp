#pragma once
// Many literals searched at once (Aho-Corasick): which of them occur in a text, in one
// pass over the text whatever their number. The glossary passes use it to try only the
// terms whose required text occurs in a segment.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvantide::local_qa::glossary {

class LiteralIndex {
 public:
  // Adds a literal that stands for `id` (several literals may share one id).
  void add(std::u16string_view literal, std::uint32_t id);
  // Builds the failure links; call once after the last add().
  void build();
  bool empty() const { return nodes_.size() <= 1; }

  // Appends the ids of every literal that occurs in `text` (duplicates possible).
  void collect(std::u16string_view text, std::vector<std::uint32_t>& ids) const;

 private:
  struct Node {
    std::uint32_t fail = 0;
    std::uint32_t output_link = 0;  // nearest node down the failure chain with ids (0: none)
    std::vector<std::uint32_t> ids;
  };
  std::uint32_t step(std::uint32_t state, char16_t unit) const;
  std::uint32_t child(std::uint32_t state, char16_t unit) const;

  std::vector<Node> nodes_{Node{}};
  std::unordered_map<std::uint64_t, std::uint32_t> edges_;  // (state << 16 | unit) -> state
  std::vector<std::uint32_t> root_;                          // the root's edges, by unit
};

}  // namespace sorvantide::local_qa::glossary
