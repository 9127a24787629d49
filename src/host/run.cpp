#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <glib.h>

#include "ai/ai_client.hpp"
#include "host/desktop_host.hpp"
#include "host/host.hpp"
#include "host/ipc_request.hpp"
#include "host/single_instance.hpp"
#include "languagetool/server.hpp"
#include "languagetool_packages/package_service.hpp"
#include "app/commands.hpp"
#include "lib/startup.hpp"
#include "app/trados_link.hpp"
#include "platform/desktop_open.hpp"
#include "update/update_service.hpp"
#include "util/atomic_file.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"

namespace sorvantide::host {
namespace {

auto log() { return util::logger("sorvantide_host"); }

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

bool env_flag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// Builds the application context on a thread of its own with an 8 MiB stack.
std::variant<AppContext, std::string> build_context_on_large_stack() {
  struct Job {
    std::variant<AppContext, std::string> result = std::string("the context thread did not run");
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        try {
          job->result = build_app_context();
        } catch (const std::exception& error) {
          job->result = std::string(error.what());
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) return std::string("could not start the context thread: ") + std::strerror(created);
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

// The animation preference: GTK's `gtk-enable-animations` off means reduce motion.
std::variant<bool, std::string> read_reduce_motion() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return std::string("Could not read the desktop animation preference: no GTK settings");
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return !animations;
}

// Diagnostic commands for the benchmarks and the end-to-end suite, registered only
// when they ask for them: a text of about `size` bytes, and a burst of `count` channel
// messages sent from parallel tasks followed by an event to every window.
// The text is "a"s with a newline every 64 bytes, or with `pattern` as many whole
// repeats of it as fit (multi-byte text); a text reply, or a JSON string with `json`.
std::string bench_text(std::size_t size, const std::optional<std::string>& pattern) {
  if (!pattern) {
    std::string text(size, 'a');
    for (std::size_t i = 0; i < text.size(); i += 64) text[i] = '\n';
    return text;
  }
  if (pattern->empty()) throw lib::CommandFailure("pattern must not be empty");
  std::string text;
  text.reserve(size / pattern->size() * pattern->size());
  for (std::size_t i = 0; i < size / pattern->size(); ++i) text += *pattern;
  return text;
}

void register_bench_commands(lib::CommandTable& table) {
  table.add({"bench_text_payload", lib::CommandKind::Async, {lib::kMainLabel}, [](const lib::CommandArgs& args, lib::AppHandle&) {
               const auto size = args.get<std::size_t>("size");
               std::string text = bench_text(size, args.optional<std::string>("pattern"));
               if (args.optional<bool>("json").value_or(false)) return lib::CommandResult(OrderedJson(std::move(text)));
               return lib::CommandResult(lib::TextReply{std::move(text)});
             }});
  table.add({"bench_channel_burst", lib::CommandKind::Async, {lib::kMainLabel}, [](const lib::CommandArgs& args, lib::AppHandle& app) {
               const lib::Channel channel = args.channel("channel");
               const auto total = args.get<std::uint64_t>("count");
               std::atomic<std::uint64_t> next{0};
               std::vector<std::thread> senders;
               for (int i = 0; i < 4; ++i) {
                 senders.emplace_back([&] {
                   for (auto n = next++; n < total; n = next++) {
                     app.send_channel_message(channel.window_label, channel.id, Json{{"sent", n}});
                   }
                 });
               }
               for (auto& sender : senders) sender.join();
               app.emit_event("bench-burst-done", Json{{"count", total}});
               return lib::CommandResult(OrderedJson(nullptr));
             }});
  table.add({"bench_live_ipc_requests", lib::CommandKind::Sync, {lib::kMainLabel}, [](const lib::CommandArgs&, lib::AppHandle&) {
               return lib::CommandResult(OrderedJson(live_ipc_requests()));
             }});
}

}  // namespace

lib::CommandTable DesktopHost::build_host_command_table() {
  lib::DesktopServices desktop;
  desktop.reduce_motion = read_reduce_motion;
  desktop.open_url = [](const std::string& url) { return platform::open_uri_with_default_handler(url); };
  desktop.show_in_folder = [](const std::string& folder, const std::string& item) {
    return platform::show_in_file_manager(folder, item);
  };
  lib::CommandTable table = app::build_command_table(std::move(desktop));
  if (env_flag("SORVANTIDE_BENCH_COMMANDS")) register_bench_commands(table);
  return table;
}

namespace {

// Whether OpenGL here can only be Mesa's software rasteriser: the environment asks for
// it, or the machine has no GPU render node.
bool software_gl_only() {
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced != nullptr && *forced != '\0' && std::string_view(forced) != "0" && std::string_view(forced) != "false") return true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

}  // namespace

int run() {
  // A write past the file-size limit fails with EFBIG and is reported, instead of ending
  // the application.
  util::ignore_file_size_signal();
  // Without a GPU, WebKit's accelerated compositing runs on the CPU through Mesa's
  // software rasteriser; measured under Xvfb, every frame of the main window (its first
  // paint after the hand-off, wheel scrolling, a switch of the results view) then took
  // several times longer than WebKit drawing without compositing. Set before WebKit
  // starts and before any other thread, so the web processes inherit it; a value the
  // user set is kept.
  if (software_gl_only()) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  // A second launch hands over to the first process before touching the display.
  auto runtime_dir = util::runtime_dir();
  if (auto* error = std::get_if<std::string>(&runtime_dir)) {
    log()->error("Single-instance check failed: {}", *error);
    return 1;
  }
  auto claim = claim_single_instance(std::get<std::filesystem::path>(runtime_dir), lib::kAppIdentifier);
  if (std::holds_alternative<AlreadyRunning>(claim)) return 0;
  if (auto* error = std::get_if<std::string>(&claim)) {
    log()->error("Single-instance check failed: {}", *error);
    return 1;
  }
  auto& instance = std::get<SingleInstanceServer>(claim);

  if (!gtk_init_check(nullptr, nullptr)) {
    log()->error("Cannot open the display");
    return 1;
  }

  auto context = build_context_on_large_stack();
  if (auto* error = std::get_if<std::string>(&context)) {
    log()->error("Could not build the application context: {}", *error);
    return 1;
  }

  HostOptions options;
  options.automation = env_flag("SORVANTIDE_AUTOMATION");
  options.web_extension = !env_flag("SORVANTIDE_NO_WEB_EXTENSION");
  // The end-to-end harness runs several applications on one machine; each gets a jump
  // server port of its own. Outside automation the port is always 23579.
  if (const char* port = std::getenv("SORVANTIDE_JUMP_PORT"); options.automation && port != nullptr) {
    const int value = std::atoi(port);
    if (value > 0 && value < 65536) app::trados_link().set_jump_port(static_cast<std::uint16_t>(value));
  }
  // Likewise the grammar server's port, so that a test never meets an application that
  // is running beside it. Outside automation the port is always 23580.
  if (const char* port = std::getenv("SORVANTIDE_GRAMMAR_PORT"); options.automation && port != nullptr) {
    const int value = std::atoi(port);
    if (value > 0 && value < 65536) languagetool::set_grammar_port(static_cast<std::uint16_t>(value));
  }
  // The harness's package service: a loopback HTTPS host with a CA of its own. The host
  // name rules stay those of production.
  if (const char* ca = std::getenv("SORVANTIDE_TEST_PACKAGE_CA"); options.automation && ca != nullptr) {
    const char* route = std::getenv("SORVANTIDE_TEST_PACKAGE_CONNECT_TO");
    languagetool_packages::set_package_test_wiring(ca, route ? std::vector<std::string>{route} : std::vector<std::string>{});
  }
  // The harness's update service, likewise on loopback under the real service's name.
  if (const char* ca = std::getenv("SORVANTIDE_TEST_UPDATE_CA"); options.automation && ca != nullptr) {
    const char* route = std::getenv("SORVANTIDE_TEST_UPDATE_CONNECT_TO");
    update::set_update_test_wiring(ca, route ? std::vector<std::string>{route} : std::vector<std::string>{});
  }
  // The harness's stand-in AI provider is signed by a test authority made for the run.
  if (const char* ca_file = std::getenv("SORVANTIDE_AI_CA_FILE"); options.automation && ca_file != nullptr && *ca_file != '\0') {
    ai::trust_only_ca_file(ca_file);
  }
  DesktopHost host(std::move(std::get<AppContext>(context)), options);

  // Launches are answered off the main thread; the window is raised on it, once for a
  // burst of launches.
  instance.start([&host, &instance] {
    (void)host.post_to_main([&host, &instance] {
      instance.launch_handled();
      lib::on_second_instance(host);
    });
  });

  const int code = host.run();
  instance.stop();  // before the host it posts to goes
  // The grammar server this process started ends with it.
  languagetool::stop_managed_lt_server();
  return code;
}

}  // namespace sorvantide::host
