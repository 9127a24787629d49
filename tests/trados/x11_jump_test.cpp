// The jump on a real X display: Xvfb with the openbox window manager, stand-in
// "Trados Studio" windows that record the keys they receive and paste the clipboard,
// and a stand-in add-in on the link socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/desktop_windows.hpp"
#include "support/child_process.hpp"
#include "support/test_folder.hpp"
#include "trados/goto_segment.hpp"
#include "trados/standin_addin.hpp"

// Last: Xlib's macros (None, Bool) would clash with the test framework's names.
#include <X11/Xlib.h>

namespace sorvantide::testing {
namespace {

using namespace std::chrono_literals;
using Mode = StandinAddin::Mode;

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds patience = 10s) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last look after the deadline, so a condition that came true during the final sleep still
  // counts.
  return condition();
}

// One display and window manager for the whole suite.
class X11Jump : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setup_error_ = start_display(); }

  // Starts Xvfb on a free display (again when another server took the number meanwhile)
  // and openbox on it; an error text when that fails.
  static bool wm_supporting() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    Atom type;
    int format;
    unsigned long count = 0, remaining;
    unsigned char* data = nullptr;
    // A window manager that follows the EWMH standard puts this property on the root window,
    // holding one window id. Without one the property is absent, count stays 0 and the answer is
    // false.
    XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0,
                       1, False, AnyPropertyType, &type, &format, &count, &remaining, &data);
    if (data) XFree(data);
    XCloseDisplay(display);
    return count == 1;
  }

  // Xvfb on a free display and openbox on it. Other test runs on this machine start
  // their own servers, so a display number can be taken between Xvfb's choice and
  // the window manager's connection: then both start again.
  static bool start_display_server_and_window_manager() {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return false;
    // Xvfb picks the display number itself and writes it, with a line feed, to the inherited write
    // end of the pipe.
    display_server_ = new ChildProcess({"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0",
                                        "1280x800x24", "-nolisten", "tcp"});
    ::close(pipe_ends[1]);
    std::string number;
    char c;
    while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe_ends[0]);
    // If Xvfb dies before it writes, the read meets end of file, because this process has closed
    // its own copy of the write end. The number is then empty and the attempt fails.
    if (number.empty()) return false;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    window_manager_ = new ChildProcess({"openbox", "--sm-disable"});
    // The wait also ends when either process dies, so a lost display number costs no full ten
    // seconds. That is why all three conditions are tested again afterwards.
    return eventually([] { return wm_supporting() || !window_manager_->running() || !display_server_->running(); }) &&
           wm_supporting() && window_manager_->running() && display_server_->running();
  }

  static std::string start_display() {
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      started = start_display_server_and_window_manager();
      if (!started) {
        // Either pointer may still be null here, which delete accepts. Both are reset so that
        // neither the next attempt nor the teardown deletes them a second time.
        delete window_manager_;
        delete display_server_;
        window_manager_ = display_server_ = nullptr;
      }
    }
    if (!started) return "Xvfb with openbox did not start";
    auto opened = platform::open_x11_desktop_windows();
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    // From here the suite owns the raw pointer, and TearDownTestSuite deletes it.
    desktop_ = std::get<std::unique_ptr<platform::DesktopWindows>>(opened).release();
    // A window mapped while openbox is still starting may never be managed: wait
    // until a probe window shows up in its client list.
    for (int attempt = 0; attempt < 10; ++attempt) {
      // Each attempt starts a new probe, since one that was missed would stay unmanaged however
      // long the wait.
      ChildProcess probe({SORVANTIDE_STANDIN_WINDOW, "probe", "/dev/null"});
      const bool managed = eventually(
          [] {
            bool found = false;
            // The callback returns false to stop at the match. Going on would let the next
            // window's title overwrite found with false.
            desktop_->for_each_window([&](platform::WindowId id) { return !(found = desktop_->title(id) == "probe"); });
            return found;
          },
          1s);
      if (managed) return {};
    }
    return "openbox manages no windows";
  }

  // A display that could not be set up fails every test (rather than skipping it).
  void SetUp() override { ASSERT_TRUE(setup_error_.empty()) << setup_error_; }

  // The desktop object goes first, while the display it is connected to still exists, and the
  // server goes last. After a failed setup some pointers are null, which does no harm.
  static void TearDownTestSuite() {
    delete desktop_;
    delete window_manager_;
    delete display_server_;
  }

  X11Jump() {
    environment.windows = [] { return desktop_; };
    environment.link_socket = folder / "TerranoLink.v1";
    environment.sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    // Short, so the case with a silent add-in reaches the typed fallback after half a second.
    environment.link_timeout = 500ms;
  }

  struct StandinWindow {
    ChildProcess process;
    std::filesystem::path record;
    unsigned long id = 0;

    std::vector<std::string> lines() const {
      std::ifstream in(record);
      std::vector<std::string> out;
      for (std::string line; std::getline(in, line);) out.push_back(line);
      return out;
    }
    // The keys and pastes, without their times, after the first `skip` of them.
    std::vector<std::string> keys(std::size_t skip = 0) const {
      std::vector<std::string> out;
      for (const auto& line : lines()) {
        // Cuts the time off at the last space: "down g 48211" becomes "down g".
        if (line.rfind("down ", 0) == 0 || line.rfind("up ", 0) == 0) out.push_back(line.substr(0, line.rfind(' ')));
        if (line.rfind("paste ", 0) == 0) out.push_back(line);
      }
      // The clamp keeps the erase inside the vector when skip is larger than the number of
      // entries.
      out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(skip, out.size())));
      return out;
    }
    std::vector<long> key_times() const {
      std::vector<long> out;
      for (const auto& line : lines()) {
        // Pastes are left out, so index i here is the same key event as kTypedKeys[i].
        if (line.rfind("down ", 0) == 0 || line.rfind("up ", 0) == 0) out.push_back(std::stol(line.substr(line.rfind(' ') + 1)));
      }
      return out;
    }
  };

  std::unique_ptr<StandinWindow> open_window(const std::string& title, std::vector<std::string> extra = {}) {
    auto window = std::make_unique<StandinWindow>();
    window->record = folder / ("window-" + std::to_string(++windows_opened_) + ".log");
    std::vector<std::string> argv = {SORVANTIDE_STANDIN_WINDOW, title, window->record.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    window->process = ChildProcess(argv);
    EXPECT_TRUE(eventually([&] {
      for (const auto& line : window->lines()) {
        // The id follows the seven characters of "window ". It stays 0 until that line has been
        // written, and 0 serves as "not there yet".
        if (line.rfind("window ", 0) == 0) window->id = std::stoul(line.substr(7));
      }
      return window->id != 0;
    })) << title << " did not appear";
    // The window manager lists it once it manages it.
    EXPECT_TRUE(eventually([&] {
      bool listed = false;
      desktop_->for_each_window([&](platform::WindowId id) { return !(listed = id == window->id); });
      return listed;
    }));
    return window;
  }

  trados::GotoOutcome jump(std::string id, std::optional<std::string> file = {}, bool require = true) {
    return trados::goto_trados_segment(environment, {std::move(id), std::move(file), require});
  }

  inline static std::string setup_error_;
  inline static ChildProcess* display_server_ = nullptr;
  inline static ChildProcess* window_manager_ = nullptr;
  inline static platform::DesktopWindows* desktop_ = nullptr;
  TestFolder folder{"x11-jump"};
  trados::JumpEnvironment environment;
  int windows_opened_ = 0;
};

