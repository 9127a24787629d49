#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <sstream>
#include <thread>

#include "languagetool/rule_files.hpp"
#include "languagetool/server_fixture.hpp"
#include "languagetool/status.hpp"

namespace sorvantide::languagetool {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sorvantide::testing::GrammarServerTest;

std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

std::string join(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

using ServerStart = GrammarServerTest;

TEST_F(ServerStart, AManagedInstallStartsWithTheExactCommandLineAndStops) {
  const fs::path root = managed_root();
  sorvantide::testing::lay_out_managed_install(root, {"de", "en"});

  auto started = ensure_lt_server(bases_);
  ASSERT_TRUE(std::holds_alternative<LtStatus>(started)) << std::get<std::string>(started);
  const auto& status = std::get<LtStatus>(started);
  EXPECT_TRUE(status.running);
  EXPECT_TRUE(status.managed);
  EXPECT_TRUE(has_managed_lt_server());

  const fs::path jars = root / "core" / "server";
  const std::vector<std::string> class_path{
      (root / "sorvantide-rules").string(),    jars.string(),
      (jars / "*").string(),                   (jars / "libs" / "*").string(),
      (root / "languages/de/server").string(), (root / "languages/de/server/*").string(),
      (root / "languages/de/server/libs/*").string(), (root / "languages/en/server").string(),
      (root / "languages/en/server/*").string(), (root / "languages/en/server/libs/*").string()};
  const std::string argv = ask("/stand-in/argv");
  EXPECT_EQ(lines_with(argv, "arg:"),
            (std::vector<std::string>{"--port", std::to_string(grammar_port()), "--allow-origin"}));
  // The launcher expands the "*" entries itself; the rule folder and the jar folder lead.
  const auto seen_class_path = lines_with(argv, "classpath:");
  ASSERT_EQ(seen_class_path.size(), 1u);
  EXPECT_EQ(seen_class_path[0].rfind((root / "sorvantide-rules").string() + ":" + jars.string() + ":", 0), 0u)
      << seen_class_path[0];
  EXPECT_EQ(lt_server_arguments(lt_class_path(root, root / "sorvantide-rules", jars)),
            (std::vector<std::string>{"-Xms64m", "-Xmx512m", "-cp", join(class_path, ':'),
                                      "org.languagetool.server.HTTPServer", "--port", std::to_string(grammar_port()), "--allow-origin"}));
  // 512 MiB heap at most.
  const auto heap = lines_with(argv, "xmx:");
  ASSERT_EQ(heap.size(), 1u);
  EXPECT_LE(std::stoll(heap[0]), 512ll * 1024 * 1024);
  EXPECT_TRUE(fs::exists(root / "sorvantide-rules/org/languagetool/rules/de/grammar_custom.xml"));

  stop_managed_lt_server();
  EXPECT_FALSE(has_managed_lt_server());
  EXPECT_FALSE(is_lt_server_ready(grammar_port()));
  stop_managed_lt_server();  // an empty slot: nothing happens
}

TEST_F(ServerStart, AJarDirectlyInTheRootUsesTheRootAsJarFolderAndNoLanguageEntries) {
  const fs::path root = managed_root();
  sorvantide::testing::add_java_wrapper(root);
  sorvantide::testing::add_stand_in_jar(root / "languagetool-server.jar");
  fs::create_directories(root / "languages" / "de" / "server");

  EXPECT_EQ(lt_class_path(root, root / "sorvantide-rules", root),
            (std::vector<std::string>{(root / "sorvantide-rules").string(), root.string(), (root / "*").string(),
                                      (root / "libs" / "*").string()}));
  auto started = ensure_lt_server(bases_);
  ASSERT_TRUE(std::holds_alternative<LtStatus>(started)) << std::get<std::string>(started);
  EXPECT_TRUE(std::get<LtStatus>(started).legacy_installed);
  EXPECT_NE(ask("/stand-in/argv").find("classpath:" + (root / "sorvantide-rules").string() + ":" + root.string() + ":"),
            std::string::npos);
}

TEST_F(ServerStart, MissingPiecesAreReportedWithTheRoot) {
  const fs::path root = managed_root();
  const std::string saved_path = ::getenv("PATH");
  ::setenv("PATH", (top_ / "empty-path").c_str(), 1);
  auto no_java = ensure_lt_server(bases_);
  sorvantide::testing::add_java_wrapper(root);
  auto no_jar = ensure_lt_server(bases_);
  ::setenv("PATH", saved_path.c_str(), 1);

  ASSERT_TRUE(std::holds_alternative<std::string>(no_java));
  EXPECT_EQ(std::get<std::string>(no_java), "LanguageTool Java 启动器未找到。请确认扩展包已解压至: " + root.string());
  ASSERT_TRUE(std::holds_alternative<std::string>(no_jar));
  EXPECT_EQ(std::get<std::string>(no_jar),
            "LanguageTool 服务器核心组件 languagetool-server.jar 未找到: " + root.string());
  EXPECT_FALSE(fs::exists(root / "sorvantide-rules")) << "nothing is written before a start";
}

TEST_F(ServerStart, AServerThatIsNotReadyWithinSixteenSecondsIsStopped) {
  sorvantide::testing::lay_out_managed_install(managed_root(), {"en"});
  // The stand-in answers 503 for a minute; the wait's clock moves on with each pause.
  ::setenv("STAND_IN_READY_DELAY_MS", "60000", 1);
  auto fake_now = std::chrono::steady_clock::now();
  std::vector<std::chrono::milliseconds> pauses;
  ReadinessClock clock{[&] { return fake_now; },
                       [&](std::chrono::milliseconds pause) {
                         pauses.push_back(pause);
                         fake_now += pause;
                         std::this_thread::sleep_for(10ms);
                       }};
  auto started = ensure_lt_server(bases_, clock);
  ::unsetenv("STAND_IN_READY_DELAY_MS");

  ASSERT_TRUE(std::holds_alternative<std::string>(started));
  EXPECT_EQ(std::get<std::string>(started), "LanguageTool 本地服务已启动但未在 16 秒内就绪，请检查 Java 环境或端口占用。");
  // Probes every 350 ms until the 16 s have passed: the 46th pause ends at 16.1 s.
  EXPECT_EQ(pauses.size(), 46u);
  EXPECT_TRUE(std::all_of(pauses.begin(), pauses.end(), [](auto p) { return p == 350ms; }));
  EXPECT_FALSE(has_managed_lt_server());
  EXPECT_EQ(ask("/v2/languages"), "") << "the child must be gone";
}

TEST_F(ServerStart, AForeignServerOnThePortIsUsedAndNeverStopped) {
  httplib::Server foreign;
  foreign.Get("/v2/languages", [](const httplib::Request&, httplib::Response& res) { res.set_content("[]", "application/json"); });
  // Earlier tests' servers leave the port in TIME_WAIT; a fresh listener may still take it.
  foreign.set_socket_options([](socket_t socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  ASSERT_TRUE(foreign.bind_to_port("127.0.0.1", grammar_port()));
  std::thread serving([&] { foreign.listen_after_bind(); });

  auto started = ensure_lt_server(bases_);
  stop_managed_lt_server();
  const bool still_answers = is_lt_server_ready(grammar_port());
  foreign.stop();
  serving.join();

  ASSERT_TRUE(std::holds_alternative<LtStatus>(started)) << std::get<std::string>(started);
  const auto& status = std::get<LtStatus>(started);
  EXPECT_TRUE(status.running);
  EXPECT_FALSE(status.installed);
  EXPECT_FALSE(fs::exists(managed_root() / "sorvantide-rules")) << "no rule file is written for a foreign server";
  EXPECT_TRUE(still_answers);
}

TEST_F(ServerStart, ASecondStartReplacesADeadChild) {
  sorvantide::testing::lay_out_managed_install(managed_root(), {"en"});
  ASSERT_TRUE(std::holds_alternative<LtStatus>(ensure_lt_server(bases_)));
  // The server dies on its own: the slot still holds the handle, the port is silent.
  const std::string argv = ask("/stand-in/argv");
  ASSERT_FALSE(argv.empty());
  const auto pid = lines_with(argv, "pid:");
  ASSERT_EQ(pid.size(), 1u);
  ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(pid[0])), SIGKILL), 0);
  for (int i = 0; i < 100 && is_lt_server_ready(grammar_port()); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(is_lt_server_ready(grammar_port()));

  auto again = ensure_lt_server(bases_);
  ASSERT_TRUE(std::holds_alternative<LtStatus>(again)) << std::get<std::string>(again);
  EXPECT_TRUE(std::get<LtStatus>(again).running);
  EXPECT_TRUE(has_managed_lt_server());
}

}  // namespace
}  // namespace sorvantide::languagetool
