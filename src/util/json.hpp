#pragma once
// One JSON library for the whole core. `Json` keeps keys in alphabetical order (the
// untyped maps the core writes); `OrderedJson` keeps insertion order (records that
// serialise their fields in declaration order).
#include <nlohmann/json.hpp>

#include <string_view>

namespace sorvantide {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace util {

// Parses a document in which no object names a key twice (the plain parser keeps the
// last of two). Throws Json::exception on a syntax error and std::runtime_error
// "duplicate field `key`" on a repeated key.
Json parse_json_without_duplicate_keys(std::string_view text);

}  // namespace util
}  // namespace sorvantide
