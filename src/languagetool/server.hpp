#pragma once
// The grammar server process: the readiness probe, the start and the stop. Any server
// answering on the grammar port is used; only the child this process started is ever
// stopped.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "languagetool/discovery.hpp"
#include "languagetool/status.hpp"

namespace sorvantide::languagetool {

inline constexpr std::uint16_t kGrammarPort = 23580;

// The port the grammar server is started on and looked for: kGrammarPort. Only tests
// set another (a free one), so that a running application does not disturb them.
std::uint16_t grammar_port();
void set_grammar_port(std::uint16_t port);

// GET /v2/languages on 127.0.0.1:`port`, no proxy, 600 ms in all: true on a 2xx answer.
bool is_lt_server_ready(std::uint16_t port);

// The clock and the pause of the readiness wait, replaceable so a test can run the
// 16-second wait without waiting 16 seconds.
struct ReadinessClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> pause;  // default: sleep the thread
};

// The class path entries of a server start, in order.
std::vector<std::string> lt_class_path(const std::filesystem::path& root, const std::filesystem::path& rule_folder,
                                       const std::filesystem::path& jar_folder);
// The launcher's arguments after the program name.
std::vector<std::string> lt_server_arguments(const std::vector<std::string>& class_path);

// Makes sure a server answers on the grammar port; the status record, or the message.
std::variant<LtStatus, std::string> ensure_lt_server(const LtSearchBases& bases, const ReadinessClock& clock = {});

// Kills and reaps the child this process started, if any.
void stop_managed_lt_server();

// Whether the slot holds a child of ours (for tests and the exit path's log).
bool has_managed_lt_server();

}  // namespace sorvantide::languagetool
