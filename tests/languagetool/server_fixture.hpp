#pragma once
// A test folder with the search bases pointing into it, a grammar port of the test's own
// (a free one, not the application's), left silent when the test ends (the server of a
// test never outlives it).
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "languagetool/discovery.hpp"
#include "languagetool/server.hpp"
#include "languagetool/stand_in_install.hpp"
#include "support/free_port.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::testing {

class GrammarServerTest : public ::testing::Test {
 protected:
  GrammarServerTest()
      : top_("lt-server"),
        bases_{top_ / "data" / "com.sorvantide.vexum", top_ / "home", top_ / "cwd", top_ / "bin" / "sorvantide"} {}
  void SetUp() override {
    languagetool::set_grammar_port(free_loopback_port());
    ASSERT_FALSE(languagetool::is_lt_server_ready(languagetool::grammar_port()))
        << "something else answers on the grammar port";
  }
  void TearDown() override { languagetool::stop_managed_lt_server(); }

  std::filesystem::path managed_root() const { return *bases_.app_data / "extensions" / "languagetool"; }

  // GET on the running server; "" when it does not answer.
  static std::string ask(const std::string& path) {
    httplib::Client client("127.0.0.1", languagetool::grammar_port());
    client.set_connection_timeout(2);
    auto response = client.Get(path.c_str());
    return response ? response->body : std::string();
  }

  TestFolder top_;
  languagetool::LtSearchBases bases_;
};

}  // namespace sorvantide::testing
