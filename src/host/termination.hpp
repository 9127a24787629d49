#pragma once
// Ending the process on SIGTERM and SIGINT, also when its main loop is stuck. GLib's own
// signal sources are dispatched by the main loop, so a loop held up in a handler never
// sees them; here the signal handler only wakes a thread of its own, which asks the loop
// to quit and gives the process a grace period to end by itself. A second signal, or the
// end of the grace period, ends the process at once by the signal's default action.
#include <chrono>
#include <functional>

namespace sorvantide::host {

// Installs the handlers for SIGTERM and SIGINT (once per process; a later call only
// changes `request_quit` and `grace`). `request_quit` runs on a thread of its own, at any
// time until the process ends: it must hold what it needs (a reference to the loop it
// quits) and be safe to call from there, as g_main_loop_quit is.
void watch_for_termination(std::function<void()> request_quit, std::chrono::milliseconds grace);

}  // namespace sorvantide::host
