// The jump to a segment, over a stand-in add-in on a real Unix-domain socket and an
// in-memory window system that records every call and every wait in one log.
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_folder.hpp"
#include "trados/goto_segment.hpp"
#include "trados/standin_addin.hpp"

namespace sorvantide::testing {
namespace {

using platform::Key;
using platform::WindowId;
using Mode = StandinAddin::Mode;

struct FakeWindow {
  WindowId id;
  std::string title;
  bool visible = true;
  bool minimised = false;
  bool maximised = false;
  std::optional<platform::WindowSize> size = platform::WindowSize{1200, 800};
  bool takes_focus = true;  // becomes active when brought to the front
};

class RecordingWindows : public platform::DesktopWindows {
 public:
  explicit RecordingWindows(std::vector<std::string>& log) : log_(log) {}

  std::vector<FakeWindow> windows;
  std::optional<std::string> clipboard_error;

  void for_each_window(const std::function<bool(WindowId)>& visit) override {
    for (const auto& window : windows) {
      if (!visit(window.id)) return;
    }
  }
  bool is_visible(WindowId id) override { return find(id).visible; }
  std::string title(WindowId id) override { return find(id).title; }
  bool is_minimised(WindowId id) override { return find(id).minimised; }
  bool is_maximised(WindowId id) override { return find(id).maximised; }
  std::optional<platform::WindowSize> size(WindowId id) override { return find(id).size; }
  void restore(WindowId id) override { log_.push_back("restore " + std::to_string(id)); }
  void show(WindowId id) override { log_.push_back("show " + std::to_string(id)); }
  void show_maximised(WindowId id) override { log_.push_back("maximise " + std::to_string(id)); }
  void bring_to_front(WindowId id) override {
    log_.push_back("front " + std::to_string(id));
    if (find(id).takes_focus) active_ = id;
  }
  bool is_active(WindowId id) override { return active_ == id; }
  void send_key(Key key, bool down) override {
    static const char* names[] = {"Ctrl", "G", "A", "V", "Enter"};
    log_.push_back(std::string(names[static_cast<int>(key)]) + (down ? " down" : " up"));
  }
  std::optional<std::string> set_clipboard_text(const std::string& text) override {
    if (clipboard_error) return clipboard_error;
    log_.push_back("clipboard '" + text + "'");
    return std::nullopt;
  }

 private:
  FakeWindow& find(WindowId id) {
    for (auto& window : windows) {
      if (window.id == id) return window;
    }
    throw std::logic_error("unknown window");
  }
  std::vector<std::string>& log_;
  std::optional<WindowId> active_;
};

class GotoSegment : public ::testing::Test {
 protected:
  GotoSegment() {
    environment.windows = [this] { return &desktop; };
    environment.link_socket = folder / "TerranoLink.v1";
    environment.sleep = [this](std::chrono::milliseconds wait) { log.push_back("wait " + std::to_string(wait.count())); };
    environment.link_timeout = std::chrono::milliseconds(300);
    environment.activation_grace = std::chrono::milliseconds(40);
  }

  trados::GotoOutcome jump(std::string id, std::optional<std::string> file = {}, bool require = true) {
    return trados::goto_trados_segment(environment, {std::move(id), std::move(file), require});
  }

