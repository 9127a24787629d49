/*
 * Puts finished reports beside their source file and exports at a chosen path, and works out the
 * names and folders for both. The save_report_file overloads for text, bytes and sealed memory
 * differ only in how they feed a sink; all end in the one taking a write callback, which does
 * every path and name check before any file is created. Failures come back as values holding a
 * message for the user, so callers must test the result before using it.
 */
#include "file_export/report_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include "util/atomic_file.hpp"

namespace sorvantide::file_export {
namespace {

namespace fs = std::filesystem;

ExportFailure fail(std::string message) { return ExportFailure{std::move(message)}; }

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The extension after the last full stop; none when the only full stop is the first
// character (".html" is a hidden file's name, not an extension).
std::optional<std::string_view> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // "QA.final.html" gives "html". "QA." gives an empty extension rather than none, which the
  // format check then refuses.
  return name.substr(dot + 1);
}

bool is_bare_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The backslash is refused as well, although it is an ordinary file name character on Linux.
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

// Large contents go to the file in pieces, so the system is never asked for one write of
// hundreds of MiB.
constexpr std::size_t kWritePiece = 4 * 1024 * 1024;

std::optional<std::string> write_in_pieces(util::FileSink& sink, std::string_view bytes) {
  // 10 MiB goes out as 4, 4 and 2 MiB, since substr shortens the last piece. Empty contents cause
  // no write at all, and the first error ends the loop.
  for (std::size_t at = 0; at < bytes.size(); at += kWritePiece) {
    if (auto error = sink.write(bytes.substr(at, kWritePiece))) return error;
  }
  return std::nullopt;
}

}  // namespace

// Number 0 is the name as given; 2 turns "QA.final.html" into "QA.final_2.html". For other numbers
// the name must contain a full stop, or the second substr throws; save_report_file checks the
// extension first.
std::string report_candidate_name(std::string_view file_name, int number) {
  if (number == 0) return std::string(file_name);
  const auto dot = file_name.rfind('.');
  return std::string(file_name.substr(0, dot)) + "_" + std::to_string(number) + std::string(file_name.substr(dot));
}

SaveReportOutcome save_report_file(std::string_view source_file_path, std::string_view file_name,
                                   const util::WriteContents& write) {
  // A NUL would silently cut the path short at the system call.
  if (has_nul(source_file_path)) return fail("Cannot locate source file: the path contains a NUL character");
  std::error_code error;
  // canonical follows links and requires the path to exist, so for a linked source the report
  // lands beside the real file, not beside the link.
  const fs::path source = fs::canonical(fs::path(std::string(source_file_path)), error);
  if (error) return fail("Cannot locate source file: " + error.message());
  if (!fs::is_regular_file(source, error)) return fail("Source path is not a file");
  const fs::path folder = source.parent_path();
  if (folder.empty()) return fail("Source file has no parent folder");
  // The name is combined with the folder later, so a separator or ".." here could place the report
  // somewhere else.
  if (!is_bare_name(file_name) || has_nul(file_name)) return fail("Report name must not contain a directory");
  const auto extension = extension_of(file_name);
  // The comparison is case-sensitive: "QA.HTML" is refused.
  if (!extension || (*extension != "html" && *extension != "xlsx")) return fail("Unsupported report format");

  // Returning no name past kMaxReportNumber bounds the search for a free one; running out is
  // reported separately from a write error.
  const auto name_for = [file_name](int number) -> std::optional<std::string> {
    if (number > kMaxReportNumber) return std::nullopt;
    return report_candidate_name(file_name, number);
  };
  auto created = util::create_file_atomically(folder, name_for, write);
  if (auto* file = std::get_if<util::CreatedFile>(&created)) return SavedReport{file->path.string()};
  if (std::holds_alternative<util::NoFreeName>(created)) return fail("Too many reports with the same name");
  return fail("Failed to save report: " + std::get<std::string>(created));
}

SaveReportOutcome save_report_file(std::string_view source_file_path, std::string_view file_name,
                                   std::string_view contents) {
  return save_report_file(source_file_path, file_name,
                          [contents](util::FileSink& sink) { return write_in_pieces(sink, contents); });
}

// The bytes are viewed as characters without conversion, so binary xlsx contents pass through
// unchanged.
SaveReportOutcome save_report_file(std::string_view source_file_path, std::string_view file_name,
                                   const std::vector<std::uint8_t>& contents) {
  return save_report_file(source_file_path, file_name,
                          std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
}

SaveReportOutcome save_report_file(std::string_view source_file_path, std::string_view file_name,
                                   const util::SealedText& contents) {
  // Capturing by reference is enough because the callback is used only while this call is running.
  return save_report_file(source_file_path, file_name, [&contents](util::FileSink& sink) {
    return contents.read_in_pieces(kWritePiece, [&sink](std::string_view piece) { return sink.write(piece); });
  });
}

// This looks at the text of the path only, not the disk. "/out/QA.html" gives "/out" and
// "/QA.html" gives "/", while a bare "QA.html" is refused because its parent is empty.
std::variant<fs::path, ExportFailure> export_parent_folder(std::string_view file_path) {
  if (has_nul(file_path)) return fail("The exported file has no parent folder");
  const fs::path parent = fs::path(std::string(file_path)).parent_path();
  // The root is its own parent: a path that names the root (or nothing) has no folder.
  if (parent.empty() || fs::path(std::string(file_path)) == parent) return fail("The exported file has no parent folder");
  return parent;
}

// No value means success; otherwise the text names the chosen path and the cause.
std::optional<std::string> write_export_file(const std::string& chosen_path, std::string_view contents) {
  if (auto error = util::write_file_atomically(chosen_path, contents)) return "Failed to save " + chosen_path + ": " + *error;
  return std::nullopt;
}

std::string default_export_name(std::string_view default_file_name) {
  // Trailing separators name no component of their own ("out/" names "out").
  std::string_view path = default_file_name;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  // Both separators count, so "C:\out\a.sdlxliff" proposes "a.sdlxliff".
  const auto slash = path.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The cast matters: isspace is undefined for negative values, which UTF-8 bytes can be as plain
  // char.
  const bool has_visible = std::any_of(last.begin(), last.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
  if (!has_visible || last == "." || last == ".." || has_nul(last)) return "file_translated.sdlxliff";
  return std::string(last);
}

}  // namespace sorvantide::file_export
