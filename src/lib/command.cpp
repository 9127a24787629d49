#include "lib/command.hpp"

#include <algorithm>
#include <limits>

namespace sorvantide::lib {

OrderedJson CommandError::to_json() const {
  OrderedJson out;
  out["code"] = code;
  out["message"] = message;
  out["status"] = status ? OrderedJson(*status) : OrderedJson(nullptr);
  out["retryable"] = retryable;
  return out;
}

CommandFailure::CommandFailure(std::string message)
    : std::runtime_error(message), reply_(std::move(message)) {}

CommandFailure::CommandFailure(CommandError error)
    : std::runtime_error(error.message), reply_(error.to_json()) {}

CommandArgs::CommandArgs(std::string_view command, const Json& args, std::string window_label)
    : command_(command), args_(args), window_label_(std::move(window_label)) {}

void CommandArgs::invalid(std::string_view key, const std::string& reason) const {
  throw CommandFailure("invalid args `" + std::string(key) + "` for command `" + command_ +
                       "`: " + reason);
}

const Json& CommandArgs::required(std::string_view key) const {
  static const Json null_value;
  if (!args_.is_object()) invalid(key, "command " + command_ + " missing required key " + std::string(key));
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) {
    invalid(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return *it;
}

const Json& CommandArgs::value(std::string_view key) const {
  static const Json null_value;
  if (!args_.is_object()) return null_value;
  auto it = args_.find(key);
  return it == args_.end() ? null_value : *it;
}

std::string CommandArgs::text(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_string()) invalid(key, "invalid type: " + std::string(v.type_name()) + ", expected a string");
  return v.get<std::string>();
}

std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
  if (value(key).is_null()) return std::nullopt;
  return text(key);
}

bool CommandArgs::boolean(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_boolean()) invalid(key, "invalid type: " + std::string(v.type_name()) + ", expected a boolean");
  return v.get<bool>();
}

std::optional<bool> CommandArgs::optional_boolean(std::string_view key) const {
  if (value(key).is_null()) return std::nullopt;
  return boolean(key);
}

std::vector<std::string> CommandArgs::text_list(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_array()) invalid(key, "invalid type: " + std::string(v.type_name()) + ", expected a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_string()) invalid(key, "invalid type: " + std::string(item.type_name()) + ", expected a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::vector<std::uint8_t> CommandArgs::byte_list(std::string_view key) const {
  const Json& v = required(key);
  if (!v.is_array()) invalid(key, "invalid type: " + std::string(v.type_name()) + ", expected a sequence");
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_number_integer() || item.get<std::int64_t>() < 0 || item.get<std::int64_t>() > 255) {
      invalid(key, "invalid value: " + item.dump() + ", expected u8");
    }
    out.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
  }
  return out;
}

const Json& CommandArgs::record(std::string_view key,
                                const std::function<void(const Json&)>& validate) const {
  const Json& v = required(key);
  if (!v.is_object()) invalid(key, "invalid type: " + std::string(v.type_name()) + ", expected a record");
  if (validate) {
    try {
      validate(v);
    } catch (const CommandFailure&) {
      throw;
    } catch (const std::exception& error) {
      invalid(key, error.what());
    }
  }
  return v;
}

const Json& CommandArgs::record_list(std::string_view key,
                                     const std::function<void(const Json&)>& validate) const {
  const Json& v = required(key);
  if (!v.is_array()) invalid(key, "invalid type: " + std::string(v.type_name()) + ", expected a sequence");
  for (const auto& item : v) {
    if (!item.is_object()) invalid(key, "invalid type: " + std::string(item.type_name()) + ", expected a record");
    if (validate) {
      try {
        validate(item);
      } catch (const CommandFailure&) {
        throw;
      } catch (const std::exception& error) {
        invalid(key, error.what());
      }
    }
  }
  return v;
}

Channel CommandArgs::channel(std::string_view key) const {
  const Json& v = required(key);
  // The page bridge passes a channel as {"__sorvantideChannel": <id>}.
  if (!v.is_object() || !v.contains("__sorvantideChannel") ||
      !v["__sorvantideChannel"].is_number_unsigned()) {
    invalid(key, "expected a message channel");
  }
  return Channel{window_label_, v["__sorvantideChannel"].get<std::uint64_t>()};
}

void CommandTable::add(CommandSpec spec) {
  if (find(spec.name) != nullptr) throw std::logic_error("command registered twice: " + spec.name);
  commands_.push_back(std::move(spec));
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  // Exact, case-sensitive match of the whole name.
  auto it = std::find_if(commands_.begin(), commands_.end(),
                         [&](const CommandSpec& spec) { return spec.name == name; });
  return it == commands_.end() ? nullptr : &*it;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& spec : commands_) out.push_back(spec.name);
  return out;
}

}  // namespace sorvantide::lib
