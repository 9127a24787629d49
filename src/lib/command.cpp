/*
 * Looks commands up in the table, decodes their arguments and shapes their failures for the page.
 * A body reads its arguments through a CommandArgs; a required key that is missing, or a value
 * that cannot be decoded, ends in reject(), which throws a CommandFailure carrying the page's
 * rejection value. CommandArgs keeps the JSON by reference and the text files by pointer, so both
 * must outlive it.
 */
#include "lib/command.hpp"

#include <algorithm>

namespace sorvantide::lib {

std::string TextReply::contents() const {
  if (!file) return text;
  auto read = file->read_all();
  if (!read) throw std::runtime_error("The reply could not be read back from its memory file");
  return std::move(*read);
}

OrderedJson CommandError::to_json() const {
  OrderedJson out;
  out["code"] = code;
  out["message"] = message;
  out["status"] = status ? OrderedJson(*status) : OrderedJson(nullptr);
  out["retryable"] = retryable;
  return out;
}

// The base class is initialised first and copies the text, so moving it into the reply afterwards
// loses nothing. The reply is then a bare JSON string, not a record.
CommandFailure::CommandFailure(std::string message)
    : std::runtime_error(message), reply_(std::move(message)) {}

CommandFailure::CommandFailure(CommandError error)
    : std::runtime_error(error.message), reply_(error.to_json()) {}

CommandFailure CommandFailure::coded(std::string code, std::string message) {
  return CommandFailure(CommandError{std::move(code), std::move(message), std::nullopt, false});
}

namespace detail {

std::string describe_json_error(const std::exception& error) {
  // nlohmann prefixes its messages with "[json.exception.type_error.302] "; the page
  // gets the reason alone.
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace detail

void from_json(const Json& json, FileDialogFilter& filter) {
  // The const operator[] below must not be given a missing key, so its presence is checked first.
  // A missing or null name just becomes empty.
  if (!json.is_object() || !json.contains("extensions")) throw std::invalid_argument("a filter needs a list of extensions");
  const auto name = json.find("name");
  filter.name = name == json.end() || name->is_null() ? "" : detail::decode_json<std::string>(*name);
  filter.extensions = detail::decode_json<std::vector<std::string>>(json["extensions"]);
}

CommandArgs::CommandArgs(std::string_view command, const Json& args, std::string window_label,
                         const TextFiles* text_files)
    : command_(command), args_(args), window_label_(std::move(window_label)), text_files_(text_files) {}

std::shared_ptr<const util::SealedText> CommandArgs::text_file(std::string_view key) const {
  if (text_files_ == nullptr) return nullptr;
  const auto found = text_files_->find(key);
  return found != text_files_->end() ? found->second : nullptr;
}

void CommandArgs::reject(std::string_view key, const std::string& reason) const {
  throw CommandFailure("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

const Json& CommandArgs::required(std::string_view key) const {
  const Json& found = value(key);
  // A missing key and an explicit null both arrive here as null, so they are rejected alike.
  if (found.is_null()) reject(key, "command " + command_ + " missing required key " + std::string(key));
  return found;
}

const Json& CommandArgs::value(std::string_view key) const {
  // Static, because callers get a reference that has to stay valid after the call returns.
  static const Json null_value;
  if (!args_.is_object()) return null_value;
  auto it = args_.find(key);
  return it == args_.end() ? null_value : *it;
}

Channel CommandArgs::channel(std::string_view key) const {
  const Json& v = required(key);
  // The page bridge passes a channel as {"__sorvantideChannel": <id>}.
  if (!v.is_object() || !v.contains("__sorvantideChannel")) reject(key, "expected a message channel");
  try {
    // Decoding to an unsigned 64-bit integer turns away an id of -1, 1.5 or "7" instead of
    // converting it.
    return Channel{window_label_, detail::decode_json<std::uint64_t>(v["__sorvantideChannel"])};
  } catch (const std::exception& error) {
    reject(key, "expected a message channel: " + detail::describe_json_error(error));
  }
}

bool CommandSpec::callable_from(std::string_view window_label) const {
  return std::find(windows.begin(), windows.end(), window_label) != windows.end();
}

void CommandTable::add(CommandSpec spec) {
  // find() returns the first match, so a second command of the same name could never be reached.
  // The pointers it returns aim into the vector, which push_back may reallocate: add every command
  // before keeping one.
  if (find(spec.name) != nullptr) throw std::logic_error("command registered twice: " + spec.name);
  if (spec.windows.empty()) throw std::logic_error("command " + spec.name + " names no window that may call it");
  if (!spec.body) throw std::logic_error("command " + spec.name + " has no body");
  commands_.push_back(std::move(spec));
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  // Exact, case-sensitive match of the whole name.
  auto it = std::find_if(commands_.begin(), commands_.end(),
                         [&](const CommandSpec& spec) { return spec.name == name; });
  return it == commands_.end() ? nullptr : &*it;
}

}  // namespace sorvantide::lib
