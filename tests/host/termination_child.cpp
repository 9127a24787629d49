// A stand-in for the application's main thread under the termination watch, for
// termination_test: `termination_child MODE GRACE_MS`. It runs a GLib main loop with the
// watch installed; MODE "answering" leaves the loop free, MODE "stuck" blocks the main
// thread inside a loop callback for good (on a futex, as a dead-locked handler does).
// It prints "ready" once the loop runs (and, when stuck, is about to block) and
// "quit requested" when the watch asks the loop to quit.
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/termination.hpp"

namespace {
void say(const char* line) { (void)!::write(STDOUT_FILENO, line, std::strlen(line)); }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const bool stuck = std::strcmp(argv[1], "stuck") == 0;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  sorvantide::host::watch_for_termination(
      [loop = g_main_loop_ref(loop)] {
        say("quit requested\n");
        g_main_loop_quit(loop);
      },
      std::chrono::milliseconds(std::atoll(argv[2])));
  g_idle_add(
      [](gpointer stuck) -> gboolean {
        say("ready\n");
        if (stuck != nullptr) {
          std::mutex mutex;
          std::condition_variable never;
          std::unique_lock lock(mutex);
          never.wait(lock, [] { return false; });
        }
        return G_SOURCE_REMOVE;
      },
      stuck ? loop : nullptr);
  g_main_loop_run(loop);
  say("loop ended\n");
  return 0;
}
