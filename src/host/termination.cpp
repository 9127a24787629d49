#include "host/termination.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace sorvantide::host {
namespace {

int wake_pipe[2] = {-1, -1};
std::atomic<int> signals_seen{0};

std::mutex watch_mutex;
std::function<void()> quit_request;
std::chrono::milliseconds grace_period{0};

// The signal's default action for the whole process, whichever thread runs this.
[[noreturn]] void end_by_default_action(int signal_number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::kill(::getpid(), signal_number);
  // Delivered before kill returns to an unblocked thread; this is a last resort.
  ::_exit(128 + signal_number);
}

void write_notice(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  (void)!::write(STDERR_FILENO, text, length);
}

// Async-signal-safe: an atomic counter, write(2) and the default action.
void on_signal(int signal_number) {
  if (signals_seen.fetch_add(1) == 0) {
    const char byte = static_cast<char>(signal_number);
    (void)!::write(wake_pipe[1], &byte, 1);
    return;
  }
  write_notice("sorvantide: second termination signal, ending now\n");
  end_by_default_action(signal_number);
}

void watch() {
  char byte = 0;
  while (::read(wake_pipe[0], &byte, 1) != 1) {
    if (errno != EINTR) return;
  }
  const int signal_number = static_cast<unsigned char>(byte);
  std::function<void()> quit;
  std::chrono::milliseconds grace{0};
  {
    std::lock_guard lock(watch_mutex);
    quit = quit_request;
    grace = grace_period;
  }
  // Asked on a thread of its own: should the request itself get stuck on the loop's
  // locks, the grace period still runs out.
  if (quit) std::thread(std::move(quit)).detach();
  std::this_thread::sleep_for(grace);
  write_notice("sorvantide: the application did not end after a termination signal, ending now\n");
  end_by_default_action(signal_number);
}

}  // namespace

void watch_for_termination(std::function<void()> request_quit, std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(watch_mutex);
    quit_request = std::move(request_quit);
    grace_period = grace;
  }
  static std::once_flag installed;
  std::call_once(installed, [] {
    if (::pipe2(wake_pipe, O_CLOEXEC) != 0) return;
    std::thread(watch).detach();
    struct sigaction action {};
    action.sa_handler = on_signal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
  });
}

}  // namespace sorvantide::host