  TestFolder folder{"goto-segment"};
  std::vector<std::string> log;
  RecordingWindows desktop{log};
  trados::JumpEnvironment environment;
};

const std::vector<std::string> kTypedSequence = {
    "wait 200", "Ctrl down", "wait 30", "G down", "wait 30", "G up",  "Ctrl up",  "wait 300", "Ctrl down",
    "wait 30",  "A down",    "wait 30", "A up",   "Ctrl up", "wait 80", "Ctrl down", "wait 30", "V down",
    "wait 30",  "V up",      "Ctrl up", "wait 120", "Enter down", "Enter up"};

std::vector<std::string> concat(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(CandidateNames, StripTranslationExtensionsAndKeepTheLastComponent) {
  struct Case {
    std::string file;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"Manual.docx.sdlxliff", {"manual", "manual.docx.sdlxliff"}},
      {"a.sdlxliff.sdlxliff", {"a", "a.sdlxliff.sdlxliff"}},
      {"C:\\Work\\Guide.XLIFF", {"guide", "guide.xliff"}},
      {"/home/t/Spec.mxliff", {"spec", "spec.mxliff"}},
      {"  ", {}},
      {".sdlxliff", {".sdlxliff"}},
      {"Notes", {"notes", "notes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(trados::candidate_names(c.file), c.names);
  }
}

TEST(LinkRequest, IsOneLineWithTheTrimmedId) {
  EXPECT_EQ(trados::link_request_line(" 12 "),
            "{\"arguments\":{\"resetFilterIfHidden\":true,\"segmentNumber\":\"12\"},\"command\":\"goto_segment\","
            "\"id\":\"sorvantide-cmd\"}\n");
}

TEST_F(GotoSegment, FindsTheTradosWindowThatShowsTheDocument) {
  desktop.windows = {{1, "Editor - notes.txt"},
                     {2, "Project - SDL Trados Studio"},
                     {3, "Other.sdlxliff - Trados Studio", false},
                     {4, "Manual.docx.sdlxliff - TRADOS STUDIO 2024"},
                     {5, "Manual.docx.sdlxliff - Trados Studio"}};
  StandinAddin addin(environment.link_socket, Mode::Answer, R"({"ok":true,"result":{"activated":true,"filterCleared":true}})");
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool require;
    std::string outcome;  // "front N" or the error
  };
  const Case cases[] = {
      {"matching window preferred", "Manual.docx.sdlxliff", true, "front 4"},
      {"matching window also without the requirement", "manual.docx.sdlxliff", false, "front 4"},
      {"no file: the first Trados window", {}, true, "front 2"},
      {"document not open", "Budget.sdlxliff", true, "DOC_NOT_OPEN: Trados 当前未打开此文档【Budget.sdlxliff】。"},
      {"document not open, not required", "Budget.sdlxliff", false, "front 2"},
      {"hidden windows do not count", "Other.sdlxliff", true, "DOC_NOT_OPEN: Trados 当前未打开此文档【Other.sdlxliff】。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const auto outcome = jump("12", c.file, c.require);
    if (c.outcome.rfind("front", 0) == 0) {
      ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(outcome)) << std::get<std::string>(outcome);
      EXPECT_TRUE(std::get<trados::GotoSegmentResult>(outcome).filter_cleared);
      EXPECT_EQ(log, (std::vector<std::string>{"show " + c.outcome.substr(6), c.outcome}));
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
      EXPECT_EQ(std::get<std::string>(outcome), c.outcome);
      EXPECT_TRUE(log.empty());
    }
  }
  EXPECT_EQ(addin.requests().size(), 4u) << "DOC_NOT_OPEN never reaches the add-in";
}

TEST_F(GotoSegment, NoTradosWindowIsNotRunningWithoutTouchingAnything) {
  desktop.windows = {{1, "Terminal"}, {2, "trados studio", false}, {3, ""}};
  StandinAddin addin(environment.link_socket, Mode::Answer, R"({"ok":true})");
  for (bool require : {true, false}) {
    const auto outcome = jump("12", std::string("a.sdlxliff"), require);
    EXPECT_EQ(std::get<std::string>(outcome), "NOT_RUNNING: 未检测到运行中的 Trados Studio。");
  }
  environment.windows = [] { return static_cast<platform::DesktopWindows*>(nullptr); };
  EXPECT_EQ(std::get<std::string>(jump("12")), "NOT_RUNNING: 未检测到运行中的 Trados Studio。");
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(addin.requests().empty());
}

// What the add-in answers decides between success, SEGMENT_NOT_FOUND and the fallback.
TEST_F(GotoSegment, AddinAnswersAndTheirOutcome) {
  desktop.windows = {{7, "Project - SDL Trados Studio"}};
  const auto typed = concat({"clipboard ' 12 '", "show 7", "front 7"}, kTypedSequence);
  struct Case {
    const char* name;
    Mode mode;
    std::string answer;
    std::string expected;  // "ok a/f", "typed" or an error text
  };
  const Case cases[] = {
      {"only ok", Mode::Answer, R"({"ok":true})", "ok 1/0"},
      {"ok with result", Mode::Answer, R"({"ok":true,"result":{"activated":true,"filterCleared":true}})", "ok 1/1"},
      {"result members of other types", Mode::Answer, R"({"ok":true,"result":{"activated":"no","filterCleared":1}})", "ok 1/0"},
      {"not activated", Mode::Answer, R"({"ok":true,"result":{"activated":false}})",
       "SEGMENT_NOT_FOUND: Trados 未能定位句段【 12 】，请核实当前文档和句段编号。"},
      {"add-in error", Mode::Answer, R"({"ok":false,"error":"no document"})", "typed"},
      {"ok as text", Mode::Answer, R"({"ok":"true"})", "typed"},
      {"garbage", Mode::Answer, "<html>", "typed"},
      {"empty line", Mode::Answer, "   ", "typed"},
      {"not an object", Mode::Answer, "[true]", "typed"},
      {"silence", Mode::Silent, "", "typed"},
      {"hang-up", Mode::HangUp, "", "typed"},
      {"answer beyond 64 KiB", Mode::Answer, R"({"ok":true,"pad":")" + std::string(70000, 'x') + "\"}", "typed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    StandinAddin addin(environment.link_socket, c.mode, c.answer);
    const auto outcome = jump(" 12 ");
    if (c.expected.rfind("ok ", 0) == 0) {
      ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(outcome)) << std::get<std::string>(outcome);
      const auto& result = std::get<trados::GotoSegmentResult>(outcome);
      EXPECT_EQ(std::to_string(result.activated) + "/" + std::to_string(result.filter_cleared), c.expected.substr(3));
      EXPECT_EQ(log, (std::vector<std::string>{"show 7", "front 7"}));
    } else if (c.expected == "typed") {
      ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(outcome)) << std::get<std::string>(outcome);
      EXPECT_TRUE(std::get<trados::GotoSegmentResult>(outcome).activated);
      EXPECT_FALSE(std::get<trados::GotoSegmentResult>(outcome).filter_cleared);
      EXPECT_EQ(log, typed);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
      EXPECT_EQ(std::get<std::string>(outcome), c.expected);
      EXPECT_TRUE(log.empty()) << "no window activated, no keys";
    }
    ASSERT_EQ(addin.requests().size(), 1u);
    EXPECT_EQ(addin.requests()[0], trados::link_request_line("12"));
  }
}

TEST_F(GotoSegment, ABusyOrMissingAddinFallsBackToKeystrokes) {
  desktop.windows = {{7, "Project - SDL Trados Studio"}};
  {
    StandinAddin busy(environment.link_socket, Mode::Busy);
    ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(jump("5")));
    EXPECT_EQ(log, concat({"wait 50", "wait 50", "wait 50", "wait 50", "wait 50", "clipboard '5'", "show 7", "front 7"},
                          kTypedSequence));
  }
  log.clear();
  ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(jump("5")));  // no socket at all
  EXPECT_EQ(log, concat({"clipboard '5'", "show 7", "front 7"}, kTypedSequence));
}

