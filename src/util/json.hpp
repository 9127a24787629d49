#pragma once
// One JSON library for the whole core. `Json` keeps keys in alphabetical order (the
// untyped maps the core writes); `OrderedJson` keeps insertion order (records that
// serialise their fields in declaration order).
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace sorvantide {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace util {

// Parses a document in which no object names a key twice (the plain parser keeps the
// last of two). Throws Json::exception on a syntax error and std::runtime_error
// "duplicate field `key`" on a repeated key.
Json parse_json_without_duplicate_keys(std::string_view text);

// Appends `text` as a compact JSON string literal, for replies written straight into
// their text instead of through a JSON value: UTF-8 kept as it is, '"', '\\' and control
// characters escaped. `text` must be well-formed UTF-8 (as the document's texts are).
void append_json_string(std::string& out, std::string_view text);
// The same for a text that may hold ill-formed UTF-8: such a text is written as the JSON
// library writes it with replacement characters, as any JSON reply of the core is.
void append_json_string_replacing(std::string& out, std::string_view text);

}  // namespace util
}  // namespace sorvantide
