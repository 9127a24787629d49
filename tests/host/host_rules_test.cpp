#include <fnmatch.h>
#include <gtest/gtest.h>

#include "host/file_filter_pattern.hpp"
#include "host/ipc_request.hpp"
#include "host/window_edges.hpp"

namespace sorvantide::host {
namespace {

// File names are matched with the shell's glob rules, as the file chooser matches them.
TEST(FileFilterPatternTest, ExtensionsMatchInAnyLetterCase) {
  struct Case {
    const char* extension;
    const char* file_name;
    bool shown;
  };
  const Case cases[] = {
      {"sdlxliff", "a.sdlxliff", true},       {"sdlxliff", "A.SDLXLIFF", true},
      {"sdlxliff", "Mixed.SdlXliff", true},   {"sdlxliff", "a.sdlxliff.bak", false},
      {"sdlxliff", "a.xliff", false},         {"sdlxliff", "sdlxliff", false},
      {"XLIFF", "b.xliff", true},             {"xliff", "b.XLIFF", true},
      {"xlsx", "c.xls", false},               {"tar.gz", "d.TAR.GZ", true},
      {"*", "anything.at.all", true},         {"a*b", "x.aXYb", false},
      {"a*b", "x.a*b", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " / " + c.file_name);
    EXPECT_EQ(fnmatch(extension_glob(c.extension).c_str(), c.file_name, 0) == 0, c.shown)
        << extension_glob(c.extension);
  }
}

TEST(IpcAddressTest, TheCommandNameIsThePercentDecodedPath) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"sorvantide-ipc://localhost/read_check_file", "read_check_file"},
      {"sorvantide-ipc://localhost/plugin%3Awindow%7Cminimize", "plugin:window|minimize"},
      {"sorvantide-ipc://localhost/plugin%3awindow%7cclose", "plugin:window|close"},
      {"sorvantide-ipc://localhost/name?x=1", "name"},
      {"sorvantide-ipc://localhost/", std::nullopt},
      {"sorvantide-ipc://localhost/a/b", std::nullopt},
      {"sorvantide-ipc://localhost/bad%2", std::nullopt},
      {"sorvantide-ipc://localhost/bad%zz", std::nullopt},
      {"sorvantide-ipc://evil.example/read_check_file", std::nullopt},
      {"sorvantide://localhost/read_check_file", std::nullopt},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(command_name_from_uri(uri), expected) << uri;
}

TEST(IpcAddressTest, OnlyPlainShortCallNamesAreAccepted) {
  const std::string longest(64, 'a');
  const std::string too_long(65, 'a');
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
      {"0f3a9c21d4e5b687-12", "0f3a9c21d4e5b687-12"},
      {"A_b-9", "A_b-9"},
      {longest.c_str(), longest},
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {too_long.c_str(), std::nullopt},
      // Nothing that could carry anything else into a message or a log line.
      {"a b", std::nullopt},
      {"a.b", std::nullopt},
      {"a\nb", std::nullopt},
      {"caf\xc3\xa9", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(call_name_from_header(value), expected) << (value != nullptr ? value : "(none)");
  }
}

// A text argument sent as the raw body joins the other (percent-encoded JSON) arguments
// under its name; anything malformed is refused with its reason.
TEST(IpcAddressTest, ATextArgumentJoinsTheOtherArguments) {
  struct Case {
    const char* name;
    const char* arguments;
    std::string body;
    std::string expected;  // the arguments as JSON, or "refused: <reason>"
  };
  const std::vector<Case> cases{
      {"contents", "%7B%22fileName%22%3A%22Gr%C3%B6%C3%9Fe.html%22%7D", "<html>\"x\"\n</html>",
       R"({"contents":"<html>\"x\"\n</html>","fileName":"Größe.html"})"},
      {"contents", "", "", R"({"contents":""})"},
      {"contents", nullptr, "text", R"({"contents":"text"})"},
      {"contents", "%7B%7D", "\xc3\xa9\xf0\x9f\x98\x80", "{\"contents\":\"\xc3\xa9\xf0\x9f\x98\x80\"}"},
      {"a b", "%7B%7D", "x", "refused: the text argument's name is malformed"},
      {nullptr, "%7B%7D", "x", "refused: the text argument's name is malformed"},
      {"contents", "%7B%7", "x", "refused: the other arguments are not percent-encoded"},
      {"contents", "%5B1%5D", "x", "refused: the other arguments must be a JSON object"},
      {"contents", "%7B", "x", "refused: the other arguments must be a JSON object"},
      {"contents", "%7B%22contents%22%3A1%7D", "x", "refused: the argument contents is given twice"},
      {"contents", "%7B%7D", "bad \xc3 byte", "refused: the argument contents is not UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(none)");
    auto made = arguments_with_text(c.name, c.arguments, std::string(c.body));
    if (auto* error = std::get_if<std::string>(&made)) {
      EXPECT_EQ("refused: " + *error, c.expected);
    } else {
      EXPECT_EQ(std::get<Json>(made).dump(), c.expected);
    }
  }
}

