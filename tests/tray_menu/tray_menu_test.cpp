// The tray's menu, handlers and commands against a recording tray icon and the
// in-memory application.
#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "lib/dispatcher.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "update/current_version.hpp"
#include "tray_menu/tray_menu.hpp"

namespace sorvantide::tray_menu {
namespace {

using testing::FakeApp;

// Drives an UpdateTray through menu choices, icon events and commands, and reads the effects from
// an in-memory application that records entries, windows, events and exit codes. The fixture
// builds the icon from the initial menu, hands it to the tray and registers the tray's commands.
// Sync and window commands then go through the dispatcher with JSON arguments, while menu and icon
// events are passed straight to the tray. These labels are the English set that most sync tests
// send, whole or with one field changed.
Json english_labels() {
  return Json{{"version", "Version"}, {"unknown", "Not identified"},       {"check", "Check for updates"},
              {"show", "Open Sorvantide"}, {"exit", "Quit"},              {"guide", "Getting started"},
              {"about", "About"},      {"licenses", "Open-source licenses"}, {"uiLanguage", "en"}};
}

class Tray : public ::testing::Test {
 protected:
  Tray() : app_(lib::default_window_configs()) {
    // The version is stored outside the fixture and outlives a test. Without this, the 1.2.3 that
    // one test stores could appear where others expect the unidentified text.
    update::clear_current_app_version();
    lib::TrayIconSpec spec;
    spec.menu = initial_tray_menu();
    auto icon = app_.create_tray_icon(spec);
    tray_ = std::make_unique<UpdateTray>(app_, std::move(std::get<std::unique_ptr<lib::TrayIcon>>(icon)),
                                         [this](const std::string& url) -> lib::MaybeError {
                                           // Addresses meant for the browser are only collected
                                           // here; returning nullopt reports that opening
                                           // succeeded.
                                           opened_.push_back(url);
                                           return std::nullopt;
                                         });
    register_tray_commands(table_, [this] { return tray_.get(); });
  }

  lib::CommandOutcome call(const std::string& name, Json args) {
    // The caller's thread stands in for the main thread: while it waits for the outcome it pumps
    // the application, so work queued for the main thread can run.
    return lib::invoke_and_wait(dispatcher_, name, std::move(args),
                                lib::InvokeOptions{.run_main_thread = [this] { app_.pump(); }});
  }
  lib::CommandOutcome sync(Json labels, bool enabled = true, bool guide = true) {
    return call("sync_update_tray", Json{{"labels", std::move(labels)}, {"enabled", enabled}, {"guideEnabled", guide}});
  }
  // A wrong id throws from at() instead of quietly adding an empty entry.
  const testing::RecordedTray::Entry& entry(const std::string& id) { return app_.tray->entries.at(id); }
  void add_main() { ASSERT_FALSE(app_.create_window(app_.window_configs()[1])); }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& [name, payload] : app_.events) names.push_back(name);
    return names;
  }

  FakeApp app_;
  std::unique_ptr<UpdateTray> tray_;
  std::vector<std::string> opened_;
  lib::CommandTable table_;
  // Members are built in the order they are declared, so the dispatcher comes after the table and
  // application it is given. The table is filled later, in the constructor's body.
  lib::Dispatcher dispatcher_{table_, app_};
};

TEST_F(Tray, MenuAtStart) {
  const struct {
    const char* id;
    const char* text;
    bool enabled;
  } expected[] = {
      {kVersionItem, "版本：尚未识别", false}, {kCheckItem, "检查更新", false}, {kGuideItem, "使用引导", false},
      {kAboutMenu, "关于", true},              {kLicensesItem, "开源许可证", true}, {kShowItem, "打开 Sorvantide", true},
      {kExitItem, "退出", true},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(entry(e.id).text, e.text);
    EXPECT_EQ(entry(e.id).enabled, e.enabled);
  }
  // Seven top-level entries: version, check, guide, about, separator, show and exit. The licences
  // entry sits inside the about submenu, and the separator is not in the table above.
  const auto menu = initial_tray_menu();
  ASSERT_EQ(menu.size(), 7u);
  EXPECT_EQ(menu[3].kind, lib::TrayEntryKind::Submenu);
  ASSERT_EQ(menu[3].children.size(), 1u);
  EXPECT_EQ(menu[3].children[0].id, kLicensesItem);
  EXPECT_EQ(menu[4].kind, lib::TrayEntryKind::Separator);
  EXPECT_EQ(tray_->language(), "zh");
}