TEST_F(GotoSegment, ActivationRestoresKeepsMaximisesOrShows) {
  struct Case {
    FakeWindow window;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {{1, "Trados Studio", true, true, false}, {"restore 1", "front 1"}},
      {{1, "Trados Studio", true, false, true, platform::WindowSize{300, 200}}, {"front 1"}},
      {{1, "Trados Studio", true, false, false, platform::WindowSize{499, 800}}, {"maximise 1", "front 1"}},
      {{1, "Trados Studio", true, false, false, platform::WindowSize{800, 399}}, {"maximise 1", "front 1"}},
      {{1, "Trados Studio", true, false, false, platform::WindowSize{500, 400}}, {"show 1", "front 1"}},
      {{1, "Trados Studio", true, false, false, std::nullopt}, {"show 1", "front 1"}},
  };
  StandinAddin addin(environment.link_socket, Mode::Answer, R"({"ok":true})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps.front());
    log.clear();
    desktop.windows = {c.window};
    ASSERT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(jump("3")));
    EXPECT_EQ(log, c.steps);
  }
}

// Keystrokes go to whatever window is in front: none are sent unless it is Trados Studio.
TEST_F(GotoSegment, TypesOnlyIntoTheActiveTradosWindow) {
  FakeWindow stubborn{7, "Project - SDL Trados Studio"};
  stubborn.takes_focus = false;
  desktop.windows = {stubborn};
  const auto outcome = jump("5");
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
  EXPECT_EQ(std::get<std::string>(outcome).rfind("NOT_RUNNING: ", 0), 0u);
  for (const auto& entry : log) EXPECT_EQ(entry.find(" down"), std::string::npos) << entry;
}

