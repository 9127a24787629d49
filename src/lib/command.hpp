#pragma once
// Named commands from the pages: the wire error types, typed argument decoding and the
// command table. The dispatcher (dispatcher.hpp) routes one invoke message to a command.
// docs/architecture.md ("Declaring a command") walks through adding one.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lib/app.hpp"
#include "util/json.hpp"
#include "util/sealed_text.hpp"

namespace sorvantide::lib {

// Codes of the failures that the pages tell apart. The pages branch on the code; the
// message is for people. The pages get the same table (see catalogue.hpp).
struct ErrorCode {
  const char* page_name;  // the key in the pages' COMMAND_ERROR_CODES
  const char* code;
};
namespace error_code {
inline constexpr const char* kCancelled = "cancelled";               // the page cancelled the request
inline constexpr const char* kNoDocument = "no_document";            // no document is open in the workspace
inline constexpr const char* kDocumentChanged = "document_changed";  // the named document version is gone
inline constexpr const char* kNetwork = "network";                    // a forwarded request could not be made
inline constexpr const char* kTimeout = "timeout";                    // a forwarded request ran out of time
inline constexpr const char* kResponseTooLarge = "response_too_large";  // an answer over the size limit
// Neither MultiTerm nor the Glossary Converter was found: the page asks for the converter.
inline constexpr const char* kGlossaryConverterNotFound = "glossary_converter_not_found";
inline constexpr ErrorCode kAll[] = {
    {"cancelled", kCancelled},
    {"noDocument", kNoDocument},
    {"documentChanged", kDocumentChanged},
    {"network", kNetwork},
    {"timeout", kTimeout},
    {"responseTooLarge", kResponseTooLarge},
    {"glossaryConverterNotFound", kGlossaryConverterNotFound},
};
}  // namespace error_code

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
  // A CommandError with `code` and `message`, no status, not retryable.
  static CommandFailure coded(std::string code, std::string message);
  // The rejection value as the page receives it.
  const OrderedJson& reply() const { return reply_; }

 private:
  OrderedJson reply_;
};

// A command's result: a JSON value, or a text that travels as the raw response body
// (large file contents are not escaped into a JSON string and parsed back).
// A very large text may instead be written straight into a sealed memory file, which the
// host hands to the page's process as it is (`text` is then empty).
struct TextReply {
  std::string text;
  std::shared_ptr<const util::SealedText> file;

  // The text, read back from the file when it went there (a file that cannot be read
  // back throws std::runtime_error).
  std::string contents() const;
};
using CommandResult = std::variant<OrderedJson, TextReply>;

// Where a channel argument sends its messages.
struct Channel {
  std::string window_label;
  std::uint64_t id = 0;
};

namespace detail {
template <typename T>
struct is_std_vector : std::false_type {};
template <typename U, typename A>
struct is_std_vector<std::vector<U, A>> : std::true_type {};
template <typename T>
struct is_std_optional : std::false_type {};
template <typename U>
struct is_std_optional<std::optional<U>> : std::true_type {};

std::string describe_json_error(const std::exception& error);

// nlohmann's from_json, made strict where it is lenient: integers must be whole numbers
// in the target type's range (a byte list rejects 256 and -1 instead of wrapping), and
// list items are decoded the same way.
template <typename T>
T decode_json(const Json& value) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, Json>) {
    return value.get<T>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!value.is_number_integer()) {
      throw std::invalid_argument(std::string("type must be an integer, but is ") + value.type_name());
    }
    const bool in_range = value.is_number_unsigned() ? std::in_range<T>(value.get<std::uint64_t>())
                                                     : std::in_range<T>(value.get<std::int64_t>());
    if (!in_range) {
      throw std::out_of_range("invalid value: " + value.dump() + ", expected an integer from " +
                              std::to_string(std::numeric_limits<T>::min()) + " to " +
                              std::to_string(std::numeric_limits<T>::max()));
    }
    return value.is_number_unsigned() ? static_cast<T>(value.get<std::uint64_t>())
                                      : static_cast<T>(value.get<std::int64_t>());
  } else if constexpr (is_std_optional<T>::value) {
    if (value.is_null()) return std::nullopt;
    return decode_json<typename T::value_type>(value);
  } else if constexpr (is_std_vector<T>::value) {
    if (!value.is_array()) throw std::invalid_argument(std::string("type must be array, but is ") + value.type_name());
    T out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      try {
        out.push_back(decode_json<typename T::value_type>(value[i]));
      } catch (const std::exception& error) {
        throw std::invalid_argument("item " + std::to_string(i) + ": " + describe_json_error(error));
      }
    }
    return out;
  } else {
    return value.get<T>();
  }
}
}  // namespace detail

