#pragma once
// Routes one invoke message from a page to its command: synchronous commands run on
// the calling (main) thread at once, asynchronous ones as tasks on the executor. A
// window calling a command the catalogue does not grant it is refused before anything
// runs, with the same message as a framework command outside the permission list.
// Every handled message is answered exactly once; no exception escapes a command.
#include <functional>
#include <string>

#include "lib/command.hpp"

namespace sorvantide::lib {

struct InvokeMessage {
  std::string name;
  Json args;
  std::string window_label;
  // Called exactly once: ok with the result, or not ok with the rejection value.
  std::function<void(bool ok, CommandResult body)> answer;
  // Text arguments handed over as memory files (CommandArgs::text_file).
  TextFiles text_files;
};

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, AppHandle& app);

  // Returns false, answering nothing, when the name is not one of the table's commands.
  // The message's window label decides whether the command may run.
  bool invoke_handler(InvokeMessage message);

  static std::string not_found_message(std::string_view name);
  static std::string not_allowed_message(std::string_view name);

 private:
  const CommandTable& table_;
  AppHandle& app_;
};

// Runs a command body and turns its outcome (value, failure, stray exception) into
// the one answer the page receives.
void run_command(const CommandSpec& spec, const InvokeMessage& message, AppHandle& app);

}  // namespace sorvantide::lib
