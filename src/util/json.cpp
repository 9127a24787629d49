/*
 * Parses JSON with a callback that watches object starts, ends and keys, so a repeated name stops
 * the parse by an exception instead of silently replacing the earlier value.
 */
#include "util/json.hpp"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvantide::util {

Json parse_json_without_duplicate_keys(std::string_view text) {
  // One set of names per object still open, innermost last. In {"a":{"a":1}} the two names land in
  // different sets and pass.
  std::vector<std::set<std::string>> open_objects;
  const Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.back().insert(parsed.get<std::string>()).second) {
          throw std::runtime_error("duplicate field `" + parsed.get<std::string>() + "`");
        }
        break;
      default:
        break;
    }
    return true;
  };
  return Json::parse(text.begin(), text.end(), check);
}

}  // namespace sorvantide::util