TEST_F(Tray, SyncSetsTextsAndStates) {
  // The two switches get different values, so mixing up enabled and guideEnabled would show.
  ASSERT_TRUE(sync(english_labels(), false, true).ok);
  // The text is the version label, a full-width colon, and the unknown label as long as no version
  // is stored.
  EXPECT_EQ(entry(kVersionItem).text, "Version：Not identified");
  EXPECT_FALSE(entry(kVersionItem).enabled);
  EXPECT_EQ(entry(kCheckItem).text, "Check for updates");
  EXPECT_FALSE(entry(kCheckItem).enabled);
  EXPECT_EQ(entry(kGuideItem).text, "Getting started");
  EXPECT_TRUE(entry(kGuideItem).enabled);
  EXPECT_EQ(entry(kShowItem).text, "Open Sorvantide");
  EXPECT_EQ(entry(kExitItem).text, "Quit");
  EXPECT_EQ(entry(kAboutMenu).text, "About");
  EXPECT_EQ(entry(kLicensesItem).text, "Open-source licenses");
  EXPECT_EQ(tray_->language(), "en");

  update::store_current_app_version("1.2.3");
  // The entry is compared after another sync, which is what joins the stored version to the label.
  ASSERT_TRUE(sync(english_labels()).ok);
  EXPECT_EQ(entry(kVersionItem).text, "Version：1.2.3");
}

TEST_F(Tray, LabelsAsAnArrayOfNineTexts) {
  // The array goes by position: version, unknown, check, show, exit, guide, about, licenses,
  // uiLanguage. The guide comes after exit, unlike its place in the menu.
  const Json array = {"版本", "尚未识别", "检查更新", "打开 Sorvantide", "退出", "使用引导", "关于", "开源许可证", "de"};
  ASSERT_TRUE(sync(array).ok);
  EXPECT_EQ(entry(kVersionItem).text, "版本：尚未识别");
  EXPECT_EQ(tray_->language(), "de");
  // Two texts instead of nine are refused as a bad argument, and the message names both the
  // argument and the command.
  const auto short_array = sync(Json{"a", "b"});
  EXPECT_FALSE(short_array.ok);
  EXPECT_NE(short_array.body().find("invalid args `labels` for command `sync_update_tray`"), std::string::npos);
  Json missing = english_labels();
  // The object form needs its keys too: leaving out guide alone makes the sync fail.
  missing.erase("guide");
  EXPECT_FALSE(sync(missing).ok);
}

TEST_F(Tray, LanguageCodesOutsideTheSevenBecomeEnglish) {
  // Codes must match exactly. "EN" and "zh-CN" are not folded to a known code, and an empty one is
  // treated the same way.
  for (const char* code : {"pt", "EN", "zh-CN", ""}) {
    SCOPED_TRACE(code);
    Json labels = english_labels();
    labels["uiLanguage"] = code;
    ASSERT_TRUE(sync(labels).ok);
    EXPECT_EQ(tray_->language(), "en");
  }
  EXPECT_EQ(tray_language("ko"), "ko");
}

TEST_F(Tray, EmptyAboutAndLicenceLabelsLeaveThoseEntries) {
  // The notices window is opened before the sync, so the test can also see what an empty licence
  // label does to its title.
  tray_->on_menu_event(kLicensesItem);
  ASSERT_TRUE(app_.window_exists(kNoticesLabel));
  Json labels = english_labels();
  labels["about"] = "";
  labels["licenses"] = "";
  labels["uiLanguage"] = "zh";
  ASSERT_TRUE(sync(labels).ok);
  EXPECT_EQ(entry(kAboutMenu).text, "关于");
  EXPECT_EQ(entry(kLicensesItem).text, "开源许可证");
  EXPECT_EQ(app_.windows.at(kNoticesLabel).title, "Sorvantide · 开源许可证");
}

TEST_F(Tray, FirstFailingStepEndsTheSync) {
  // The recording tray refuses changes to the guide entry, which the sync reaches after the check
  // entry and before the show entry.
  app_.tray->refusing.insert(kGuideItem);
  const auto outcome = sync(english_labels());
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.body().find("usage-guide"), std::string::npos);
  EXPECT_EQ(entry(kCheckItem).text, "Check for updates");  // earlier steps stay applied
  EXPECT_EQ(entry(kShowItem).text, "打开 Sorvantide");
  // The language changes only after the entry steps have succeeded, so a failed sync leaves the
  // old one in force.
  EXPECT_EQ(tray_->language(), "zh");
}

TEST_F(Tray, MenuChoices) {
  // Without main, the check and guide items raise nothing.
  tray_->on_menu_event(kCheckItem);
  tray_->on_menu_event(kGuideItem);
  EXPECT_TRUE(app_.events.empty());

  add_main();
  // Minimised beforehand, so the show item has to restore the window as well as show and focus it.
  app_.windows.at(lib::kMainLabel).minimized = true;
  tray_->on_menu_event(kShowItem);
  EXPECT_TRUE(app_.windows.at(lib::kMainLabel).visible);
  EXPECT_TRUE(app_.windows.at(lib::kMainLabel).focused);
  EXPECT_FALSE(app_.windows.at(lib::kMainLabel).minimized);

  tray_->on_menu_event(kCheckItem);
  tray_->on_menu_event(kGuideItem);
  tray_->on_menu_event(kVersionItem);
  tray_->on_menu_event(kAboutMenu);
  // Four choices give two events: the version entry and the about submenu do nothing when chosen.
  EXPECT_EQ(event_names(), (std::vector<std::string>{kUpdateRequestEvent, kOnboardingRequestEvent}));
  EXPECT_TRUE(app_.events[0].second.is_null());

  EXPECT_TRUE(app_.exit_codes.empty());
  tray_->on_menu_event(kExitItem);
  EXPECT_EQ(app_.exit_codes, std::vector<int>{0});
}

