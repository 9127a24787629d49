#include "util/json.hpp"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sorvantide::util {
namespace {

constexpr int kTooDeepId = 190;

// Builds the document from the parser's events as the library's own builder does, with a
// bound on the nesting and, when asked, a refusal of repeated keys. The parser itself
// keeps its nesting on the heap, so the bound is what keeps the finished value shallow.
class BoundedBuilder {
 public:
  BoundedBuilder(Json& root, bool refuse_duplicate_keys) : root_(root), refuse_duplicates_(refuse_duplicate_keys) {}

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(Json::number_integer_t value) { return place(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return place(value); }
  bool string(Json::string_t& value) { return place(std::move(value)); }
  bool binary(Json::binary_t& value) { return place(std::move(value)); }

  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& name) {
    auto& object = *open_.back();
    if (refuse_duplicates_ && object.contains(name)) throw std::runtime_error("duplicate field `" + name + "`");
    member_ = &object[name];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
    // Rethrown as its own type, as the library's builder does.
    switch ((error.id / 100) % 100) {
      case 1:
        throw *static_cast<const Json::parse_error*>(&error);
      case 4:
        throw *static_cast<const Json::out_of_range*>(&error);
      default:
        throw std::runtime_error(error.what());
    }
  }

 private:
  template <typename Value>
  Json* put(Value&& value) {
    if (open_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.emplace_back(std::forward<Value>(value));
      return &parent.back();
    }
    *member_ = Json(std::forward<Value>(value));
    return member_;
  }

  template <typename Value>
  bool place(Value&& value) {
    put(std::forward<Value>(value));
    return true;
  }

  bool open(Json::value_t type) {
    if (open_.size() >= kMaxJsonDepth) throw JsonTooDeep();
    open_.push_back(put(type));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  bool refuse_duplicates_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
};

Json parse_bounded(std::string_view text, bool refuse_duplicate_keys) {
  Json root;
  BoundedBuilder builder(root, refuse_duplicate_keys);
  Json::sax_parse(text.begin(), text.end(), &builder);
  return root;
}

}  // namespace

JsonTooDeep::JsonTooDeep()
    : Json::exception(kTooDeepId, (name("parse_error", kTooDeepId) + "JSON nested deeper than " +
                                   std::to_string(kMaxJsonDepth) + " levels")
                                      .c_str()) {}

Json parse_json(std::string_view text) { return parse_bounded(text, false); }

std::optional<Json> parse_json_or_nothing(std::string_view text) {
  try {
    return parse_bounded(text, false);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

Json parse_json_without_duplicate_keys(std::string_view text) { return parse_bounded(text, true); }

}  // namespace sorvantide::util
