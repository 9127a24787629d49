/*
 * Turns a tray specification into a GTK menu attached to an Ayatana indicator, then changes or
 * reads single entries by id. The constructor builds the whole menu before the indicator gets it,
 * and records each entry with an id in a map that later lookups go through. Choices travel the
 * other way: GTK's "activate" signal leads to the entry's stored id, which is passed to the
 * callback from the specification.
 */
#include "host/tray_icon_gtk.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>

namespace sorvantide::host {
namespace {

// A themed icon every desktop has, since the application ships no window icon of its own.
constexpr const char* kIconName = "application-x-executable";

class AppIndicatorTray final : public lib::TrayIcon {
 public:
  // The signal handlers connected here keep the raw `this`, so the object must stay at one
  // address; create_app_indicator therefore builds it on the heap.
  explicit AppIndicatorTray(const lib::TrayIconSpec& spec) : on_menu_(spec.on_menu) {
    menu_ = gtk_menu_new();
    // A new menu's reference is floating; sinking it makes it this object's own, which the
    // destructor's unref gives back.
    g_object_ref_sink(menu_);
    add_entries(GTK_MENU_SHELL(menu_), spec.menu);
    gtk_widget_show_all(menu_);
    indicator_ = app_indicator_new(spec.id.c_str(), kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(indicator_, spec.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }
  ~AppIndicatorTray() override {
    if (indicator_ != nullptr) g_object_unref(indicator_);
    if (menu_ != nullptr) g_object_unref(menu_);
  }
  AppIndicatorTray(const AppIndicatorTray&) = delete;
  AppIndicatorTray& operator=(const AppIndicatorTray&) = delete;

  bool built() const { return indicator_ != nullptr && menu_ != nullptr; }

  lib::MaybeError set_text(std::string_view id, const std::string& text) override {
    GtkWidget* item = find(id);
    if (item == nullptr) return "no menu entry " + std::string(id);
    // Only a real change touches the menu: every change makes the indicator send its
    // menu again.
    const char* current = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (current == nullptr || text != current) gtk_menu_item_set_label(GTK_MENU_ITEM(item), text.c_str());
    return std::nullopt;
  }
  lib::MaybeError set_enabled(std::string_view id, bool enabled) override {
    GtkWidget* item = find(id);
    if (item == nullptr) return "no menu entry " + std::string(id);
    // Compares the entry's own flag, not the effective state inherited from its parents, and skips
    // the call when nothing changes, as set_text does.
    if ((gtk_widget_get_sensitive(item) != FALSE) != enabled) gtk_widget_set_sensitive(item, enabled ? TRUE : FALSE);
    return std::nullopt;
  }
  // With an unknown id the output `text` is left as it was.
  lib::MaybeError text(std::string_view id, std::string& text) const override {
    GtkWidget* item = find(id);
    if (item == nullptr) return "no menu entry " + std::string(id);
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    text = label != nullptr ? label : "";
    return std::nullopt;
  }

 private:
  // Recurses into submenus, yet all levels share one `items_` map, so ids must be unique across
  // the whole menu. With a duplicate, both entries are shown but the one stored last is the one
  // find returns; a submenu is stored after its children. Separators are not stored.
  void add_entries(GtkMenuShell* shell, const std::vector<lib::TrayMenuEntry>& entries) {
    for (const auto& entry : entries) {
      if (entry.kind == lib::TrayEntryKind::Separator) {
        gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
      // The id travels with the widget: a menu's "activate" names the entry chosen.
      g_object_set_data_full(G_OBJECT(item), "sorvantide-entry", g_strdup(entry.id.c_str()), g_free);
      if (entry.kind == lib::TrayEntryKind::Submenu) {
        GtkWidget* submenu = gtk_menu_new();
        add_entries(GTK_MENU_SHELL(submenu), entry.children);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
      } else {
        g_signal_connect(item, "activate", G_CALLBACK(&AppIndicatorTray::on_activate), this);
      }
      gtk_menu_shell_append(shell, item);
      items_[entry.id] = item;
    }
  }

  static void on_activate(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<AppIndicatorTray*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "sorvantide-entry"));
    if (id != nullptr && tray->on_menu_) tray->on_menu_(id);
  }

  GtkWidget* find(std::string_view id) const {
    auto found = items_.find(std::string(id));
    return found == items_.end() ? nullptr : found->second;
  }

  std::function<void(const std::string&)> on_menu_;
  GtkWidget* menu_ = nullptr;
  AppIndicator* indicator_ = nullptr;
  // Borrowed pointers, kept alive by the reference on `menu_`; no entry is removed after
  // construction.
  std::map<std::string, GtkWidget*> items_;
};

}  // namespace

std::variant<std::unique_ptr<lib::TrayIcon>, std::string> create_app_indicator(const lib::TrayIconSpec& spec) {
  auto tray = std::make_unique<AppIndicatorTray>(spec);
  if (!tray->built()) return std::string("the tray icon could not be built");
  return std::unique_ptr<lib::TrayIcon>(std::move(tray));
}

}  // namespace sorvantide::host