TEST_F(Tray, IconClicks) {
  add_main();
  app_.windows.at(lib::kMainLabel).visible = false;
  // A single click must leave the hidden window alone; only the double click shows it.
  tray_->on_icon_event(lib::TrayIconEvent::Click);
  EXPECT_FALSE(app_.windows.at(lib::kMainLabel).visible);
  tray_->on_icon_event(lib::TrayIconEvent::DoubleClick);
  EXPECT_TRUE(app_.windows.at(lib::kMainLabel).visible);
}

TEST_F(Tray, NoticesWindowOpensOnceInTheTrayLanguage) {
  const int before = app_.created;
  tray_->on_menu_event(kLicensesItem);
  tray_->on_menu_event(kLicensesItem);
  // The second choice finds the window already there, so the count rises by one and not by two.
  EXPECT_EQ(app_.created, before + 1);
  const auto& window = app_.windows.at(kNoticesLabel);
  EXPECT_EQ(window.config.page, "open-source-licenses-zh.html");
  EXPECT_EQ(window.title, "Sorvantide · 开源许可证");
  EXPECT_EQ(window.config.width, 780);
  EXPECT_EQ(window.config.height, 680);
  EXPECT_EQ(window.config.min_width, 560);
  EXPECT_EQ(window.config.min_height, 420);
  EXPECT_TRUE(window.focused);

  ASSERT_TRUE(sync(english_labels()).ok);
  // The page a window was created with is not counted in visits, so this single entry is the move
  // from the Chinese page to the English one.
  EXPECT_EQ(app_.windows.at(kNoticesLabel).visits,
            std::vector<std::string>{"sorvantide://localhost/open-source-licenses-en.html"});
  EXPECT_EQ(app_.windows.at(kNoticesLabel).title, "Sorvantide · Open-source licenses");
  ASSERT_TRUE(sync(english_labels()).ok);
  EXPECT_EQ(app_.windows.at(kNoticesLabel).visits.size(), 1u) << "the same language does not reload the page";
}

TEST_F(Tray, NoticesNavigationRule) {
  // A link has three possible ends: it stays in the window, goes to the browser, or is dropped.
  // The host must match as a whole and ignoring case, so "GitHub.com" opens while
  // "github.com.evil.example", which merely begins like a listed host, is dropped. A user name
  // before the host also rules a link out.
  const struct {
    const char* url;
    bool stays;
    bool to_browser;
  } cases[] = {
      {"sorvantide://localhost/open-source-licenses-en.html", true, false},
      {"sorvantide://localhost/open-source-licenses-en.html#pcre2", true, false},
      {"about:blank", true, false},
      {"https://github.com/languagetool-org/languagetool", false, true},
      {"https://codeload.github.com/x/y/zip/refs/tags/v1", false, true},
      {"https://adoptium.net/temurin/", false, true},
      {"https://GitHub.com/x", false, true},
      {"https://github.com.evil.example/x", false, false},
      {"https://user@github.com/x", false, false},
      {"https://elsewhere.example/", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Cleared for each case, so the count below belongs to this address alone.
    opened_.clear();
    EXPECT_EQ(tray_->open_notice_link(c.url), c.stays);
    EXPECT_EQ(opened_.size(), c.to_browser ? 1u : 0u);
  }
}

TEST_F(Tray, ShowUpdateWindowCommand) {
  const auto without_main = call("show_update_window", Json::object());
  EXPECT_FALSE(without_main.ok);
  // The body is JSON, so the error text carries its own quotation marks.
  EXPECT_EQ(without_main.body(), "\"Main window is unavailable\"");
  add_main();
  app_.windows.at(lib::kMainLabel).visible = false;
  EXPECT_TRUE(call("show_update_window", Json::object()).ok);
  EXPECT_TRUE(app_.windows.at(lib::kMainLabel).visible);
  EXPECT_TRUE(app_.windows.at(lib::kMainLabel).focused);
}

TEST(TraySetup, BuildsTheIconFirstAndFailsWithoutIt) {
  FakeApp broken(lib::default_window_configs());
  broken.fail_tray = true;
  // When the icon cannot be made, setup hands back the application's error text unchanged.
  EXPECT_EQ(setup_update_tray(broken, [](const std::string&) { return lib::MaybeError(); }), "no tray here");

  FakeApp app(lib::default_window_configs());
  ASSERT_EQ(setup_update_tray(app, [](const std::string&) { return lib::MaybeError(); }), std::nullopt);
  ASSERT_TRUE(app.tray);
  EXPECT_EQ(app.tray->spec.id, "sorvantide-update-tray");
  EXPECT_EQ(app.tray->spec.tooltip, "Sorvantide");
  ASSERT_NE(current_update_tray(), nullptr);
  // This choice travels through the handler that setup attached to the icon, whereas the fixture's
  // tests call the tray directly. Exit code 0 shows that the connection works.
  app.tray->choose(kExitItem);
  EXPECT_EQ(app.exit_codes, std::vector<int>{0});
}

}  // namespace
}  // namespace sorvantide::tray_menu
