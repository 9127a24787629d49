// Developer tool (not shipped): the application's jump server with its real routes on
// a port of the caller's choice, without windows, for load runs (scripts/bench
// jump-load). Check requests go into the real queue, which this tool drains every
// second as the pages would; jumps search the X display named by $DISPLAY, if any.
// Usage: sorvantide-jump-server PORT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "lib/headless_app.hpp"
#include "lib/startup.hpp"
#include "app/trados_link.hpp"

int main(int argc, char** argv) {
  using namespace sorvantide;
  const int port = argc > 1 ? std::atoi(argv[1]) : 0;
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "usage: sorvantide-jump-server PORT\n");
    return 2;
  }
  lib::HeadlessApp app(lib::default_window_configs(), [](const OrderedJson&) {});
  app::TradosLink& link = app::trados_link();
  link.set_jump_port(static_cast<std::uint16_t>(port));
  app::start_jump_server(app, link);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    app.run_main_thread();
    link.check_requests().take_pending();
  }
}
