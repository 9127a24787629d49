// The update commands through the real dispatcher: the pages' records and events.
#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "lib/dispatcher.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "pe_fixture.hpp"
#include "update/commands.hpp"
#include "update/current_version.hpp"
#include "update_test_support.hpp"

namespace sorvantide::update {
namespace {

using testing::write_file;

// Sends the check and install commands through a dispatcher and compares the JSON bodies, events
// and exit codes a page would cause. One service, command table and fake app are shared by all
// four calls, so their order matters: the check comes first, then a refused install, a completed
// one and one without its argument. The refused install has to precede the completed one, because
// it asserts that no exit was requested yet.
TEST(UpdateCommands, CheckAnswersTheStatusRecordAndInstallHandsOver) {
  testing::TestFolder folder("sorvantide-update-commands");
  const auto executable = folder / "Sorvantide.exe";
  write_file(executable, testing::elf_fixture(62, true, 900));
  std::string release_bytes = testing::elf_fixture(62, true, 3000);
  release_bytes[2000] = 'n';
  testing::StandInUpdateService stand_in;
  stand_in.resolve_to(testing::digest_of(executable), "1.2.9");
  const auto release = stand_in.release("1.3.0", util::sha256_hex(release_bytes), release_bytes.size());
  stand_in.publish(release);
  stand_in.answer("/download/sorvantide/1.3.0/Sorvantide.exe", {200, release_bytes});
  auto settings = testing::test_settings(stand_in, executable, folder / "data");
  settings.shell = "/bin/true";  // the replacer itself has suites of its own
  UpdateService service(settings);
  clear_current_app_version();

  lib::CommandTable table;
  register_update_commands(table, service);
  testing::FakeApp app(lib::default_window_configs());
  lib::Dispatcher dispatcher(table, app);

  const auto checked = lib::invoke_and_wait(dispatcher, "check_app_update", Json::object());
  ASSERT_TRUE(checked.ok) << checked.body();
  // Compared as text, so key order counts; the release appears exactly as it was published, and no
  // warning key is present when there is nothing to warn about.
  EXPECT_EQ(checked.body(), R"({"development":false,"current_version":"1.2.9","recognized":true,"latest":)" +
                                release.dump() + R"(,"update_available":true})");

  // A digest of 64 f's is not the published one, so the install is refused and the app must stay
  // open.
  const auto other = lib::invoke_and_wait(dispatcher, "install_app_update", Json{{"expectedSha256", std::string(64, 'f')}});
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.body(), "\"发布版本已变化，请重新检查更新。\"");
  EXPECT_TRUE(app.exit_codes.empty());

  const auto installed = lib::invoke_and_wait(dispatcher, "install_app_update", Json{{"expectedSha256", release["sha256"]}});
  ASSERT_TRUE(installed.ok) << installed.body();
  EXPECT_EQ(installed.body(), "null");
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
  ASSERT_FALSE(app.events.empty());
  EXPECT_EQ(app.events.back().first, "app-update-progress");
  // The last event reports the full size on both sides, so a page can end at 100 percent.
  EXPECT_EQ(app.events.back().second,
            (Json{{"downloaded", release_bytes.size()}, {"total", release_bytes.size()}}));

  const auto missing = lib::invoke_and_wait(dispatcher, "install_app_update", Json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.body().find("invalid args `expectedSha256` for command `install_app_update`"), std::string::npos);
}

}  // namespace
}  // namespace sorvantide::update
