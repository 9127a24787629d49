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
#include "lib/tray_icon.hpp"
#include "recording_tray.hpp"

namespace sorvantide::testing {

struct FakeWindow {
  lib::WindowConfig config;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  std::string title;
  std::string url;  // the page's address, as the host would serve it
  std::vector<std::string> visits;  // every address navigated to after creation
};

class FakeApp : public lib::AppHandle {
 public:
  explicit FakeApp(std::vector<lib::WindowConfig> configs) : configs_(std::move(configs)) {}

  const std::vector<lib::WindowConfig>& window_configs() const override { return configs_; }
  bool window_exists(std::string_view label) const override { return windows.count(std::string(label)) > 0; }
  lib::MaybeError create_window(const lib::WindowConfig& config) override {
    if (fail_create) return std::string("window system refused");
    windows[config.label] = FakeWindow{config, config.visible, false, false, config.title,
                                       "sorvantide://localhost/" + config.page, {}};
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

  lib::MaybeError set_window_title(std::string_view label, const std::string& title) override {
    return with(label, [&](FakeWindow& w) { w.title = title; });
  }
  lib::MaybeError window_url(std::string_view label, std::string& url) override {
    return with(label, [&](FakeWindow& w) { url = w.url; });
  }
  lib::MaybeError navigate_window(std::string_view label, const std::string& url) override {
    return with(label, [&](FakeWindow& w) {
      w.url = url;
      w.visits.push_back(url);
    });
  }
  lib::MaybeError request_exit(int code) override {
    if (loop_gone) return std::string("event loop closed");
    exit_codes.push_back(code);
    return std::nullopt;
  }
  std::variant<std::unique_ptr<lib::TrayIcon>, std::string> create_tray_icon(const lib::TrayIconSpec& spec) override {
    if (fail_tray) return std::string("no tray here");
    tray = std::make_shared<RecordedTray>();
    tray->spec = spec;
    tray->add(spec.menu);
    return std::unique_ptr<lib::TrayIcon>(std::make_unique<RecordingTray>(tray));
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
  std::vector<int> exit_codes;
  std::shared_ptr<RecordedTray> tray;  // the last tray icon made
  bool fail_tray = false;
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
  // Several blocking threads, as in the application: a waiting command holds one while
  // the tasks it starts (an overlapping request, a second import being refused) need others.
  util::Executor executor_{2, 4};
};

}  // namespace sorvantide::testing
