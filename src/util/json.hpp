#pragma once
// One JSON library for the whole core. `Json` keeps keys in alphabetical order (the
// untyped maps the core writes); `OrderedJson` keeps insertion order (records that
// serialise their fields in declaration order).
//
// Every JSON text that comes from outside the core (a file, a peer, a child process, the
// pages) is parsed here, through `parse_json` or `parse_json_without_duplicate_keys`:
// both refuse nesting deeper than `kMaxJsonDepth` before the document is built, so a
// hostile file of nested brackets cannot exhaust the stack of whatever walks the value
// later (copies, comparisons and `dump` recurse).
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace sorvantide {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace util {

// Arrays and objects inside one another: the deepest record the core reads is about ten
// levels deep.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Thrown for a document nested deeper than kMaxJsonDepth; a Json::exception, so code that
// handles the parser's errors handles this one too. what(): "[json.exception.parse_error.190]
// JSON nested deeper than 64 levels".
class JsonTooDeep : public Json::exception {
 public:
  JsonTooDeep();
};

// Parses a document (duplicate keys: the last one wins). Throws Json::exception on a
// syntax error or JsonTooDeep.
Json parse_json(std::string_view text);

// The same without exceptions: nullopt when the text does not parse.
std::optional<Json> parse_json_or_nothing(std::string_view text);

// Parses a document in which no object names a key twice (the plain parser keeps the
// last of two). Throws Json::exception on a syntax error or JsonTooDeep, and
// std::runtime_error "duplicate field `key`" on a repeated key.
Json parse_json_without_duplicate_keys(std::string_view text);

}  // namespace util
}  // namespace sorvantide