// A text argument handed over as a memory file: the request names it and the other
// arguments; the file is checked for UTF-8 as it is read, never read whole.
TEST(IpcAddressTest, AHandedOverTextArgumentIsNamedAndChecked) {
  auto made = text_argument_request("contents", "%7B%22fileName%22%3A%22QA.html%22%7D");
  ASSERT_TRUE(std::holds_alternative<TextArgumentRequest>(made));
  EXPECT_EQ(std::get<TextArgumentRequest>(made).name, "contents");
  EXPECT_EQ(std::get<TextArgumentRequest>(made).others.dump(), R"({"fileName":"QA.html"})");
  EXPECT_EQ(std::get<std::string>(text_argument_request("contents", "%7B%22contents%22%3A1%7D")),
            "the argument contents is given twice");

  std::string long_text;
  while (long_text.size() < 9 * 1024 * 1024) long_text += "\xe2\x82\xac\xf0\x9f\x98\x80 ";
  const std::vector<std::pair<std::string, bool>> cases{
      {"", true}, {long_text, true}, {long_text + "\xe2\x82", false}, {"a\xff" "b", false}};
  for (const auto& [bytes, well_formed] : cases) {
    SCOPED_TRACE(bytes.size());
    auto text = util::SealedText::of(bytes);
    ASSERT_TRUE(std::holds_alternative<util::SealedText>(text));
    EXPECT_EQ(check_shared_text(std::get<util::SealedText>(text)).has_value(), !well_formed);
  }
}

// Handed-over texts wait for their calls; each is taken once, and only the latest few wait.
TEST(IpcAddressTest, HandedTextsWaitForTheirCallsAndOnlyTheLatestFew) {
  HandedTexts texts;
  const auto text = [](const std::string& bytes) {
    return std::make_shared<const util::SealedText>(std::get<util::SealedText>(util::SealedText::of(bytes)));
  };
  texts.keep("call-1", text("one"));
  texts.keep("call-2", text("two"));
  texts.keep("call-1", text("one again"));
  EXPECT_EQ(texts.take("call-1")->read_all(), "one again");
  EXPECT_EQ(texts.take("call-1"), nullptr);
  for (int i = 3; i < 3 + static_cast<int>(HandedTexts::kMostKept); ++i) texts.keep("call-" + std::to_string(i), text("x"));
  EXPECT_EQ(texts.take("call-2"), nullptr) << "the oldest gave way";
  EXPECT_NE(texts.take("call-3"), nullptr);
  EXPECT_EQ(texts.take("unknown"), nullptr);
}

// The declared length of a text argument: only plain decimal digits count; anything else
// declares nothing (room is then made as the body comes).
TEST(IpcAddressTest, TheDeclaredTextLengthIsPlainDigits) {
  const std::vector<std::pair<const char*, std::size_t>> cases{
      {"195302124", 195302124}, {"0", 0},    {"999999999999999", 999999999999999},
      {nullptr, 0},             {"", 0},     {"1000000000000000", 0},
      {"-1", 0},                {"12 ", 0},  {"0x10", 0},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(declared_length(value), expected) << (value ? value : "(none)");
}

TEST(ResizeEdgeTest, TheBandAlongEachEdgeAndTheCornersResize) {
  constexpr int w = 1440;
  constexpr int h = 900;
  using E = ResizeEdge;
  const std::vector<std::tuple<double, double, std::optional<E>>> cases{
      {720, 450, std::nullopt},  // the page
      {720, 0, E::North},
      {720, kResizeBorder - 0.5, E::North},
      {720, kResizeBorder, std::nullopt},
      {720, h - 1, E::South},
      {0, 450, E::West},
      {w - 1, 450, E::East},
      {0, 0, E::NorthWest},
      {w - 1, 0, E::NorthEast},
      {0, h - 1, E::SouthWest},
      {w - 1, h - 1, E::SouthEast},
      // Along an edge but within the corner square: still the corner.
      {kResizeCorner - 1, 0, E::NorthWest},
      {w - 1, h - kResizeCorner, E::SouthEast},
      {kResizeCorner, 0, E::North},
      // Inside the corner square but off both edges: the page.
      {kResizeBorder + 1, kResizeBorder + 1, std::nullopt},
      // Outside the window.
      {-1, 450, std::nullopt},
      {w, 450, std::nullopt},
  };
  for (const auto& [x, y, expected] : cases) {
    EXPECT_EQ(resize_edge_at(x, y, w, h), expected) << x << "," << y;
  }
}

TEST(ResizeEdgeTest, EdgeNamesFromThePages) {
  EXPECT_EQ(parse_resize_edge("se"), ResizeEdge::SouthEast);
  EXPECT_EQ(parse_resize_edge("n"), ResizeEdge::North);
  EXPECT_EQ(parse_resize_edge("nw"), ResizeEdge::NorthWest);
  EXPECT_EQ(parse_resize_edge("SE"), std::nullopt);
  EXPECT_EQ(parse_resize_edge(""), std::nullopt);
  EXPECT_EQ(parse_resize_edge("north"), std::nullopt);
}

}  // namespace
}  // namespace sorvantide::host
