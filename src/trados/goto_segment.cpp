/*
 * Moves Trados Studio to a given segment and opens translation files in it. A jump checks the id,
 * finds a Trados window by its title, then asks the add-in over a local socket; if that exchange
 * fails, it pastes the id into the go-to box with simulated keys. One lock covers the whole jump,
 * because clipboard, focus and keyboard are shared by the desktop. Failures come back as text, not
 * as exceptions of its own.
 */
#include "trados/goto_segment.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "platform/link_socket.hpp"
#include "document_commands/file_intake.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace sorvantide::trados {
namespace {

auto log() { return util::logger("sorvantide_lib::trados"); }

using platform::Key;
using platform::WindowId;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kNotRunning = "NOT_RUNNING: 未检测到运行中的 Trados Studio。";
// Has the same prefix as the message above, so a page that looks at the prefix alone treats both
// alike.
constexpr const char* kNotActivated = "NOT_RUNNING: 无法将 Trados Studio 窗口切换到前台，未发送按键。";

// Held through the pauses of a jump as well; two jumps at once could paste each other's id or mix
// their keys.
std::mutex& jump_lock() {
  static std::mutex lock;
  return lock;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Returns a view into `text`, so the result must not outlive the string behind it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Lower-cases ASCII and the common Unicode letters, as window titles and file names
// are compared without regard to case.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Removes repeated endings: "a.sdlxliff.sdlxliff" becomes "a". The comparison is case-sensitive,
// and `suffix` must not be empty, since an empty one would match for ever.
std::string_view strip_suffixes(std::string_view name, std::string_view suffix) {
  while (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
    name.remove_suffix(suffix.size());
  }
  return name;
}

// Both separators count, so Windows paths are split correctly on other systems too.
std::string_view last_component(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string_view file_stem(std::string_view path) {
  const std::string_view name = last_component(path);
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".notes", has no extension and is kept whole;
  // "a.b.c" gives "a.b".
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// `first` is the first visible Trados window of any document, `matching` one whose title holds a
// candidate name. A match implies that `first` is set.
struct WindowSearch {
  std::optional<WindowId> first;
  std::optional<WindowId> matching;
};

WindowSearch find_trados_windows(platform::DesktopWindows& windows, const std::vector<std::string>& candidates) {
  WindowSearch search;
  // Returning true goes on to the next window and false stops the search. Candidates must be
  // lower-cased already, as the titles are.
  windows.for_each_window([&](WindowId window) {
    if (!windows.is_visible(window)) return true;
    const std::string title = lower(windows.title(window));
    if (title.empty()) return true;
    if (title.find("trados studio") == std::string::npos && title.find("sdl trados") == std::string::npos) return true;
    if (!search.first) search.first = window;
    for (const auto& candidate : candidates) {
      if (title.find(candidate) != std::string::npos) {
        search.matching = window;
        return false;
      }
    }
    return true;
  });
  return search;
}

void activate_trados_window(platform::DesktopWindows& windows, WindowId window) {
  if (windows.is_minimised(window)) {
    windows.restore(window);
  } else if (!windows.is_maximised(window)) {
    const auto size = windows.size(window);
    // One short side is enough: a 480 by 900 window is maximised. A window of unknown size is just
    // shown.
    if (size && (size->width < 500 || size->height < 400)) {
      windows.show_maximised(window);
    } else {
      windows.show(window);
    }
  }
  windows.bring_to_front(window);
}

// The add-in's answer, or the reason the exchange failed.
std::variant<GotoSegmentResult, std::string> exchange_with_addin(const JumpEnvironment& environment,
                                                                  std::string_view segment_id) {
  std::optional<platform::LinkConnection> connection;
  // Only a busy socket is tried again, with 50 ms after each attempt; other errors return at once.
  // The fifth busy answer returns too, so `connection` is set whenever the loop is left normally.
  for (int attempt = 1; attempt <= 5 && !connection; ++attempt) {
    auto connected = platform::connect_link_socket(environment.link_socket);
    if (auto* open = std::get_if<platform::LinkConnection>(&connected)) {
      connection.emplace(std::move(*open));
    } else if (std::holds_alternative<platform::LinkBusy>(connected)) {
      environment.sleep(milliseconds(50));
      if (attempt == 5) return std::string("Failed to connect to TerranoLink pipe: all instances are busy");
    } else {
      return "Failed to connect to TerranoLink pipe: " + std::get<std::string>(connected);
    }
  }
  // One deadline covers writing and reading together: if writing takes 300 ms of a 1000 ms
  // timeout, 700 ms remain for the answer. Connecting is not counted.
  const auto deadline = Clock::now() + environment.link_timeout;
  if (auto error = connection->write_all(link_request_line(segment_id), deadline)) {
    return "Failed to write to TerranoLink pipe: " + *error;
  }
  auto read = connection->read_line(kMaxLinkAnswerBytes, deadline);
  if (read.index() == 1) return "Failed to read response from TerranoLink pipe: " + std::get<1>(read);
  // Bad bytes are replaced first, so a damaged character inside a message does not make the JSON
  // unreadable.
  const std::string line = util::replace_invalid_utf8(std::get<0>(read));
  if (trim(line).empty()) return std::string("TerranoLink returned an empty response.");
  Json answer;
  try {
    answer = util::parse_json(line);
  } catch (const Json::exception& error) {
    return std::string("Invalid JSON from TerranoLink: ") + error.what();
  }
  // Just the boolean true is success; 1 or "true" is treated as an error answer.
  const bool ok = answer.is_object() && answer.contains("ok") && answer["ok"].is_boolean() && answer["ok"].get<bool>();
  if (!ok) {
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string()) {
      return answer["error"].get<std::string>();
    }
    return std::string("TerranoLink command returned an error.");
  }
  // An "ok" answer without details counts as activated with no filter cleared. A boolean in
  // "result" overrides the default, so "activated": false can still arrive with "ok": true.
  GotoSegmentResult result{true, false};
  if (answer.contains("result") && answer["result"].is_object()) {
    const Json& inner = answer["result"];
    if (inner.contains("activated") && inner["activated"].is_boolean()) result.activated = inner["activated"].get<bool>();
    if (inner.contains("filterCleared") && inner["filterCleared"].is_boolean()) {
      result.filter_cleared = inner["filterCleared"].get<bool>();
    }
  }
  return result;
}

// Waits until the window has the keyboard focus; false when it never gets it.
bool wait_until_active(const JumpEnvironment& environment, platform::DesktopWindows& windows, WindowId window) {
  const milliseconds step(20);
  // The window is tested before the time, so a grace of 0 still gets one look. With a grace of 50
  // ms the looks come at 0, 20, 40 and 60 ms, then it gives up.
  for (milliseconds waited(0);; waited += step) {
    if (windows.is_active(window)) return true;
    if (waited >= environment.activation_grace) return false;
    environment.sleep(step);
  }
}

void press_with_control(const JumpEnvironment& environment, platform::DesktopWindows& windows, Key key) {
  // Control goes down first and comes up last, so the letter is not received as plain typing.
  windows.send_key(Key::Control, true);
  environment.sleep(milliseconds(30));
  windows.send_key(key, true);
  environment.sleep(milliseconds(30));
  windows.send_key(key, false);
  windows.send_key(Key::Control, false);
}

GotoOutcome type_into_goto_box(const JumpEnvironment& environment, platform::DesktopWindows& windows, WindowId window,
                               const std::string& segment_id) {
  // Done before any window is touched, so a clipboard failure leaves the desktop as it was.
  if (auto error = windows.set_clipboard_text(segment_id)) return *error;
  activate_trados_window(windows, window);
  environment.sleep(milliseconds(200));
  // Keystrokes go to whatever window is in front; never type into another program.
  const auto typed = [&](auto&& step) {
    if (!wait_until_active(environment, windows, window)) return false;
    step();
    return true;
  };
  if (!typed([&] { press_with_control(environment, windows, Key::G); })) return std::string(kNotActivated);
  environment.sleep(milliseconds(300));
  // Selects what the go-to box already holds, so that the paste replaces it instead of adding to
  // it.
  if (!typed([&] { press_with_control(environment, windows, Key::A); })) return std::string(kNotActivated);
  environment.sleep(milliseconds(80));
  if (!typed([&] { press_with_control(environment, windows, Key::V); })) return std::string(kNotActivated);
  environment.sleep(milliseconds(120));
  if (!typed([&] {
        windows.send_key(Key::Return, true);
        windows.send_key(Key::Return, false);
      })) {
    return std::string(kNotActivated);
  }
  // Keys bring no answer back, so `activated` here says that the whole sequence was sent, and a
  // filter is not reported as cleared.
  return GotoSegmentResult{true, false};
}

}  // namespace

// Builds lower-case names to look for in window titles, the bare stem first.
// "C:\jobs\Report.docx.sdlxliff" gives "report" and "report.docx.sdlxliff". Blank names are left
// out, because an empty string would be found in every title.
std::vector<std::string> candidate_names(std::string_view file_name) {
  std::vector<std::string> names;
  std::string_view stripped = strip_suffixes(file_name, ".sdlxliff");
  stripped = strip_suffixes(stripped, ".xliff");
  stripped = strip_suffixes(stripped, ".mxliff");
  const std::string first = lower(trim(file_stem(trim(stripped))));
  if (!trim(first).empty()) names.push_back(first);
  const std::string second = lower(trim(last_component(file_name)));
  if (!second.empty()) names.push_back(second);
  return names;
}

std::string link_request_line(std::string_view segment_id) {
  // The line break ends the request, and dump escapes any inside the values, so a request stays
  // one line. The id is trimmed and sent as text: " 12 " becomes "12". dump throws on invalid
  // UTF-8, which the ASCII ids let through by is_acceptable_segment_id cannot cause.
  return Json{{"arguments", {{"resetFilterIfHidden", true}, {"segmentNumber", std::string(trim(segment_id))}}},
              {"command", "goto_segment"},
              {"id", "sorvantide-cmd"}}
             .dump() +
         "\n";
}

bool is_acceptable_segment_id(std::string_view segment_id) {
  // The length is that of the untrimmed id in bytes. Spaces around an id pass, but a tab or line
  // break is refused below, so "12" followed by a line break is not pasted into another program.
  if (trim(segment_id).empty() || segment_id.size() > kMaxSegmentIdLength) return false;
  for (char c : segment_id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                         c == '.' || c == '_' || c == ':' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

GotoOutcome goto_trados_segment(const JumpEnvironment& environment, const GotoRequest& request) {
  if (!is_acceptable_segment_id(request.segment_id)) return std::string("Invalid segment ID");
  // Taken after the id check, so an invalid id is answered without waiting for a running jump.
  std::lock_guard guard(jump_lock());

  const std::vector<std::string> candidates =
      request.file_name ? candidate_names(*request.file_name) : std::vector<std::string>{};
  platform::DesktopWindows* windows = environment.windows();
  if (windows == nullptr) return std::string(kNotRunning);
  const WindowSearch search = find_trados_windows(*windows, candidates);
  if (!search.first) return std::string(kNotRunning);
  // Without this demand, or without a file name, a missing match is no error and the first Trados
  // window is used.
  if (request.require_matching_doc && request.file_name && !search.matching) {
    return "DOC_NOT_OPEN: Trados 当前未打开此文档【" + *request.file_name + "】。";
  }
  const WindowId target = search.matching ? *search.matching : *search.first;

  auto exchanged = exchange_with_addin(environment, request.segment_id);
  if (const auto* result = std::get_if<GotoSegmentResult>(&exchanged)) {
    // The add-in was reached and did not find the segment, so typing the same id is not tried. An
    // exchange that ends in an error text, including the add-in's own, goes on to the keystrokes.
    if (!result->activated) {
      return "SEGMENT_NOT_FOUND: Trados 未能定位句段【" + request.segment_id + "】，请核实当前文档和句段编号。";
    }
    log()->info("TerranoLink goto_segment({}) succeeded: activated={}, filterCleared={}", request.segment_id,
                result->activated, result->filter_cleared);
    // Comes after success, so a segment that was not found does not bring Trados to the front.
    activate_trados_window(*windows, target);
    return *result;
  }
  log()->warn("TerranoLink direct jump unavailable ({}), falling back to keystroke simulation.",
              std::get<std::string>(exchanged));
  return type_into_goto_box(environment, *windows, target, request.segment_id);
}

std::optional<std::string> open_doc_in_trados(const std::string& file_path,
                                              const std::function<std::optional<std::string>(const std::string&)>& open) {
  struct stat info{};
  if (::stat(file_path.c_str(), &info) != 0) return "文件不存在: " + file_path;
  // Only translation files are handed to the desktop: the path comes from a page and
  // must not start arbitrary programs or open arbitrary documents.
  auto validated = document_commands::validate_translation_file(file_path);
  if (auto* failure = std::get_if<document_commands::IntakeFailure>(&validated)) return failure->message;
  // Opens the canonical path that validation returned, not the one passed in, so the file opened
  // is the one that was checked. `open` gives an error text or nothing, and nothing means success
  // here as well.
  if (auto error = open(std::get<document_commands::ValidatedFile>(validated).canonical_path)) {
    return "启动 Trados 打开文件失败: " + *error;
  }
  return std::nullopt;
}

}  // namespace sorvantide::trados
