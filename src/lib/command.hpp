#pragma once
// Named commands from the pages: the wire error types, argument decoding and the
// command table. The dispatcher (dispatcher.hpp) routes one invoke message to a command.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/app.hpp"
#include "util/json.hpp"

namespace sorvantide::lib {

// The error record of the commands that do not fail with a plain message.
struct CommandError {
  std::string code;
  std::string message;
  std::optional<int> status;
  bool retryable = false;

  OrderedJson to_json() const;
};

// Thrown by a command body: a plain message string, or a CommandError record.
class CommandFailure : public std::runtime_error {
 public:
  explicit CommandFailure(std::string message);
  explicit CommandFailure(CommandError error);
  // The rejection value as the page receives it.
  const OrderedJson& reply() const { return reply_; }

 private:
  OrderedJson reply_;
};

// A command's result: a JSON value, or a text that travels as the raw response body
// (large file contents are not escaped into a JSON string and parsed back).
struct TextReply {
  std::string text;
};
using CommandResult = std::variant<OrderedJson, TextReply>;

// Where a channel argument sends its messages.
struct Channel {
  std::string window_label;
  std::uint64_t id = 0;
};

// Decodes a command's arguments by key. Each accessor throws CommandFailure with the
// dispatcher's "invalid args" message when the key is missing or has the wrong type, so
// a body that reads its parameters first, in order, rejects on the first bad one.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Json& args, std::string window_label);

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  std::vector<std::uint8_t> byte_list(std::string_view key) const;
  // Any JSON object; `validate` may throw std::exception to reject its shape.
  const Json& record(std::string_view key,
                     const std::function<void(const Json&)>& validate = {}) const;
  // A JSON array of objects.
  const Json& record_list(std::string_view key,
                          const std::function<void(const Json&)>& validate = {}) const;
  // Any JSON value, passed on unchanged (null when missing).
  const Json& value(std::string_view key) const;
  Channel channel(std::string_view key) const;

  const std::string& command() const { return command_; }
  const std::string& window_label() const { return window_label_; }

 private:
  const Json& required(std::string_view key) const;
  [[noreturn]] void invalid(std::string_view key, const std::string& reason) const;

  std::string command_;
  const Json& args_;
  std::string window_label_;
};

enum class CommandKind { Sync, Async };

using CommandBody = std::function<CommandResult(const CommandArgs&, AppHandle&)>;

struct CommandSpec {
  std::string name;
  CommandKind kind;
  CommandBody body;
};

class CommandTable {
 public:
  // Throws std::logic_error on a repeated name: every command is registered once.
  void add(CommandSpec spec);
  const CommandSpec* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::vector<CommandSpec> commands_;
};

}  // namespace sorvantide::lib
