/*
 * Converts the import's records to and from JSON. Parsing is strict for concepts, where a bad line
 * throws, and lenient for progress, where a bad text just gives false. Both parsers fill a local
 * record first, so the caller does not see a half-read one.
 */
#include "termbase/records.hpp"

#include "util/json.hpp"

namespace sorvantide::termbase {
namespace {

std::vector<std::string> text_list(const Json& value, const char* key) {
  const Json& list = value.at(key);
  // Iterating a JSON scalar yields the scalar itself, so without this check "sourceTerms": "x"
  // would pass as a list of one term. A missing key has already thrown in at().
  if (!list.is_array()) throw Json::type_error::create(302, std::string("`") + key + "` must be a list", &list);
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& item : list) out.push_back(item.get<std::string>());
  return out;
}

bool unsigned_member(const Json& object, const char* key, std::uint64_t& out) {
  const auto found = object.find(key);
  // Negative numbers, fractions such as 3.0 and numbers in quotes are refused, and `out` keeps its
  // value.
  if (found == object.end() || !found->is_number_unsigned()) return false;
  out = found->get<std::uint64_t>();
  return true;
}

}  // namespace

OrderedJson Concept::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["conceptId"] = concept_id;
  out["sourceTerms"] = source_terms;
  out["targetTerms"] = target_terms;
  return out;
}

Concept parse_concept_line(std::string_view line) {
  const Json value = util::parse_json(line);
  if (!value.is_object()) throw Json::type_error::create(302, "a concept must be an object", &value);
  Concept read;
  read.concept_id = value.at("conceptId").get<std::string>();
  read.source_terms = text_list(value, "sourceTerms");
  read.target_terms = text_list(value, "targetTerms");
  return read;
}

OrderedJson ImportProgress::to_json() const {
  OrderedJson out = OrderedJson::object();
  out["completed"] = completed;
  out["total"] = total;
  return out;
}

bool parse_import_progress(std::string_view text, ImportProgress& progress) {
  // Unparsable text becomes a discarded value, which is no object, so it takes the same path as a
  // wrong type.
  const Json value = util::parse_json_or_nothing(text).value_or(Json(Json::value_t::discarded));
  if (!value.is_object()) return false;
  ImportProgress read;
  if (!unsigned_member(value, "completed", read.completed) || !unsigned_member(value, "total", read.total))
    return false;
  // Assigned after both counts were read, so `progress` is unchanged on false.
  progress = read;
  return true;
}

OrderedJson TermbaseImportResult::to_json() const {
  OrderedJson list = OrderedJson::array();
  for (const auto& item : concepts) list.push_back(item.to_json());
  OrderedJson out = OrderedJson::object();
  out["concepts"] = std::move(list);
  out["total"] = total;
  out["skipped"] = skipped;
  out["size"] = size;
  return out;
}

}  // namespace sorvantide::termbase
