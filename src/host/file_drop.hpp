#pragma once
// Files dragged from the desktop onto a window reach its page as events with real
// paths: sorvantide-drag-enter, sorvantide-drag-leave and sorvantide-drag-drop.
#include "host/desktop_host.hpp"

namespace sorvantide::host {

void enable_file_drop(DesktopHost& host, HostWindow& window);
// Before the window goes away: later drag callbacks then find nothing to report to.
void disable_file_drop(HostWindow& window);

}  // namespace sorvantide::host
