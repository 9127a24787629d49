#pragma once
// The jump to a segment in Trados Studio: find the Trados Studio window (preferring
// the one that shows the document), ask the add-in over its link socket to go to the
// segment, and when the add-in cannot, type the segment number into Trados Studio's
// go-to box.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop_windows.hpp"
#include "trados/goto_result.hpp"

namespace sorvantide::trados {

inline constexpr const char* kLinkPipeName = "TerranoLink.v1";
inline constexpr std::size_t kMaxLinkAnswerBytes = 64 * 1024;
inline constexpr std::size_t kMaxSegmentIdLength = 64;

struct GotoRequest {
  std::string segment_id;
  std::optional<std::string> file_name;
  bool require_matching_doc = true;
};

// Everything the jump touches outside the process. The window system is opened on
// first use; no display means no Trados Studio window.
struct JumpEnvironment {
  std::function<platform::DesktopWindows*()> windows;
  std::filesystem::path link_socket;
  std::function<void(std::chrono::milliseconds)> sleep;
  // The whole exchange with the add-in (connect, write, read) must end by then.
  std::chrono::milliseconds link_timeout{3000};
  // How long an activated window may take to get the keyboard focus.
  std::chrono::milliseconds activation_grace{500};
};

// Runs one jump. Jumps are serialised process-wide: the pages' command and the
// report's jump requests never type into the same window at once.
GotoOutcome goto_trados_segment(const JumpEnvironment& environment, const GotoRequest& request);

// The lower-cased names a window title is searched for: the file name without its
// translation extensions and final extension, and the last path component.
std::vector<std::string> candidate_names(std::string_view file_name);

// The request line sent to the add-in, line feed included.
std::string link_request_line(std::string_view segment_id);

// Whether a segment ID may be typed into Trados Studio: 1 to 64 characters of
// letters, digits, space, '.', '_', ':' and '-' (no control characters that would
// act as keys in the go-to box).
bool is_acceptable_segment_id(std::string_view segment_id);

// Opens a translation file with the desktop's handler for its type (Trados Studio on
// a translator's Windows machine). `open` hands the canonical path to the desktop.
std::optional<std::string> open_doc_in_trados(const std::string& file_path,
                                              const std::function<std::optional<std::string>(const std::string&)>& open);

}  // namespace sorvantide::trados
