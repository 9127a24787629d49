#pragma once
// One JSON library for the whole core. `Json` keeps keys in alphabetical order (the
// untyped maps the core writes); `OrderedJson` keeps insertion order (records that
// serialise their fields in declaration order).
#include <nlohmann/json.hpp>

namespace sorvantide {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
}  // namespace sorvantide
