/*
 * Answers whether a program is running by walking the numbered folders of the process file system
 * until one matches. A folder is tried by its command line first and, when that gives no match, by
 * the file its exe link points to. A failure on a single process counts as no match, while a
 * failure to read the list itself comes back as text, so callers must check which alternative the
 * variant holds.
 */
#include "platform/running_processes.hpp"

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace sorvantide::platform {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The last part of a path written either way: Windows paths reach us through wine.
std::string_view last_path_part(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Splits the file at its NUL bytes; an empty argument still counts as one of the two. A file that
// cannot be opened, as when the process has just ended, gives no arguments.
std::vector<std::string> read_arguments(const std::filesystem::path& cmdline) {
  std::ifstream in(cmdline, std::ios::binary);
  std::vector<std::string> arguments;
  if (!in) return arguments;
  std::string current;
  // Two arguments are all we look at; a long command line need not be read whole.
  for (char c; arguments.size() < 2 && in.get(c);) {
    if (c == '\0') {
      arguments.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // Keeps a last argument that no NUL byte closes.
  if (!current.empty() && arguments.size() < 2) arguments.push_back(std::move(current));
  return arguments;
}

bool process_runs(const std::filesystem::path& process_folder, std::string_view image_name) {
  const auto arguments = read_arguments(process_folder / "cmdline");
  for (const auto& argument : arguments) {
    if (equals_ignoring_ascii_case(last_path_part(argument), image_name)) return true;
  }
  std::error_code error;
  const auto executable = std::filesystem::read_symlink(process_folder / "exe", error);
  return !error && equals_ignoring_ascii_case(executable.filename().string(), image_name);
}

bool is_process_folder(const std::filesystem::directory_entry& entry) {
  const auto name = entry.path().filename().string();
  if (name.empty()) return false;
  for (const char c : name) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::variant<bool, std::string> is_program_running(std::string_view image_name,
                                                   const std::filesystem::path& proc_root) {
  std::error_code error;
  std::filesystem::directory_iterator it(proc_root, error);
  if (error) return error.message();
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) return error.message();
    if (is_process_folder(*it) && process_runs(it->path(), image_name)) return true;
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and the error
  // is seen here. Without this check a list cut short would read as "not running".
  if (error) return error.message();
  return false;
}

}  // namespace sorvantide::platform
