#include "host/framework_commands.hpp"

#include <map>

#include "host/file_filter_pattern.hpp"
#include "host/gobject_ptr.hpp"
#include "host/window_frame.hpp"

namespace sorvantide::host {
namespace {

void add_filter(GtkFileChooser* chooser, const std::string& name, const std::vector<std::string>& extensions) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, name.c_str());
  for (const auto& extension : extensions) {
    gtk_file_filter_add_pattern(filter, extension_glob(extension).c_str());
  }
  gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
}

// `filters`: [{name, extensions: ["xlsx", …]}] become the chooser's filters; extensions
// match in any letter case.
void add_filters(GtkFileChooser* chooser, const lib::CommandArgs& args) {
  for (const auto& filter : args.optional<std::vector<lib::FileDialogFilter>>("filters").value_or(
           std::vector<lib::FileDialogFilter>{})) {
    add_filter(chooser, filter.name, filter.extensions);
  }
}

OrderedJson chosen_paths(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    gchar* path = gtk_file_chooser_get_filename(chooser);
    if (path == nullptr) return nullptr;
    OrderedJson result = path;
    g_free(path);
    return result;
  }
  OrderedJson result = OrderedJson::array();
  GSList* paths = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = paths; item != nullptr; item = item->next) {
    result.push_back(static_cast<const char*>(item->data));
    g_free(item->data);
  }
  g_slist_free(paths);
  return result;
}

// The answered dialog goes once the main loop is idle, never inside its own "response".
// The chooser answers from the middle of GTK's work: a typed location is checked with an
// asynchronous query, and the answer comes from that query's callback, inside the
// dialog's own signal emissions. Finalising the chooser there disposes its widgets and
// cancels their pending GIO operations (folder loads, completions) under that callback,
// while GIO's worker threads finish those same operations and disconnect from the
// cancellables; under load that left the main thread and the worker pool waiting on each
// other for good. From an idle callback the chooser is torn down on a clean stack.
void release_when_idle(GtkNativeDialog* dialog) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, dialog,
                  g_object_unref);
}

// Shows a native file chooser without blocking the loop; replies when it is answered.
void run_file_chooser(HostWindow& window, GtkFileChooserAction action, const lib::CommandArgs& args,
                      FrameworkReply reply) {
  const auto title = args.optional<std::string>("title");
  const bool multiple = action == GTK_FILE_CHOOSER_ACTION_OPEN && args.optional<bool>("multiple").value_or(false);
  // Held until the response handler takes it over: a bad argument below frees it.
  GObjectPtr<GtkFileChooserNative> dialog(
      gtk_file_chooser_native_new(title.value_or(action == GTK_FILE_CHOOSER_ACTION_SAVE ? "Save" : "Open").c_str(),
                                  GTK_WINDOW(window.window), action, nullptr, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  add_filters(chooser, args);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (auto default_path = args.optional<std::string>("defaultPath")) {
      const std::filesystem::path path(*default_path);
      if (path.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    }
  }
  if (action == GTK_FILE_CHOOSER_ACTION_OPEN) {
    // An open dialog's default path is the folder it starts in.
    if (auto default_path = args.optional<std::string>("defaultPath"); default_path && !default_path->empty()) {
      gtk_file_chooser_set_current_folder(chooser, default_path->c_str());
    }
  }
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  struct Pending {
    FrameworkReply reply;
    bool multiple;
  };
  auto* pending = new Pending{std::move(reply), multiple};
  // The response handler owns the dialog from here on and lets it go once the loop is idle.
  GtkFileChooserNative* shown = dialog.release();
  g_signal_connect(shown, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                     release_when_idle(native);
                     std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                     OrderedJson result = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) result = chosen_paths(GTK_FILE_CHOOSER(native), pending->multiple);
                     pending->reply(true, std::move(result));
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(shown));
}

void run_message_dialog(HostWindow& window, const lib::CommandArgs& args, FrameworkReply reply) {
  const auto message = args.get<std::string>("message");
  const auto kind = args.optional<std::string>("kind").value_or("info");
  const auto title = args.optional<std::string>("title");
  const GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window.window), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                             message.c_str());
  if (title) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  auto* pending = new FrameworkReply(std::move(reply));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer data) {
                     std::unique_ptr<FrameworkReply> reply(static_cast<FrameworkReply*>(data));
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     (*reply)(true, nullptr);
                   }),
                   pending);
  gtk_widget_show(dialog);
}

