#pragma once
// One accepted expression of the whitelist, the rules of a valid list and the JSON
// forms of an entry (the store's, in declaration order, and the export's, alphabetical).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace sorvantide::qa_whitelist {

inline constexpr std::array<std::string_view, 7> kRuleIds = {
    "foreign-residual", "uppercase-missing", "camelcase-missing",      "untranslated",
    "repeated-word",    "lt-typos",          "lt-recommended-spelling"};

inline constexpr std::size_t kMaxEntries = 10'000;
inline constexpr std::size_t kMaxExpressionBytes = 16'384;  // UTF-8, measured untrimmed
inline constexpr char kInvalidEntries[] = "Invalid whitelist entries";

struct Entry {
  std::string rule;
  std::string expression;
  std::optional<std::string> language;
  std::optional<std::string> category_name;

  bool operator==(const Entry&) const = default;
};

// Same entry: rule, expression and language agree; the category name does not count.
bool same_entry(const Entry& a, const Entry& b);
// A key equal for exactly the entries that are the same entry.
std::string same_entry_key(const Entry& entry);
// A key equal for exactly the entries that also share their category name.
std::string exact_entry_key(const Entry& entry);

bool is_known_rule(std::string_view rule);
// A known rule and an expression that is not blank and fits the byte limit.
bool is_valid_entry(const Entry& entry);
// Every entry valid and no more than kMaxEntries of them.
bool entries_are_valid(const std::vector<Entry>& entries);

// Reads one entry: `rule` and `expression` texts are required, `language` and
// `categoryName` may be absent or null, other keys are ignored. Throws
// std::runtime_error naming the field ("missing field `rule`").
Entry entry_from_json(const Json& value);
std::vector<Entry> entries_from_json(const Json& list);
// The same reading for command arguments (`args.get<std::vector<Entry>>`).
void from_json(const Json& value, Entry& entry);

// Keys in the order rule, expression, language, categoryName; absent ones left out.
OrderedJson entry_to_json(const Entry& entry);
OrderedJson entries_to_json(const std::vector<Entry>& entries);

}  // namespace sorvantide::qa_whitelist