// A dialog filter as the pages pass it: {name?, extensions: ["xlsx", …]}.
void from_json(const Json& json, FileDialogFilter& filter);

// A command's arguments, decoded by key and type. `get<T>` and `optional<T>` go through
// nlohmann's from_json, so a record decodes with its own `from_json(const Json&, T&)`
// (found beside the type); whatever cannot be decoded rejects the command with the one
// "invalid args `key` for command `name`: reason" message. A body that reads its
// parameters first, in order, rejects on the first bad one and runs nothing.
// A long text argument that reached the core as a sealed memory file instead of inside
// the JSON (docs/ipc.md, "A text argument"), by argument name.
using TextFiles = std::map<std::string, std::shared_ptr<const util::SealedText>, std::less<>>;

class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Json& args, std::string window_label, const TextFiles* text_files = nullptr);

  // A required key: missing or null rejects the command.
  template <typename T>
  T get(std::string_view key) const {
    return decode<T>(key, required(key));
  }
  // An optional key: missing or null is absent.
  template <typename T>
  std::optional<T> optional(std::string_view key) const {
    const Json& found = value(key);
    if (found.is_null()) return std::nullopt;
    return decode<T>(key, found);
  }
  // Any JSON value, passed on unchanged (null when missing).
  const Json& value(std::string_view key) const;
  // The memory file holding text argument `key`, when the page handed it over so (the
  // JSON then has no such key); null otherwise.
  std::shared_ptr<const util::SealedText> text_file(std::string_view key) const;
  // A message channel the page created (`new Channel()` in the pages' bridge).
  Channel channel(std::string_view key) const;

  // Rejects the command with the "invalid args" message for `key`: for a value of the
  // right type that the command still cannot take.
  [[noreturn]] void reject(std::string_view key, const std::string& reason) const;

  const std::string& command() const { return command_; }
  const std::string& window_label() const { return window_label_; }

 private:
  template <typename T>
  T decode(std::string_view key, const Json& found) const {
    try {
      return detail::decode_json<T>(found);
    } catch (const std::exception& error) {
      reject(key, detail::describe_json_error(error));
    }
  }
  const Json& required(std::string_view key) const;

  std::string command_;
  const Json& args_;
  std::string window_label_;
  const TextFiles* text_files_;
};

// Where a command's body runs. `Sync` on the main thread (short work only); `Async` on
// the worker pool (computation: parsing, rule checks); `Blocking` on the blocking pool,
// for bodies that mostly wait on a peer, a child process or the user (HTTP requests,
// installs, the grammar server, save dialogs), so that a long wait never holds back a
// computation. To the pages `Async` and `Blocking` are the same.
enum class CommandKind { Sync, Async, Blocking };

using CommandBody = std::function<CommandResult(const CommandArgs&, AppHandle&)>;

// One entry of the command catalogue: the name the pages call, where it runs, and the
// windows whose pages may call it (labels from default_window_configs()). A window
// gets only the commands its pages use.
struct CommandSpec {
  std::string name;
  CommandKind kind;
  std::vector<std::string> windows;
  CommandBody body;

  bool callable_from(std::string_view window_label) const;
};

// The catalogue of the application's commands: every module adds its own.
class CommandTable {
 public:
  // Throws std::logic_error on a repeated name or a command no window may call.
  void add(CommandSpec spec);
  const CommandSpec* find(std::string_view name) const;
  // In the order added.
  const std::vector<CommandSpec>& commands() const { return commands_; }

 private:
  std::vector<CommandSpec> commands_;
};

}  // namespace sorvantide::lib
