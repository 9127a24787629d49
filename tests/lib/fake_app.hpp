#pragma once
// An in-memory AppHandle: windows are records, the "main thread" is a queue that the
// test pumps, and events are collected for inspection.
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "lib/app.hpp"

namespace sorvantide::testing {

struct FakeWindow {
  lib::WindowConfig config;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
};

class FakeApp : public lib::AppHandle {
 public:
  explicit FakeApp(std::vector<lib::WindowConfig> configs) : configs_(std::move(configs)) {}

  const std::vector<lib::WindowConfig>& window_configs() const override { return configs_; }
  bool window_exists(std::string_view label) const override { return windows.count(std::string(label)) > 0; }
  lib::MaybeError create_window(const lib::WindowConfig& config) override {
    if (fail_create) return std::string("window system refused");
    windows[config.label] = FakeWindow{config, config.visible, false, false};
    ++created;
    return std::nullopt;
  }
  lib::MaybeError show_window(std::string_view label) override {
    return with(label, [](FakeWindow& w) { w.visible = true; w.minimized = false; });
  }
  lib::MaybeError hide_window(std::string_view label) override {
    if (fail_hide) return std::string("hide refused");
    return with(label, [](FakeWindow& w) { w.visible = false; });
  }
  lib::MaybeError focus_window(std::string_view label) override {
    return with(label, [](FakeWindow& w) { w.focused = true; });
  }
  lib::MaybeError unminimize_window(std::string_view label) override {
    return with(label, [](FakeWindow& w) { w.minimized = false; });
  }
  lib::MaybeError close_window(std::string_view label) override {
    if (windows.erase(std::string(label)) == 0) return std::string("no such window");
    return std::nullopt;
  }

  std::optional<std::string> choose_save_path(const lib::SaveDialogRequest& request) override {
    std::lock_guard lock(mutex_);
    save_requests.push_back(request);
    return save_answer;
  }

  lib::MaybeError post_to_main(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (loop_gone) return std::string("event loop closed");
    main_queue_.push_back(std::move(task));
    return std::nullopt;
  }
  util::Executor& executor() override { return executor_; }
  void emit_event(std::string_view name, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(name), payload);
  }
  void send_channel_message(std::string_view window_label, std::uint64_t channel_id, const Json& message) override {
    std::lock_guard lock(mutex_);
    channel_messages.push_back({std::string(window_label), channel_id, message});
  }

  // Runs queued main-thread tasks; returns how many ran.
  int pump() {
    int ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (main_queue_.empty()) return ran;
        task = std::move(main_queue_.front());
        main_queue_.pop_front();
      }
      task();
      ++ran;
    }
  }
  // Throws every queued main-thread task away without running it (the loop went away).
  void drop_main_queue() {
    std::lock_guard lock(mutex_);
    main_queue_.clear();
  }

  std::map<std::string, FakeWindow> windows;
  std::vector<std::pair<std::string, Json>> events;
  struct ChannelMessage {
    std::string window_label;
    std::uint64_t channel_id;
    Json message;
  };
  std::vector<ChannelMessage> channel_messages;
  // The channel messages so far; safe while commands still send.
  std::vector<ChannelMessage> channel_messages_so_far() {
    std::lock_guard lock(mutex_);
    return channel_messages;
  }
  std::vector<lib::SaveDialogRequest> save_requests;
  std::optional<std::string> save_answer;  // what the user "chooses"; nullopt: cancel
  int created = 0;
  bool fail_create = false;
  bool fail_hide = false;
  bool loop_gone = false;

 private:
  template <class F>
  lib::MaybeError with(std::string_view label, F change) {
    auto it = windows.find(std::string(label));
    if (it == windows.end()) return std::string("no such window");
    change(it->second);
    return std::nullopt;
  }
  std::vector<lib::WindowConfig> configs_;
  std::mutex mutex_;
  std::deque<std::function<void()>> main_queue_;
  util::Executor executor_{2, 1};
};

}  // namespace sorvantide::testing
