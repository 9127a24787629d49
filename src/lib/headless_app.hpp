#pragma once
// An AppHandle without a display: windows are records, the "main thread" is a queue
// that the caller runs, every dialog answers "cancelled", and events and channel
// messages go to a sink as JSON lines. `scripts/bench call` runs the real command
// table behind it.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lib/app.hpp"

namespace sorvantide::lib {

class HeadlessApp final : public AppHandle {
 public:
  // `sink` receives one JSON value per event, channel message or dialog, from any thread
  // (one at a time).
  using Sink = std::function<void(const OrderedJson& line)>;
  HeadlessApp(std::vector<WindowConfig> configs, Sink sink);

  const std::vector<WindowConfig>& window_configs() const override { return configs_; }
  bool window_exists(std::string_view label) const override;
  MaybeError create_window(const WindowConfig& config) override;
  MaybeError show_window(std::string_view label) override;
  MaybeError hide_window(std::string_view label) override;
  MaybeError focus_window(std::string_view label) override;
  MaybeError unminimize_window(std::string_view label) override;
  MaybeError close_window(std::string_view label) override;
  std::optional<std::string> choose_save_path(const SaveDialogRequest& request) override;
  MaybeError post_to_main(std::function<void()> task) override;
  util::Executor& executor() override { return executor_; }
  void emit_event(std::string_view name, const Json& payload) override;
  // Written as {"exit": code}; the caller's process goes on.
  MaybeError request_exit(int code) override;
  void send_channel_message(std::string_view window_label, std::uint64_t channel_id, const Json& message) override;

  // Runs the queued main-thread tasks (and those they queue).
  void run_main_thread();

 private:
  void write(const OrderedJson& line);
  MaybeError known(std::string_view label) const;

  std::vector<WindowConfig> configs_;
  Sink sink_;
  std::mutex sink_mutex_;
  std::map<std::string, bool, std::less<>> visible_by_label_;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> main_queue_;
  util::Executor executor_;
};

}  // namespace sorvantide::lib