TEST_F(GotoSegment, AClipboardFailureIsPassedOnAsItsOwnText) {
  desktop.windows = {{7, "Project - SDL Trados Studio"}};
  desktop.clipboard_error = "The clipboard could not be opened: no X display";
  EXPECT_EQ(std::get<std::string>(jump("5")), "The clipboard could not be opened: no X display");
  EXPECT_TRUE(log.empty());
}

TEST_F(GotoSegment, RefusesSegmentIdsThatCouldActAsKeys) {
  desktop.windows = {{7, "Project - SDL Trados Studio"}};
  struct Case {
    std::string id;
    bool accepted;
  };
  const Case cases[] = {{"12", true},           {" 12 ", true},  {"12a-3_b.4:5", true}, {std::string(64, '9'), true},
                        {std::string(65, '9'), false}, {"", false},      {"   ", false},        {"12\n", false},
                        {"1\t2", false},        {"12%", false},  {"中", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    log.clear();
    const auto outcome = jump(c.id);
    if (c.accepted) {
      EXPECT_TRUE(std::holds_alternative<trados::GotoSegmentResult>(outcome));
    } else {
      EXPECT_EQ(std::get<std::string>(outcome), "Invalid segment ID");
      EXPECT_TRUE(log.empty());
    }
  }
}

TEST(OpenDocInTrados, OpensOnlyExistingTranslationFiles) {
  TestFolder folder("open-doc");
  std::ofstream(folder / "Guide.sdlxliff") << "<xliff/>";
  std::ofstream(folder / "tool.sh") << "#!/bin/sh";
  std::filesystem::create_directories(folder / "folder.sdlxliff");
  std::vector<std::string> opened;
  auto open = [&](const std::string& path) -> std::optional<std::string> {
    opened.push_back(path);
    return std::nullopt;
  };
  struct Case {
    std::string path;
    std::optional<std::string> error;
  };
  const std::string missing = (folder / "gone.sdlxliff").string();
  const Case cases[] = {
      {(folder / "Guide.sdlxliff").string(), std::nullopt},
      {missing, "文件不存在: " + missing},
      {(folder / "tool.sh").string(), "Only .sdlxliff and .xliff files are supported"},
      {(folder / "folder.sdlxliff").string(), "Translation file path does not point to a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(trados::open_doc_in_trados(c.path, open), c.error);
  }
  EXPECT_EQ(opened, std::vector<std::string>{std::filesystem::canonical(folder / "Guide.sdlxliff").string()});

  auto failing = [](const std::string&) -> std::optional<std::string> { return std::string("no handler"); };
  EXPECT_EQ(trados::open_doc_in_trados((folder / "Guide.sdlxliff").string(), failing), "启动 Trados 打开文件失败: no handler");
}

}  // namespace
}  // namespace sorvantide::testing
