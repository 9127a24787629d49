#pragma once
// Exported files on disk: a QA report written next to the reviewed file under the first
// free name, and the plain rules behind the export commands (names, parent folders).
// Nothing here overwrites a file it did not create.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/atomic_file.hpp"
#include "util/sealed_text.hpp"

namespace sorvantide::file_export {

// The path of the report written, or the message the page shows.
struct SavedReport {
  std::string path;
};
struct ExportFailure {
  std::string message;
};
using SaveReportOutcome = std::variant<SavedReport, ExportFailure>;

// How many numbered alternatives a report name has after the given name itself.
inline constexpr int kMaxReportNumber = 9999;

// Writes a report into the folder of `source_file_path` as `file_name`, or, when that
// name is taken, as "<stem>_<n>.<ext>" with the smallest free n from 1 to 9,999. The
// content is written as `write` produces it into a temporary file, which takes its name
// only once complete and only where nothing holds that name, so two saves at once never
// share a name and a failed or interrupted save leaves nothing under any report name.
SaveReportOutcome save_report_file(std::string_view source_file_path, std::string_view file_name,
                                   const util::WriteContents& write);
SaveReportOutcome save_report_file(std::string_view source_file_path, std::string_view file_name,
                                   std::string_view contents);
SaveReportOutcome save_report_file(std::string_view source_file_path, std::string_view file_name,
                                   const std::vector<std::uint8_t>& contents);
// The contents read from a memory file piece by piece as they are written.
SaveReportOutcome save_report_file(std::string_view source_file_path, std::string_view file_name,
                                   const util::SealedText& contents);

// The candidate file name for `number` (0 is the given name itself).
std::string report_candidate_name(std::string_view file_name, int number);

// The folder holding `file_path` as written, or the message when it has none (an empty
// path, a bare name, the root).
std::variant<std::filesystem::path, ExportFailure> export_parent_folder(std::string_view file_path);

// Replaces `chosen_path` with `contents` through a temporary sibling, so a failed write
// leaves the old file whole. The message the page shows on failure.
std::optional<std::string> write_export_file(const std::string& chosen_path, std::string_view contents);

// The name the export dialog proposes: the last component of `default_file_name` when it
// has a character that is not white space, else "file_translated.sdlxliff".
std::string default_export_name(std::string_view default_file_name);

}  // namespace sorvantide::file_export
