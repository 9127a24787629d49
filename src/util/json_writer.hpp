#pragma once
// JSON written straight into a reply's text, for replies too large to build as a JSON
// value first (a document's columns, a run's findings).
#include <string>
#include <string_view>

namespace sorvantide::util {

// Appends `text` as a compact JSON string literal: UTF-8 kept as it is, '"', '\\' and
// control characters escaped. `text` must be well-formed UTF-8 (as the document's texts are).
void append_json_string(std::string& out, std::string_view text);
// The same for a text that may hold ill-formed UTF-8: such a text is written as the JSON
// library writes it with replacement characters, as any JSON reply of the core is.
void append_json_string_replacing(std::string& out, std::string_view text);

}  // namespace sorvantide::util
