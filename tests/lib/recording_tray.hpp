#pragma once
// A tray icon that records what it was built with and every change made to it; an
// entry id can be made to refuse changes, to provoke the failures of a real tray.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/tray_icon.hpp"

namespace sorvantide::testing {

struct RecordedTray {
  lib::TrayIconSpec spec;
  struct Entry {
    std::string text;
    bool enabled = true;
    lib::TrayEntryKind kind = lib::TrayEntryKind::Item;
  };
  std::map<std::string, Entry> entries;
  std::vector<std::string> changes;  // "text <id> <text>", "enabled <id> <0|1>"
  std::set<std::string> refusing;    // ids whose changes fail

  void add(const std::vector<lib::TrayMenuEntry>& menu) {
    for (const auto& entry : menu) {
      if (!entry.id.empty()) entries[entry.id] = Entry{entry.text, entry.enabled, entry.kind};
      add(entry.children);
    }
  }
  // Chooses a menu entry as the user would.
  void choose(const std::string& id) { spec.on_menu(id); }
};

class RecordingTray final : public lib::TrayIcon {
 public:
  explicit RecordingTray(std::shared_ptr<RecordedTray> record) : record_(std::move(record)) {}

  lib::MaybeError set_text(std::string_view id, const std::string& text) override {
    if (auto error = check(id)) return error;
    record_->entries[std::string(id)].text = text;
    record_->changes.push_back("text " + std::string(id) + " " + text);
    return std::nullopt;
  }
  lib::MaybeError set_enabled(std::string_view id, bool enabled) override {
    if (auto error = check(id)) return error;
    record_->entries[std::string(id)].enabled = enabled;
    record_->changes.push_back("enabled " + std::string(id) + " " + (enabled ? "1" : "0"));
    return std::nullopt;
  }
  lib::MaybeError text(std::string_view id, std::string& text) const override {
    if (auto error = check(id)) return error;
    text = record_->entries.at(std::string(id)).text;
    return std::nullopt;
  }

 private:
  lib::MaybeError check(std::string_view id) const {
    if (record_->entries.count(std::string(id)) == 0) return "no menu entry " + std::string(id);
    if (record_->refusing.count(std::string(id)) > 0) return "menu entry " + std::string(id) + " refused the change";
    return std::nullopt;
  }
  std::shared_ptr<RecordedTray> record_;
};

}  // namespace sorvantide::testing
