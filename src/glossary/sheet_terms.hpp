#pragma once
// Turning the rows of a glossary sheet into terms: header detection through the alias
// table, positional columns otherwise, and one `TermEntry` per row with a source.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glossary/sheet.hpp"
#include "glossary/term_entry.hpp"

namespace sorvantide::glossary {

enum class GlossaryColumn {
  source,
  target,
  note,
  source_variants,
  target_variants,
  german_target_pattern,
  german_source_pattern,
  forbidden_targets,
  case_sensitive,
  occurrence_policy,
  check_target_without_source,
};
inline constexpr std::size_t kGlossaryColumnCount = 11;

struct HeaderAliases {
  GlossaryColumn key;
  std::vector<std::string_view> aliases;
};

// `glossaryHeaderAliases`, in its order.
const std::vector<HeaderAliases>& glossary_header_aliases();

// For each key, the column that holds it (nothing when the row has none).
using GlossaryColumns = std::array<std::optional<std::uint32_t>, kGlossaryColumnCount>;

GlossaryColumns resolve_glossary_columns(const SheetRow& row);
bool is_glossary_header_row(const SheetRow& row);

// "true"/"false" from the yes/no words, nothing for anything else.
std::optional<bool> parse_yes_no(std::string_view text);
// "every" from the occurrence words, nothing for anything else.
std::optional<std::string> parse_occurrence_policy(std::string_view text);

// The kept entries of a sheet, in row order, with ids "<file_id>_<n>".
std::vector<TermEntry> terms_from_sheet(const Sheet& sheet, const std::string& file_id, const std::string& file_name);

}  // namespace sorvantide::glossary
