/*
 * Plays the desktop host without a desktop: windows are labels with a visible flag, and events,
 * channel messages, save dialogs and exit requests become JSON lines passed to the sink. Tasks
 * posted to the main thread wait in a queue until run_main_thread() is called. The sink and the
 * queue have a mutex each; the window map has none and relies on window calls staying on the main
 * thread.
 */
#include "lib/headless_app.hpp"

namespace sorvantide::lib {

HeadlessApp::HeadlessApp(std::vector<WindowConfig> configs, Sink sink)
    : configs_(std::move(configs)), sink_(std::move(sink)) {}

void HeadlessApp::write(const OrderedJson& line) {
  // Held during the sink call, so lines written from several threads reach it one at a time.
  std::lock_guard lock(sink_mutex_);
  sink_(line);
}

bool HeadlessApp::window_exists(std::string_view label) const { return visible_by_label_.contains(label); }

MaybeError HeadlessApp::known(std::string_view label) const {
  if (!window_exists(label)) return "no window " + std::string(label);
  return std::nullopt;
}

MaybeError HeadlessApp::create_window(const WindowConfig& config) {
  // A label that already exists is no error; its visible flag is overwritten.
  visible_by_label_[config.label] = config.visible;
  return std::nullopt;
}

MaybeError HeadlessApp::show_window(std::string_view label) {
  if (auto error = known(label)) return error;
  visible_by_label_.find(label)->second = true;
  return std::nullopt;
}

MaybeError HeadlessApp::hide_window(std::string_view label) {
  if (auto error = known(label)) return error;
  visible_by_label_.find(label)->second = false;
  return std::nullopt;
}

MaybeError HeadlessApp::focus_window(std::string_view label) { return known(label); }
MaybeError HeadlessApp::unminimize_window(std::string_view label) { return known(label); }

MaybeError HeadlessApp::close_window(std::string_view label) {
  if (auto error = known(label)) return error;
  visible_by_label_.erase(visible_by_label_.find(label));
  return std::nullopt;
}

std::optional<std::string> HeadlessApp::choose_save_path(const SaveDialogRequest& request) {
  OrderedJson line;
  line["dialog"] = "save";
  line["title"] = request.title;
  line["proposedName"] = request.proposed_name;
  // Nobody is there to choose a path, so the request is recorded and answered at once as
  // cancelled.
  line["answer"] = "cancelled";
  write(line);
  return std::nullopt;
}

MaybeError HeadlessApp::post_to_main(std::function<void()> task) {
  std::lock_guard lock(queue_mutex_);
  main_queue_.push_back(std::move(task));
  return std::nullopt;
}

void HeadlessApp::run_main_thread() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex_);
      if (main_queue_.empty()) return;
      task = std::move(main_queue_.front());
      main_queue_.pop_front();
    }
    // Runs with the lock released, so a task may post another. If A is queued alone and posts B,
    // this call runs A, then B, then returns.
    task();
  }
}

void HeadlessApp::emit_event(std::string_view name, const Json& payload) {
  OrderedJson line;
  line["event"] = name;
  line["payload"] = payload;
  write(line);
}

MaybeError HeadlessApp::request_exit(int code) {
  OrderedJson line;
  // The code is only written out; the queue keeps running.
  line["exit"] = code;
  write(line);
  return std::nullopt;
}

void HeadlessApp::send_channel_message(std::string_view window_label, std::uint64_t channel_id,
                                       const Json& message) {
  OrderedJson line;
  line["channel"] = channel_id;
  line["window"] = window_label;
  line["message"] = message;
  write(line);
}

}  // namespace sorvantide::lib
