/*
 * Translates between the update records and their JSON texts. Reading goes through one path: the
 * text is parsed into an object, a lambda for the record type pulls out the fields, and an
 * exception from either step becomes the error text of the result. Keys that no lambda asks for
 * are ignored, so a record may carry extra fields. Writing builds an object and prints it
 * compactly, with the same keys for the release and the version cache, so these two can be read
 * back.
 */
#include "update/records.hpp"

#include <stdexcept>

#include "util/json.hpp"

namespace sorvantide::update {
namespace {

// A record's fields are read one by one from the parsed object; the first problem
// rejects the whole record with a text that names the key.
class FieldReader {
 public:
  // Throws on malformed text, on a duplicate key and on a value that is not an object, so the
  // other methods can count on an object.
  explicit FieldReader(std::string_view text) : object_(util::parse_json_without_duplicate_keys(text)) {
    if (!object_.is_object()) throw std::runtime_error(std::string("expected an object, found ") + object_.type_name());
  }

  // The pointer refers into object_ and is valid only as long as the reader lives. Null means the
  // key is absent; a key holding JSON null still gives a pointer.
  const Json* find(const char* key) const {
    const auto found = object_.find(key);
    return found == object_.end() ? nullptr : &*found;
  }
  const Json& required(const char* key) const {
    const Json* value = find(key);
    if (value == nullptr) throw std::runtime_error(std::string("missing field `") + key + "`");
    return *value;
  }

  std::string string(const char* key) const { return as_string(key, required(key)); }
  // An absent key gives nullopt. A JSON null does so only with null_allowed; otherwise it is
  // refused as a wrong type.
  std::optional<std::string> optional_string(const char* key, bool null_allowed) const {
    const Json* value = find(key);
    if (value == nullptr || (null_allowed && value->is_null())) return std::nullopt;
    return as_string(key, *value);
  }
  bool boolean(const char* key) const { return as_boolean(key, required(key)); }
  std::optional<bool> optional_boolean(const char* key) const {
    const Json* value = find(key);
    if (value == nullptr) return std::nullopt;
    return as_boolean(key, *value);
  }
  std::uint64_t unsigned_integer(const char* key) const {
    const Json& value = required(key);
    // nlohmann marks every non-negative whole number that fits 64 bits as unsigned;
    // negative, fractional and larger numbers are of the other kinds.
    if (!value.is_number_unsigned()) {
      throw std::runtime_error(std::string("invalid type for `") + key + "`: expected an unsigned 64-bit integer");
    }
    return value.get<std::uint64_t>();
  }

 private:
  static std::string as_string(const char* key, const Json& value) {
    if (!value.is_string()) {
      throw std::runtime_error(std::string("invalid type for `") + key + "`: " + value.type_name() + ", expected a string");
    }
    return value.get<std::string>();
  }
  static bool as_boolean(const char* key, const Json& value) {
    if (!value.is_boolean()) {
      throw std::runtime_error(std::string("invalid type for `") + key + "`: " + value.type_name() + ", expected a boolean");
    }
    return value.get<bool>();
  }

  Json object_;
};

template <typename T, typename Read>
ReadResult<T> read_record(std::string_view text, Read read) {
  try {
    // The reader is a temporary that lives until `read` returns, so records have to copy their
    // values out of it, as the string, boolean and integer methods do.
    return read(FieldReader(text));
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

OrderedJson release_json(const Release& release) {
  OrderedJson json = OrderedJson::object();
  json["version"] = release.version;
  json["url"] = release.url;
  json["file_name"] = release.file_name;
  json["size"] = release.size;
  json["sha256"] = release.sha256;
  json["notes"] = release.notes;
  json["mandatory"] = release.mandatory;
  return json;
}

// With the replace handler, invalid UTF-8 is written as the replacement character, where the
// default setting would throw. The indent of -1 keeps the text on one line.
std::string compact(const OrderedJson& json) { return json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace); }

}  // namespace

ReadResult<Release> read_release(std::string_view text) {
  return read_record<Release>(text, [](const FieldReader& fields) {
    Release release;
    release.version = fields.string("version");
    release.url = fields.string("url");
    release.file_name = fields.string("file_name");
    release.size = fields.unsigned_integer("size");
    release.sha256 = fields.string("sha256");
    // Notes may be absent and then become empty, but an explicit null rejects the release. The
    // mandatory flag works the same way and defaults to false.
    release.notes = fields.optional_string("notes", false).value_or("");
    release.mandatory = fields.optional_boolean("mandatory").value_or(false);
    return release;
  });
}

ReadResult<Resolved> read_resolved(std::string_view text) {
  return read_record<Resolved>(text, [](const FieldReader& fields) {
    Resolved resolved;
    resolved.recognized = fields.boolean("recognized");
    // Here null is accepted and means the same as an absent key, unlike the notes of a release.
    resolved.version = fields.optional_string("version", true);
    resolved.sha256 = fields.optional_string("sha256", true);
    return resolved;
  });
}

ReadResult<VersionCache> read_version_cache(std::string_view text) {
  return read_record<VersionCache>(text, [](const FieldReader& fields) {
    VersionCache cache;
    cache.sha256 = fields.string("sha256");
    cache.version = fields.string("version");
    return cache;
  });
}

std::string write_release(const Release& release) { return compact(release_json(release)); }

std::string write_update_status(const UpdateStatus& status) {
  OrderedJson json = OrderedJson::object();
  json["development"] = status.development;
  // Unknown values are written as an explicit null, so the keys current_version and latest are
  // present in every status.
  json["current_version"] = status.current_version ? OrderedJson(*status.current_version) : OrderedJson(nullptr);
  json["recognized"] = status.recognized;
  json["latest"] = status.latest ? release_json(*status.latest) : OrderedJson(nullptr);
  json["update_available"] = status.update_available;
  // The warning, in contrast, is left out entirely when there is none.
  if (status.warning) json["warning"] = *status.warning;
  return compact(json);
}

// Both keys are needed, because read_version_cache rejects a cache that lacks either.
std::string write_version_cache(const VersionCache& cache) {
  OrderedJson json = OrderedJson::object();
  json["sha256"] = cache.sha256;
  json["version"] = cache.version;
  return compact(json);
}

}  // namespace sorvantide::update
