/*
 * Appends JSON text directly to a caller's string, without building a value first. The object
 * writer's strings take the quick escaper when their text measures as UTF-8 and the JSON library's
 * dump otherwise. Commas between members depend on one flag that open() sets and key() clears, so
 * a value must follow its key before the next key is written.
 */
#include "util/json_writer.hpp"

#include "util/json.hpp"
#include "util/utf8.hpp"

#include <charconv>

namespace sorvantide::util {

void append_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The cast to unsigned matters here: as a negative char, a byte of 0x80 or more would count as
    // a control character.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
      }
    }
  }
  out.append(s.substr(run));
  out.push_back('"');
}

void append_json_string_replacing(std::string& out, std::string_view text) {
  if (utf16_length(text)) {
    append_json_string(out, text);
    return;
  }
  out.append(Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
}

void JsonObjectWriter::key(std::string_view name) {
  // close() leaves the flag false, so a key after a nested object still gets its comma.
  if (!first_) out_.push_back(',');
  first_ = false;
  out_.push_back('"');
  out_.append(name);
  out_.append("\":");
}

void JsonObjectWriter::number(std::int64_t n) {
  // The longest value, -9223372036854775808, needs 20 characters, so to_chars has room for any
  // input.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out_.append(digits, end);
}

void JsonObjectWriter::member(std::string_view name, const std::vector<std::string>& list) {
  key(name);
  out_.push_back('[');
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (k > 0) out_.push_back(',');
    string(list[k]);
  }
  out_.push_back(']');
}

}  // namespace sorvantide::util