// Four steps make 14 events: Ctrl+G, Ctrl+A and Ctrl+V with four each, then Return with two. The
// waits checked below refer to positions in this list.
const std::vector<std::string> kTypedKeys = {
    "down Control_L", "down g", "up g", "up Control_L", "down Control_L", "down a", "up a", "up Control_L",
    "down Control_L", "down v", "up v", "up Control_L", "down Return", "up Return"};

std::vector<std::string> with_paste(const std::string& pasted) {
  std::vector<std::string> keys = kTypedKeys;
  // Position 10 lies between "down v" and "up v": the window asks for the clipboard on the key
  // press, and the text arrives while the key is still held. With the paste the list has 15
  // entries, the number the tests wait for.
  keys.insert(keys.begin() + 10, "paste '" + pasted + "'");
  return keys;
}

TEST_F(X11Jump, TheFallbackTypesIntoTheTradosWindowInOrderWithItsWaits) {
  auto other = open_window("Terminal");
  auto trados = open_window("Project - SDL Trados Studio");
  auto focus_elsewhere = open_window("Editor");  // in front of Trados Studio

  // The spaces around the number are deliberate: the paste below must contain the id exactly as it
  // was given.
  const auto outcome = jump(" 12 ");
  ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(outcome)) << std::get<std::string>(outcome);
  EXPECT_TRUE(desktop_->is_active(trados->id));
  // The jump can return before the window has written its last events, so the record is awaited
  // before it is compared.
  ASSERT_TRUE(eventually([&] { return trados->keys().size() >= 15; }));
  EXPECT_EQ(trados->keys(), with_paste(" 12 "));
  EXPECT_TRUE(other->keys().empty());
  EXPECT_TRUE(focus_elsewhere->keys().empty());

  // Server times in ms: 30 between the keys of a Ctrl chord, then 300, 80 and 120
  // before the next step. Only lower bounds: a loaded machine may be slower.
  const auto times = trados->key_times();
  ASSERT_EQ(times.size(), 14u);
  // Each pair names the later event of a gap. {4, 300} compares event 4, Ctrl pressed for Ctrl+A,
  // with event 3, Ctrl released after Ctrl+G.
  const std::pair<int, long> gaps[] = {{1, 30}, {2, 30}, {4, 300}, {5, 30}, {6, 30}, {8, 80},
                                       {9, 30}, {10, 30}, {12, 120}};
  for (const auto& [index, at_least] : gaps) {
    SCOPED_TRACE(kTypedKeys[index]);
    // Two milliseconds of slack absorb rounding in the server's clock, so a wait of 300 passes
    // from 298.
    EXPECT_GE(times[index] - times[index - 1], at_least - 2);
  }
}

