/*
 * Sends one command through the dispatcher and turns its callback answer into a return value. The
 * waiting thread and the callback share one mutex-guarded state block held by shared pointers. The
 * first answer supplies the result and later ones only raise the count. The wait ends at the first
 * answer or at the deadline, running the caller's queue in between when there is one.
 */
#include "lib/invoke.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace sorvantide::lib {

std::string CommandOutcome::body() const {
  if (const auto* text = std::get_if<TextReply>(&value)) return text->contents();
  // Bytes that are not UTF-8 come out as U+FFFD here; the default error handler would throw
  // instead.
  return std::get<OrderedJson>(value).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

OrderedJson CommandOutcome::json() const {
  if (const auto* text = std::get_if<TextReply>(&value)) return OrderedJson(text->contents());
  return std::get<OrderedJson>(value);
}

namespace {

// Shared with the answer callback, which may outlive the wait (a second answer).
struct AnswerState {
  std::mutex mutex;
  std::condition_variable changed;
  int answers = 0;
  bool ok = false;
  CommandResult value = OrderedJson(nullptr);
};

}  // namespace

CommandOutcome invoke_and_wait(Dispatcher& dispatcher, const std::string& name, Json args,
                               const InvokeOptions& options) {
  auto state = std::make_shared<AnswerState>();
  InvokeMessage message{name, std::move(args), options.window_label, [state](bool ok, CommandResult value) {
                          std::lock_guard lock(state->mutex);
                          if (++state->answers == 1) {
                            state->ok = ok;
                            state->value = std::move(value);
                          }
                          state->changed.notify_all();
                        }};
  CommandOutcome outcome;
  outcome.handled = dispatcher.invoke_handler(std::move(message));
  if (!outcome.handled) {
    // An unknown name counts as answered, with `ok` false and `answers` still 0, because the
    // callback plays no part in it.
    outcome.answered = true;
    outcome.value = OrderedJson(Dispatcher::not_found_message(name));
    return outcome;
  }

  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  // With a main-thread queue to run, look in on it often; otherwise just wait.
  const auto slice = options.run_main_thread ? std::chrono::milliseconds(2) : options.timeout;
  std::unique_lock lock(state->mutex);
  while (state->answers == 0 && std::chrono::steady_clock::now() < deadline) {
    if (options.run_main_thread) {
      // A queued task may answer on this very thread, and the callback takes the same mutex, so
      // holding it here would deadlock.
      lock.unlock();
      options.run_main_thread();
      lock.lock();
      if (state->answers != 0) break;
    }
    state->changed.wait_for(lock, slice, [&] { return state->answers != 0; });
  }
  outcome.answers = state->answers;
  outcome.answered = state->answers != 0;
  outcome.ok = state->ok;
  outcome.value = state->value;
  return outcome;
}

}  // namespace sorvantide::lib
