/*
 * Converts whitelist entries to and from JSON, checks them and builds the keys by which they are
 * compared. Reading checks only the shape, meaning field presence and types, and throws a
 * runtime_error with a readable text; known rules, blank expressions and size limits are left to
 * entries_are_valid, which callers must ask separately. Two notions of equality exist side by
 * side: the same entry ignores the category name, the exact one includes it.
 */
#include "qa_whitelist/entry.hpp"

#include <algorithm>
#include <stdexcept>

namespace sorvantide::qa_whitelist {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// Blank as the pages' trim() sees it: nothing but Unicode white space (and the BOM).
bool is_blank(std::string_view text) {
  // Decodes one UTF-8 character per round and stops at the first that is not white space. The
  // bytes C2 A0 give (0x02 << 6) | 0x20 = 0xA0, a no-break space, so the loop goes on. Empty text
  // is blank.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A character cut off at the end counts as content; the test also keeps the loop below from
    // reading past the text.
    if (i + length > text.size()) return false;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (!is_white_space(c)) return false;
    i += length;
  }
  return true;
}

std::string required_text(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw std::runtime_error(std::string("missing field `") + key + "`");
  if (!found->is_string()) {
    throw std::runtime_error(std::string("invalid type: ") + found->type_name() + ", expected a string for field `" +
                             key + "`");
  }
  return found->get<std::string>();
}

std::optional<std::string> optional_text(const Json& object, const char* key) {
  const auto found = object.find(key);
  // An explicit null means the same as a missing field.
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    throw std::runtime_error(std::string("invalid type: ") + found->type_name() + ", expected a string for field `" +
                             key + "`");
  }
  return found->get<std::string>();
}

// The sign keeps an absent value apart from an empty one: the first appends "-", the second "+".
void append_optional(std::string& key, const std::optional<std::string>& value) {
  key.push_back('\0');
  if (value) {
    key.push_back('+');
    key.append(*value);
  } else {
    key.push_back('-');
  }
}

}  // namespace

// Covers the same fields as same_entry, so the two must change together. The length before the
// expression marks where it ends even if it contains a NUL byte: rule "r", expression "ab" and
// language "de" give r, NUL, "2:ab", NUL, "+de".
std::string same_entry_key(const Entry& entry) {
  std::string key;
  key.reserve(entry.rule.size() + entry.expression.size() + 16);
  key.append(entry.rule).push_back('\0');
  key.append(std::to_string(entry.expression.size())).push_back(':');
  key.append(entry.expression);
  append_optional(key, entry.language);
  return key;
}

std::string exact_entry_key(const Entry& entry) {
  std::string key = same_entry_key(entry);
  append_optional(key, entry.category_name);
  return key;
}

bool same_entry(const Entry& a, const Entry& b) {
  return a.rule == b.rule && a.expression == b.expression && a.language == b.language;
}

bool is_known_rule(std::string_view rule) {
  return std::find(kRuleIds.begin(), kRuleIds.end(), rule) != kRuleIds.end();
}

bool is_valid_entry(const Entry& entry) {
  // The limit counts bytes, so an expression with accented letters reaches it with fewer
  // characters.
  return is_known_rule(entry.rule) && !is_blank(entry.expression) && entry.expression.size() <= kMaxExpressionBytes;
}

bool entries_are_valid(const std::vector<Entry>& entries) {
  return entries.size() <= kMaxEntries && std::all_of(entries.begin(), entries.end(), is_valid_entry);
}

Entry entry_from_json(const Json& value) {
  // Tested first so that a number or a list is reported by its type and not as a missing field.
  if (!value.is_object()) {
    throw std::runtime_error(std::string("invalid type: ") + value.type_name() + ", expected a whitelist entry");
  }
  Entry entry;
  entry.rule = required_text(value, "rule");
  entry.expression = required_text(value, "expression");
  entry.language = optional_text(value, "language");
  entry.category_name = optional_text(value, "categoryName");
  return entry;
}

void from_json(const Json& value, Entry& entry) { entry = entry_from_json(value); }

std::vector<Entry> entries_from_json(const Json& list) {
  if (!list.is_array()) {
    throw std::runtime_error(std::string("invalid type: ") + list.type_name() + ", expected a list of entries");
  }
  std::vector<Entry> entries;
  entries.reserve(list.size());
  for (const auto& item : list) entries.push_back(entry_from_json(item));
  return entries;
}

OrderedJson entry_to_json(const Entry& entry) {
  OrderedJson out;
  out["rule"] = entry.rule;
  out["expression"] = entry.expression;
  // Absent values are left out, not written as null; optional_text reads either form back as
  // absent.
  if (entry.language) out["language"] = *entry.language;
  if (entry.category_name) out["categoryName"] = *entry.category_name;
  return out;
}

OrderedJson entries_to_json(const std::vector<Entry>& entries) {
  OrderedJson list = OrderedJson::array();
  for (const auto& entry : entries) list.push_back(entry_to_json(entry));
  return list;
}

}  // namespace sorvantide::qa_whitelist
