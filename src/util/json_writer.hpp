#pragma once
// JSON written straight into a reply's text, for replies too large to build as a JSON
// value first (a document's columns, a run's findings).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::util {

// Appends `text` as a compact JSON string literal: UTF-8 kept as it is, '"', '\\' and
// control characters escaped as the JSON library's dump escapes them. `text` must be well-formed UTF-8 (as the document's texts are).
void append_json_string(std::string& out, std::string_view text);
// The same for a text that may hold ill-formed UTF-8: such a text is written as the JSON
// library writes it with replacement characters, as any JSON reply of the core is.
void append_json_string_replacing(std::string& out, std::string_view text);

// Writes JSON objects straight into `out`, member by member, with the bytes of the JSON
// library's compact dump: no JSON value is made. Member names are plain ASCII words.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(std::string& out) : out_(out) {}

  void open() {
    out_.push_back('{');
    first_ = true;
  }
  void close() {
    out_.push_back('}');
    first_ = false;
  }
  // `"name":` with the comma the member before it needs.
  void key(std::string_view name);
  void string(std::string_view text) { append_json_string_replacing(out_, text); }
  void number(std::int64_t n);
  void raw(std::string_view text) { out_.append(text); }

  void member(std::string_view name, std::string_view value) {
    key(name);
    string(value);
  }
  void member(std::string_view name, std::int64_t value) {
    key(name);
    number(value);
  }
  // An optional member: written only when set.
  template <typename Optional>
    requires requires(const Optional& value) {
      value.has_value();
      *value;
    }
  void member(std::string_view name, const Optional& value) {
    if (value.has_value()) member(name, *value);
  }
  void member(std::string_view name, const std::vector<std::string>& list);
  // A list of records, each written by `record` between its braces.
  template <typename T, typename Write>
  void records(std::string_view name, const std::vector<T>& list, Write record) {
    key(name);
    out_.push_back('[');
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (k > 0) out_.push_back(',');
      open();
      record(list[k]);
      close();
    }
    out_.push_back(']');
  }
  // One record, its members written by `write`.
  template <typename Write>
  void object(std::string_view name, Write write) {
    key(name);
    open();
    write();
    close();
  }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace sorvantide::util
