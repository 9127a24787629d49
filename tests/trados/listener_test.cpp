// The jump server on its real address, 127.0.0.1:23579, as the application starts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

// The inode of the socket listening on 127.0.0.1:23579, from /proc/net/tcp.
std::string listening_inode() {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (local == "0100007F:5C1B" && state == "0A") return inode;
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

TEST(JumpServerOnItsPort, ServesOnLoopbackClosedOnExecAndASecondServerGivesUp) {
  std::thread([] { trados::run_jump_server(answering_routes()); }).detach();  // runs until the process ends
  std::string answer;
  for (int i = 0; i < 250 && status_line(answer) != "HTTP/1.1 200 OK"; ++i) {
    answer = raw_exchange(trados::kJumpServerPort,
                          "GET /sorvantide-qa/info HTTP/1.1\r\nHost: localhost:23579\r\n\r\n");
    if (status_line(answer) != "HTTP/1.1 200 OK") std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(answer_body(answer), R"({"who":"first"})");

  const std::string inode = listening_inode();
  ASSERT_FALSE(inode.empty()) << "nothing listens on 127.0.0.1:23579";
  EXPECT_EQ(close_on_exec(inode), true);

  // A second server cannot bind: its thread body returns, and the first one still answers.
  trados::run_jump_server(answering_routes());
  EXPECT_EQ(answer_body(raw_exchange(trados::kJumpServerPort,
                                     "GET /sorvantide-qa/info HTTP/1.1\r\nHost: 127.0.0.1:23579\r\n\r\n")),
            R"({"who":"first"})");
}

}  // namespace
}  // namespace sorvantide::testing
