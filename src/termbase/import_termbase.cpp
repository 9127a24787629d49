/*
 * Imports one termbase by copying it into a work folder and letting outside readers turn the copy
 * into output files, which are then loaded as the result. The MultiTerm reader goes first unless
 * the request names a converter; only its report that MultiTerm is unavailable leads on to the
 * converter and the converted-XML reader. Both routes leave their outputs in the same folder, so
 * the loading step is shared. After a conversion, the loaded total must also match the count from
 * the converter's log.
 */
#include "termbase/import_termbase.hpp"

#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "termbase/language_match.hpp"
#include "termbase/reader_files.hpp"
#include "termbase/work_folder.hpp"
#include "util/atomic_file.hpp"
#include "util/stored_file.hpp"

namespace sorvantide::termbase {
namespace {

// The reader's message for the user: a line or two.
constexpr std::uint64_t kMaxReaderErrorBytes = 64 * 1024;

// Compares in lower case, so Terms.SDLTB is accepted too.
bool has_termbase_extension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".sdltb";
}

// Takes 1 to 32 letters, digits and hyphens: en-US passes, en_US does not.
bool valid_language_code(std::string_view code) {
  if (code.empty() || code.size() > 32) return false;
  for (const char c : code) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

// Runs before the work folder is made, so a bad request leaves nothing behind. A missing file
// fails at the size query with the system's message.
std::uint64_t checked_termbase_size(const TermbaseImportRequest& request) {
  if (!has_termbase_extension(request.path)) fail("Expected an .sdltb file.");
  std::error_code error;
  const auto size = std::filesystem::file_size(request.path, error);
  if (error) fail(error.message());
  if (size > kMaxTermbaseBytes) fail("Termbase exceeds the 512 MB import limit.");
  if (!valid_language_code(request.source_language) || !valid_language_code(request.target_language)) {
    fail("Invalid language code.");
  }
  // Compares the whole codes, so en-US with en-GB is a valid pair.
  if (request.source_language == request.target_language) fail("Choose different source and target languages.");
  return size;
}

// Writes reader.ps1, starts the reader through the launcher and waits for it; the
// reader's own message (error.txt) when it fails.
void run_termbase_reader(ReaderScript script, const std::filesystem::path& database, const WorkFolder& work,
                         const TermbaseImportRequest& request, const std::atomic<bool>& cancel,
                         const ProgressSink& progress, const TermbaseServices& services) {
  const auto script_file = work / "reader.ps1";
  if (auto error = util::write_file_atomically(script_file, reader_script_text(script))) fail(*error);
  const ReaderArguments arguments{database, request.source_language, request.target_language, work.path()};
  const auto child = services.launcher->start(script, script_file, arguments);
  if (wait_for_termbase_child(*child, work.path(), cancel, progress, services.wait) == 0) return;
  auto message = util::read_stored_file(work / "error.txt", kMaxReaderErrorBytes);
  // A reader that failed without leaving a readable message of reasonable size gets this general
  // text instead.
  if (std::holds_alternative<util::StoredFileError>(message)) fail("Termbase reader failed.");
  fail(std::get<std::string>(message));
}

}  // namespace

TermbaseServices default_termbase_services() {
  TermbaseServices services;
  services.launcher = default_reader_launcher();
  // Passed as a function, so the environment is read when a conversion starts and not when the
  // services are built.
  services.converter_environment = converter_environment_from_system;
  services.temp_folder = [] { return std::filesystem::temp_directory_path(); };
  return services;
}

TermbaseImportResult import_termbase(const TermbaseImportRequest& request, const std::atomic<bool>& cancel,
                                     const ProgressSink& progress, const TermbaseServices& services) {
  const std::uint64_t size = checked_termbase_size(request);
  const WorkFolder work(services.temp_folder());
  const auto copy = work / "import.sdltb";
  std::error_code error;
  // From here on the readers and the converter work on the copy; the user's file is not opened by
  // them. The name also matters, as the converter step expects import.sdltb.
  std::filesystem::copy_file(request.path, copy, error);
  if (error) fail(error.message());

  // Stays empty on the MultiTerm route, which has no conversion log to compare with.
  std::optional<std::uint64_t> converted_entries;
  const auto convert_then_read = [&](const std::optional<std::string>& chosen) {
    converted_entries =
        run_glossary_converter(work.path(), chosen, progress, cancel, services.converter_environment(), services.wait);
    // The MultiTerm reader's error.txt would otherwise be taken for the next reader's.
    std::error_code ignored;
    std::filesystem::remove(work / "error.txt", ignored);
    run_termbase_reader(ReaderScript::ConvertedXml, work / "import.xml", work, request, cancel, progress, services);
  };
  if (request.converter_path) {
    convert_then_read(request.converter_path);
  } else {
    try {
      run_termbase_reader(ReaderScript::MultiTerm, copy, work, request, cancel, progress, services);
    } catch (const TermbaseFailure& failure) {
      // The reader's error.txt arrives as the text of a plain failure, trimmed because a script
      // may end it with a line break. Every other failure goes to the user unchanged; trying the
      // converter then would hide the real cause.
      if (failure.kind() != TermbaseFailure::Kind::Plain ||
          trim_unicode_space(failure.what()) != "MULTITERM_UNAVAILABLE") {
        throw;
      }
      convert_then_read(std::nullopt);
    }
  }
  TermbaseImportResult result = read_termbase_outputs(work.path(), size, cancel);
  // Catches entries lost between the converter and the reader: 12 in the log but 11 loaded is
  // refused, not imported in part.
  if (converted_entries && result.total != *converted_entries) {
    fail("Glossary Converter output does not match its conversion log.");
  }
  return result;
}

}  // namespace sorvantide::termbase
