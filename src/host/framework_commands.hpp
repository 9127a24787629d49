#pragma once
// The framework's own commands (`plugin:` names): window operations for the pages'
// title bar and the file and message dialogs. The caller has already checked the
// window's permission list.
#include <functional>
#include <string>

#include "host/desktop_host.hpp"

namespace sorvantide::host {

// Called once: ok with the result, or not ok with the rejection value.
using FrameworkReply = std::function<void(bool ok, OrderedJson value)>;

// Main thread: shows a save dialog over `window`; `done` receives the chosen path, or
// nullopt when the user cancelled.
void show_save_dialog(HostWindow& window, const lib::SaveDialogRequest& request,
                      std::function<void(std::optional<std::string>)> done);

// Main thread. Returns false, replying nothing, when no such framework command exists.
bool run_framework_command(DesktopHost& host, HostWindow& window, const std::string& name, const Json& args,
                           FrameworkReply reply);

}  // namespace sorvantide::host