TEST_F(X11Jump, TheAddinsAnswerDecidesWhetherKeysAreTyped) {
  auto trados = open_window("Manual.docx.sdlxliff - SDL Trados Studio");
  struct Case {
    const char* name;
    Mode mode;
    std::string answer;
    bool typed;
    std::optional<std::string> error;
  };
  // Only a readable answer with ok true settles the jump, as success or as SEGMENT_NOT_FOUND. An
  // error reply, garbage, silence and a busy socket all fall back to typing.
  const Case cases[] = {
      {"ok", Mode::Answer, R"({"ok":true,"result":{"activated":true,"filterCleared":true}})", false, {}},
      {"not activated", Mode::Answer, R"({"ok":true,"result":{"activated":false}})", false,
       "SEGMENT_NOT_FOUND: Trados 未能定位句段【7】，请核实当前文档和句段编号。"},
      {"add-in error", Mode::Answer, R"({"ok":false,"error":"busy loading"})", true, {}},
      {"garbage", Mode::Answer, "\x01\x02 not json", true, {}},
      {"silence", Mode::Silent, "", true, {}},
      {"busy", Mode::Busy, "", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one window and its record, so each one looks only at entries added after
    // this count.
    const std::size_t before = trados->keys().size();
    StandinAddin addin(environment.link_socket, c.mode, c.answer);
    const auto outcome = jump("7", std::string("Manual.docx.sdlxliff"));
    if (c.error) {
      EXPECT_EQ(std::get<std::string>(outcome), *c.error);
    } else {
      ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(outcome)) << std::get<std::string>(outcome);
    }
    if (c.typed) {
      EXPECT_TRUE(eventually([&] { return trados->keys(before).size() >= 15; }));
      EXPECT_EQ(trados->keys(before), with_paste("7"));
    } else {
      // Absence cannot be awaited, so stray keys get 200 ms to show up before the record is
      // checked.
      std::this_thread::sleep_for(200ms);
      EXPECT_TRUE(trados->keys(before).empty());
    }
  }
}

TEST_F(X11Jump, TheDocumentsWindowIsPreferredAndTitlesDecideTheErrors) {
  auto first = open_window("Project - SDL Trados Studio");
  auto second = open_window("Budget.xlsx.sdlxliff - Trados Studio");
  auto unrelated = open_window("Budget.xlsx.sdlxliff - Text Editor");

  EXPECT_EQ(std::get<std::string>(jump("3", std::string("Other.sdlxliff"))),
            "DOC_NOT_OPEN: Trados 当前未打开此文档【Other.sdlxliff】。");
  // With require false the same call may fall back to another Trados window, yet the document's
  // own window wins. The match uses the file name without its Windows folders and ignores case:
  // budget.xlsx.sdlxliff finds "Budget.xlsx.sdlxliff - Trados Studio".
  ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(jump("3", std::string("C:\\P\\budget.xlsx.sdlxliff"), false)));
  EXPECT_TRUE(desktop_->is_active(second->id));
  ASSERT_TRUE(eventually([&] { return second->keys().size() >= 15; }));
  EXPECT_TRUE(first->keys().empty());
  EXPECT_TRUE(unrelated->keys().empty());

  first.reset();
  second.reset();
  ASSERT_TRUE(eventually([&] {
    bool found = false;
    // This walk must see every window, so the callback returns true and found gathers matches with
    // "or".
    desktop_->for_each_window([&](platform::WindowId id) {
      found = found || desktop_->title(id).find("Trados") != std::string::npos;
      return true;
    });
    return !found;
  }));
  EXPECT_EQ(std::get<std::string>(jump("3", {}, false)), "NOT_RUNNING: 未检测到运行中的 Trados Studio。");
  EXPECT_TRUE(unrelated->keys().empty());
}

TEST_F(X11Jump, AMinimisedWindowIsRestoredAndASmallOneMaximised) {
  auto minimised = open_window("Minimised - Trados Studio", {"900", "600", "iconic"});
  ASSERT_TRUE(eventually([&] { return desktop_->is_minimised(minimised->id); }));
  ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(jump("1", std::string("Minimised"))));
  EXPECT_FALSE(desktop_->is_minimised(minimised->id));
  EXPECT_TRUE(eventually([&] { return minimised->keys().size() >= 15; }));

  auto small = open_window("Small - Trados Studio", {"300", "200"});
  // With an add-in that answers, no keys are typed, so this checks that the window is maximised
  // and brought forward on that path too. The reply has no result object and still counts as
  // success.
  StandinAddin addin(environment.link_socket, Mode::Answer, R"({"ok":true})");
  ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(jump("1", std::string("Small"))));
  EXPECT_TRUE(eventually([&] { return desktop_->is_maximised(small->id); }));
  EXPECT_TRUE(desktop_->is_active(small->id));
}

}  // namespace
}  // namespace sorvantide::testing
