/*
 * Puts the two built-in grammar files below a root, comparing before writing so that repeated
 * calls leave matching files alone. German comes first and the first failure ends the run, so a
 * failed call may have written one file already.
 */
#include "languagetool/rule_files.hpp"

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "languagetool/rule_file_contents.hpp"

#include "util/stored_file.hpp"

namespace sorvantide::languagetool {
namespace fs = std::filesystem;
namespace {

bool holds_exactly(const fs::path& file, std::string_view content) {
  // Anything longer than the content cannot hold it; a FIFO or folder is not read at all.
  const auto existing = util::read_stored_file(file, content.size());
  // A result other than text, such as a failed read, counts as a mismatch and leads to a rewrite.
  return std::holds_alternative<std::string>(existing) && std::get<std::string>(existing) == content;
}

// The file is replaced in place: the server reads it only at its start, which waits for us.
std::optional<std::string> write_bytes(const fs::path& file, std::string_view content) {
  // Streams need not set errno, so a stale value must not be reported as the cause; EIO stands in
  // when nothing was set.
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message();
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffered bytes, so a full disk may show only now. The stream has to be
  // tested after this call.
  out.close();
  if (!out) return std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message();
  return std::nullopt;
}

}  // namespace

std::string_view german_rule_file() { return generated::kGermanRules; }
std::string_view english_rule_file() { return generated::kEnglishRules; }

std::variant<fs::path, std::string> write_lt_rule_files(const fs::path& root) {
  const fs::path rule_folder = root / "sorvantide-rules";
  const std::pair<const char*, std::string_view> files[] = {{"de", german_rule_file()}, {"en", english_rule_file()}};
  for (const auto& [language, content] : files) {
    // The path below the rule folder doubles as a resource name: with that folder on the class
    // path, Java finds org/languagetool/rules/de/grammar_custom.xml.
    const fs::path folder = rule_folder / "org" / "languagetool" / "rules" / language;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return "Cannot prepare LanguageTool supplementary rules: " + error.message();
    const fs::path file = folder / "grammar_custom.xml";
    if (holds_exactly(file, content)) continue;
    if (auto failure = write_bytes(file, content)) return "Cannot save LanguageTool supplementary rules: " + *failure;
  }
  return rule_folder;
}

}  // namespace sorvantide::languagetool