using Handler = void (*)(DesktopHost&, HostWindow&, const lib::CommandArgs&, FrameworkReply&);

const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> table{
      {"plugin:window|minimize",
       [](DesktopHost&, HostWindow& w, const lib::CommandArgs&, FrameworkReply& reply) {
         gtk_window_iconify(GTK_WINDOW(w.window));
         reply(true, nullptr);
       }},
      {"plugin:window|toggle_maximize",
       [](DesktopHost&, HostWindow& w, const lib::CommandArgs&, FrameworkReply& reply) {
         if (gtk_window_is_maximized(GTK_WINDOW(w.window))) {
           gtk_window_unmaximize(GTK_WINDOW(w.window));
         } else {
           gtk_window_maximize(GTK_WINDOW(w.window));
         }
         reply(true, nullptr);
       }},
      {"plugin:window|close",
       [](DesktopHost& host, HostWindow& w, const lib::CommandArgs&, FrameworkReply& reply) {
         // Answer first: closing may destroy the window that asked.
         reply(true, nullptr);
         host.request_close(w);
       }},
      {"plugin:window|is_maximized",
       [](DesktopHost&, HostWindow& w, const lib::CommandArgs&, FrameworkReply& reply) {
         reply(true, static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(w.window))));
       }},
      {"plugin:window|start_dragging",
       [](DesktopHost&, HostWindow& w, const lib::CommandArgs&, FrameworkReply& reply) {
         start_move_drag(w);
         reply(true, nullptr);
       }},
      {"plugin:window|start_resize_dragging",
       [](DesktopHost&, HostWindow& w, const lib::CommandArgs& args, FrameworkReply& reply) {
         const auto edge = parse_resize_edge(args.get<std::string>("edge"));
         if (!edge) args.reject("edge", "expected one of n, s, e, w, ne, nw, se, sw");
         start_resize_drag(w, *edge);
         reply(true, nullptr);
       }},
      {"plugin:dialog|open",
       [](DesktopHost&, HostWindow& w, const lib::CommandArgs& args, FrameworkReply& reply) {
         run_file_chooser(w, GTK_FILE_CHOOSER_ACTION_OPEN, args, std::move(reply));
       }},
      {"plugin:dialog|save",
       [](DesktopHost&, HostWindow& w, const lib::CommandArgs& args, FrameworkReply& reply) {
         run_file_chooser(w, GTK_FILE_CHOOSER_ACTION_SAVE, args, std::move(reply));
       }},
      {"plugin:dialog|message",
       [](DesktopHost&, HostWindow& w, const lib::CommandArgs& args, FrameworkReply& reply) {
         run_message_dialog(w, args, std::move(reply));
       }},
  };
  return table;
}

}  // namespace

void show_save_dialog(HostWindow& window, const lib::SaveDialogRequest& request,
                      std::function<void(std::optional<std::string>)> done) {
  GObjectPtr<GtkFileChooserNative> dialog(
      gtk_file_chooser_native_new(request.title.empty() ? "Save" : request.title.c_str(), GTK_WINDOW(window.window),
                                  GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  for (const auto& filter : request.filters) add_filter(chooser, filter.name, filter.extensions);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!request.proposed_name.empty()) gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
  auto* pending = new std::function<void(std::optional<std::string>)>(std::move(done));
  // The response handler owns the dialog from here on and lets it go once the loop is idle.
  GtkFileChooserNative* shown = dialog.release();
  g_signal_connect(shown, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                     release_when_idle(native);
                     std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
                         static_cast<std::function<void(std::optional<std::string>)>*>(data));
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
                         path = chosen;
                         g_free(chosen);
                       }
                     }
                     (*done)(std::move(path));
                   }),
                   pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(shown));
}

bool run_framework_command(DesktopHost& host, HostWindow& window, const std::string& name, const Json& args,
                           FrameworkReply reply) {
  auto found = handlers().find(name);
  if (found == handlers().end()) return false;
  // Arguments decode as the application's commands' do, with the same "invalid args"
  // message; a handler reads them before it shows anything.
  try {
    found->second(host, window, lib::CommandArgs(name, args, window.label), reply);
  } catch (const lib::CommandFailure& failure) {
    if (reply) reply(false, failure.reply());
  } catch (const std::exception& error) {
    if (reply) reply(false, "Command " + name + " failed: " + error.what());
  }
  return true;
}

}  // namespace sorvantide::host
