/*
 * Finds in one pass which of many literals occur in a text, using an Aho-Corasick automaton over
 * UTF-16 units. add grows a trie, build derives the links between its nodes, and collect follows
 * them. All add calls must precede build, and build must precede collect. State 0 is the root and
 * also means "no link".
 */
#include "local_qa/glossary/literal_index.hpp"

#include <deque>

namespace sorvantide::local_qa::glossary {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// The unit takes the low 16 bits and the state the bits above; build splits the key the same way.
std::uint64_t edge_key(std::uint32_t state, char16_t unit) {
  return (static_cast<std::uint64_t>(state) << 16) | unit;
}

}  // namespace

std::uint32_t LiteralIndex::child(std::uint32_t state, char16_t unit) const {
  // The root table is filled by build, so until then the root reports no children.
  if (state == 0) return root_.empty() ? kNone : root_[unit];
  const auto found = edges_.find(edge_key(state, unit));
  return found == edges_.end() ? kNone : found->second;
}

void LiteralIndex::add(std::u16string_view literal, std::uint32_t id) {
  if (literal.empty()) return;
  std::uint32_t state = 0;
  for (const char16_t unit : literal) {
    const auto [it, inserted] = edges_.try_emplace(edge_key(state, unit), static_cast<std::uint32_t>(nodes_.size()));
    if (inserted) nodes_.emplace_back();
    state = it->second;
  }
  nodes_[state].ids.push_back(id);
}

void LiteralIndex::build() {
  // Children of each node, to walk the trie breadth first.
  std::vector<std::vector<std::pair<char16_t, std::uint32_t>>> children(nodes_.size());
  for (const auto& [key, target] : edges_) {
    children[key >> 16].emplace_back(static_cast<char16_t>(key & 0xFFFF), target);
  }
  root_.assign(0x10000, kNone);
  for (const auto& [unit, target] : children[0]) root_[unit] = target;
  std::deque<std::uint32_t> queue;
  for (const auto& [unit, target] : children[0]) {
    nodes_[target].fail = 0;
    queue.push_back(target);
  }
  // Breadth-first order ensures that a node's shorter fail state already has its final links.
  while (!queue.empty()) {
    const std::uint32_t state = queue.front();
    queue.pop_front();
    for (const auto& [unit, target] : children[state]) {
      std::uint32_t fail = nodes_[state].fail;
      while (fail != 0 && child(fail, unit) == kNone) fail = nodes_[fail].fail;
      const std::uint32_t next = child(fail, unit);
      nodes_[target].fail = (next != kNone && next != target) ? next : 0;
      const std::uint32_t via = nodes_[target].fail;
      // The link skips nodes without ids. With "pump" and "ump" added, reaching "pump" also
      // reports "ump".
      nodes_[target].output_link = nodes_[via].ids.empty() ? nodes_[via].output_link : via;
      queue.push_back(target);
    }
  }
}

std::uint32_t LiteralIndex::step(std::uint32_t state, char16_t unit) const {
  for (;;) {
    const std::uint32_t next = child(state, unit);
    if (next != kNone) return next;
    if (state == 0) return 0;
    state = nodes_[state].fail;
  }
}

void LiteralIndex::collect(std::u16string_view text, std::vector<std::uint32_t>& ids) const {
  if (empty()) return;
  std::uint32_t state = 0;
  for (const char16_t unit : text) {
    state = step(state, unit);
    for (std::uint32_t out = nodes_[state].ids.empty() ? nodes_[state].output_link : state; out != 0;
         out = nodes_[out].output_link) {
      // Ids are appended for each hit, so the caller must remove duplicates.
      ids.insert(ids.end(), nodes_[out].ids.begin(), nodes_[out].ids.end());
    }
  }
}

}  // namespace sorvantide::local_qa::glossary
