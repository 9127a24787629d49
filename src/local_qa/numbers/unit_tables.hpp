#pragma once
// The unit vocabulary: every spelling of a unit the measurement finders recognise, the
// map from a spelling to its canonical unit, and a longest-spelling matcher over it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sorvantide::local_qa::numbers {

struct UnitSpelling {
  std::u16string_view spelling;
  std::u16string_view unit;
};

const std::vector<std::u16string_view>& unit_symbols();
const std::vector<UnitSpelling>& chinese_unit_overrides();

class UnitVocabulary {
 public:
  static const UnitVocabulary& instance();

  // Canonical unit of a spelling whose inner blanks are folded to one space; empty when
  // the spelling has no entry.
  std::u16string_view canonical(std::u16string_view spelling) const;
  bool is_spelling(std::u16string_view spelling) const;
  // End offsets of every spelling that starts at `at`, longest first. A blank inside a
  // spelling matches one or more blanks of the text.
  std::vector<std::size_t> spellings_at(std::u16string_view text, std::size_t at) const;
  // Chinese unit names (spellings made of Han characters only).
  const std::vector<std::u16string>& chinese_names() const { return chinese_names_; }
  // Area and volume words with the power they stand for ("mm^2").
  const std::vector<std::pair<std::u16string, std::u16string>>& area_volume_words() const {
    return area_volume_;
  }

 private:
  UnitVocabulary();
  // The spellings (blanks folded) as a trie laid out flat: a node's children are one run
  // of edges sorted by character. Built once from the sorted spellings, without a table
  // per node, so the first measurement search of a run does not wait long for it.
  struct Node {
    std::uint32_t first_edge = 0;
    std::uint32_t edge_count = 0;
    bool terminal = false;
  };
  struct Edge {
    char16_t character;
    std::uint32_t node;
  };
  static constexpr std::uint32_t kNoNode = 0;  // the root is nobody's child
  std::uint32_t add_nodes(const std::vector<std::u16string>& sorted, std::size_t begin, std::size_t end,
                          std::size_t depth);
  std::uint32_t child(std::uint32_t node, char16_t character) const;
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
  std::unordered_map<std::u16string, std::u16string> canonical_;
  std::vector<std::u16string> chinese_names_;
  std::vector<std::pair<std::u16string, std::u16string>> area_volume_;
};

// Length of the unit pattern (a spelling, exponent, further parts) at `at`, or 0.
std::size_t match_unit(std::u16string_view text, std::size_t at);
// The canonical form of a unit as written ("毫米" -> "mm", "m per s" -> "m/s").
std::u16string normalize_unit(std::u16string_view unit);

}  // namespace sorvantide::local_qa::numbers
