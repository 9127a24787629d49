#pragma once
// Calls one command through the dispatcher and waits for its answer: what the
// command tests and `scripts/bench call` do instead of a page.
#include <chrono>
#include <functional>
#include <string>

#include "lib/dispatcher.hpp"

namespace sorvantide::lib {

struct CommandOutcome {
  // False when the command was not found: `value` is then the host's "not found" text.
  bool handled = false;
  bool ok = false;
  // How many answers had arrived when the call returned (a command answers once).
  int answers = 0;
  // False when no answer came within the wait.
  bool answered = false;
  CommandResult value = OrderedJson(nullptr);

  // The reply body as the page receives it: JSON text, or the raw text of a text reply.
  std::string body() const;
  // The reply as one JSON value; a text reply becomes a JSON string.
  OrderedJson json() const;
};

struct InvokeOptions {
  std::string window_label = kMainLabel;
  // Runs the caller's main-thread queue while the call waits (window commands post
  // their work there); called again and again until the answer arrives.
  std::function<void()> run_main_thread;
  std::chrono::milliseconds timeout{60'000};
};

CommandOutcome invoke_and_wait(Dispatcher& dispatcher, const std::string& name, Json args,
                               const InvokeOptions& options = {});

}  // namespace sorvantide::lib
