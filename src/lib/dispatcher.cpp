/*
 * Looks an invoke message up by name, checks its window, then runs the command on the calling
 * thread or queues it. Both routes end in run_command, which turns a returned value or an
 * exception into the answer. Queued tasks keep a pointer into the table and a reference to the
 * app, so both must outlive those tasks, and the table must not grow once dispatching starts.
 */
#include "lib/dispatcher.hpp"

#include <memory>

#include "util/log.hpp"

namespace sorvantide::lib {

Dispatcher::Dispatcher(const CommandTable& table, AppHandle& app) : table_(table), app_(app) {}

std::string Dispatcher::not_found_message(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

std::string Dispatcher::not_allowed_message(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

void run_command(const CommandSpec& spec, const InvokeMessage& message, AppHandle& app) {
  try {
    CommandArgs args(spec.name, message.args, message.window_label, &message.text_files);
    message.answer(true, spec.body(args, app));
  } catch (const CommandFailure& failure) {
    // Caught ahead of std::exception, its base class; otherwise a CommandError record would reach
    // the page as its message text alone.
    message.answer(false, failure.reply());
  } catch (const std::exception& error) {
    util::logger("sorvantide_lib")->error("Command {} failed unexpectedly: {}", spec.name, error.what());
    message.answer(false, OrderedJson(std::string(error.what())));
  } catch (...) {
    message.answer(false, OrderedJson("Command " + spec.name + " failed"));
  }
}

bool Dispatcher::invoke_handler(InvokeMessage message) {
  const CommandSpec* spec = table_.find(message.name);
  if (spec == nullptr) return false;
  // The permission check comes before anything runs: a window reaches only the
  // commands the catalogue grants it.
  if (!spec->callable_from(message.window_label)) {
    message.answer(false, OrderedJson(not_allowed_message(message.name)));
    return true;
  }
  if (spec->kind == CommandKind::Sync) {
    run_command(*spec, message, app_);
    return true;
  }
  // The task and this function share the message, so when the executor refuses the task it can
  // still be answered below.
  auto shared = std::make_shared<InvokeMessage>(std::move(message));
  AppHandle& app = app_;
  auto run = [spec, shared, &app] { run_command(*spec, *shared, app); };
  const bool posted = spec->kind == CommandKind::Blocking ? app_.executor().spawn_blocking(std::move(run))
                                                          : app_.executor().spawn(std::move(run));
  if (!posted) shared->answer(false, OrderedJson("Command " + spec->name + " was interrupted"));
  return true;
}

}  // namespace sorvantide::lib
