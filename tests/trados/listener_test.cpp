// The jump server's listener as the application starts it (run_jump_server), on a
// port the system gave free a moment before: tests never bind the application's own
// port, where a running application may be listening.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/free_port.hpp"
#include "support/raw_http.hpp"
#include "trados/jump_server.hpp"

namespace sorvantide::testing {
namespace {

using namespace std::chrono_literals;

trados::JumpRoutes answering_routes() {
  trados::JumpRoutes routes;
  routes.identity = [](const trados::JumpHeaders&) { return trados::JumpAnswer{200, R"({"who":"first"})"}; };
  routes.check = [](const trados::JumpHeaders&, const std::string&) { return trados::JumpAnswer{202, "{}"}; };
  routes.jump = [](const std::string&, const std::optional<std::string>&) {
    return trados::GotoOutcome(trados::GotoSegmentResult{true, false});
  };
  return routes;
}

// The inode of the socket listening on 127.0.0.1:`port`, from /proc/net/tcp.
std::string listening_inode(std::uint16_t port) {
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (local == wanted && state == "0A") return inode;
  }
  return {};
}

// Whether the descriptor of socket `inode` in this process is closed on exec.
std::optional<bool> close_on_exec(const std::string& inode) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored).string() != "socket:[" + inode + "]") continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("flags:", 0) == 0) return (std::stoul(line.substr(6), nullptr, 8) & 02000000) != 0;
    }
  }
  return std::nullopt;
}

TEST(JumpServerListener, ServesOnLoopbackClosedOnExecAndASecondServerGivesUp) {
  const std::uint16_t port = free_loopback_port();
  std::thread([port] { trados::run_jump_server(answering_routes(), port); }).detach();  // runs until the process ends
  const std::string host = "Host: localhost:" + std::to_string(port) + "\r\n";
  std::string answer;
  for (int i = 0; i < 250 && status_line(answer) != "HTTP/1.1 200 OK"; ++i) {
    answer = raw_exchange(port, "GET /sorvantide-qa/info HTTP/1.1\r\n" + host + "\r\n");
    if (status_line(answer) != "HTTP/1.1 200 OK") std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(answer_body(answer), R"({"who":"first"})");

  const std::string inode = listening_inode(port);
  ASSERT_FALSE(inode.empty()) << "nothing listens on 127.0.0.1:" << port;
  EXPECT_EQ(close_on_exec(inode), true);

  // A second server cannot bind: its thread body returns, and the first one still answers.
  trados::run_jump_server(answering_routes(), port);
  EXPECT_EQ(answer_body(raw_exchange(port, "GET /sorvantide-qa/info HTTP/1.1\r\n" + host + "\r\n")),
            R"({"who":"first"})");
}

}  // namespace
}  // namespace sorvantide::testing
