/*
 * Runs an outside converter on import.sdltb in a work folder and returns the entry count its log
 * reports, but only when that log shows a complete conversion. run_glossary_converter fixes the
 * order: find the executable, refuse if the program is already running, back up the user's
 * converter settings, convert, then put the settings back before any result or error leaves. The
 * conversion itself runs on its own settings file, and its exit code, XML output and log must all
 * pass before the count is returned. Failures travel as exceptions, so the restore step depends on
 * the catch around convert.
 */
#include "termbase/glossary_converter.hpp"

#include <cctype>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/running_processes.hpp"
#include "termbase/converter_settings.hpp"
#include "termbase/language_match.hpp"
#include "termbase/records.hpp"
#include "util/atomic_file.hpp"
#include "util/paths.hpp"
#include "util/process.hpp"
#include "util/utf8.hpp"
#include "util/stored_file.hpp"

namespace sorvantide::termbase {
namespace {

// Written into the work folder and passed with -s:, apart from the user's own settings file. The
// output filter must go on producing what convert looks for afterwards, import.xml and
// import.xdt.log.
constexpr std::string_view kSettingsXml =
    "<Settings version=\"4\">\n"
    "  <UiLocale>en</UiLocale>\n"
    "  <AlwaysShowFieldsDialog>false</AlwaysShowFieldsDialog>\n"
    "  <DefaultOutputFilter>MultiTerm xdt + xml</DefaultOutputFilter>\n"
    "  <UseMultiterm>true</UseMultiterm>\n"
    "  <UseStudio>false</UseStudio>\n"
    "  <UseLibreOffice>false</UseLibreOffice>\n"
    "  <CheckForUpdates>false</CheckForUpdates>\n"
    "  <PlaySound>false</PlaySound>\n"
    "  <OpenOutput>false</OpenOutput>\n"
    "  <IgnoreUnknownFields>false</IgnoreUnknownFields>\n"
    "  <WriteDocType>false</WriteDocType>\n"
    "  <VerifyXml>true</VerifyXml>\n"
    "  <UseContentFilter>false</UseContentFilter>\n"
    "  <MergeFiles>false</MergeFiles>\n"
    "  <MergeLanguages>false</MergeLanguages>\n"
    "  <MergeSubLanguages>false</MergeSubLanguages>\n"
    "  <OutputChangeFolder>false</OutputChangeFolder>\n"
    "  <FormatMaps />\n"
    "</Settings>\n";

// Shared by every way the log can be unusable: unreadable, too large, not valid UTF-8, or a count
// label that is missing or repeated.
constexpr const char* kLogUnverifiable = "Could not verify the Glossary Converter conversion log.";
// The log lists what went wrong per entry; far beyond any real log, it is not read.
constexpr std::uintmax_t kMaxLogBytes = 104'857'600;

// An empty variable counts as unset; otherwise the empty path would turn the install folders into
// paths relative to the current directory.
std::optional<std::filesystem::path> variable_folder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts keep bytes above 127 from reaching tolower as negative values, which is undefined
    // behaviour.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Checks both kind and name, so a folder or a differently named program is turned down, while
// glossaryconverter.EXE passes. With the error code overload, a path that cannot be examined is
// simply not accepted instead of throwing.
bool accepted(const std::filesystem::path& candidate) {
  std::error_code error;
  return std::filesystem::is_regular_file(candidate, error) &&
         equals_ignoring_ascii_case(candidate.filename().string(), kConverterFileName);
}

// Missing, unreadable and oversized files all give nullopt. The callers decide what that means: a
// remembered path is skipped, a conversion log ends the import.
std::optional<std::string> read_text_file(const std::filesystem::path& file, std::uintmax_t limit) {
  auto read = util::read_stored_file(file, limit);
  if (std::holds_alternative<util::StoredFileError>(read)) return std::nullopt;
  return std::move(std::get<std::string>(read));
}

// At most six paths, two for each folder that is known. The order is the priority, since the
// search stops at the first accepted one.
std::vector<std::filesystem::path> standard_candidates(const ConverterEnvironment& environment) {
  std::vector<std::filesystem::path> candidates;
  for (const auto& folder : {environment.program_files_x86, environment.program_files, environment.local_app_data}) {
    if (!folder) continue;
    candidates.push_back(*folder / "SDL OpenExchange" / "Glossary Converter" / kConverterFileName);
    candidates.push_back(*folder / "Programs" / "Glossary Converter" / kConverterFileName);
  }
  return candidates;
}

// Runs before the settings are backed up. A failed check stops the import just as a running
// converter does, because not knowing is no ground for going on.
void refuse_while_converter_runs(const ConverterEnvironment& environment) {
  const auto running = platform::is_program_running(kConverterFileName, environment.proc_root);
  if (auto* error = std::get_if<std::string>(&running)) {
    fail("Could not check whether Glossary Converter is already running: " + *error);
  }
  if (std::get<bool>(running)) {
    fail("Close Glossary Converter before importing so your settings can be safely preserved.");
  }
}

// "+12" and "12" are counts; "", "+", "twelve", "-1" and anything past 64 bits are not.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. With 1844674407370955161 so far, a next
    // digit of 5 gives exactly the 64-bit maximum and is taken, while 6 lowers the bound to
    // 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The label must start exactly one line: with two matches there would be no telling which count
// holds. For "Errors: 0" the label is cut off, the rest trimmed, and 0 returned.
std::uint64_t labelled_count(const std::vector<std::string>& lines, std::string_view label) {
  const std::string* found = nullptr;
  for (const auto& line : lines) {
    if (!line.starts_with(label)) continue;
    if (found != nullptr) fail(kLogUnverifiable);
    found = &line;
  }
  if (found == nullptr) fail(kLogUnverifiable);
  const auto count = parse_count(trim_unicode_space(std::string_view(*found).substr(label.size())));
  if (!count) fail("Invalid Glossary Converter conversion counts.");
  return *count;
}

// Errors are ignored because the conversion has already succeeded; without the stored path, the
// next import just searches the standard folders again.
void remember_converter(const ConverterEnvironment& environment, const std::filesystem::path& executable) {
  if (!environment.local_app_data) return;
  const auto file = converter_path_file(*environment.local_app_data);
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  (void)util::write_file_atomically(file, executable.string());
}

std::uint64_t convert(const std::filesystem::path& work_folder, const std::filesystem::path& executable,
                      const ProgressSink& progress, const std::atomic<bool>& cancel,
                      const ConverterEnvironment& environment, const WaitSettings& wait) {
  const auto settings_file = work_folder / "converter-settings.xml";
  if (auto error = util::write_file_atomically(settings_file, kSettingsXml)) fail(*error);

  util::SpawnOptions options;
  options.stdin_mode = util::ChildStream::Discard;
  options.working_directory = work_folder;
  auto spawned = util::spawn_process(
      executable.string(), {(work_folder / "import.sdltb").string(), "-s:" + settings_file.string()}, options);
  if (auto* error = std::get_if<std::string>(&spawned)) fail("Could not start Glossary Converter: " + *error);
  const auto child = child_of(std::move(std::get<util::ChildProcess>(spawned)));
  // Any exit code but 0 is a failure, whatever files were left behind.
  if (wait_for_termbase_child(*child, work_folder, cancel, progress, wait) != 0) {
    fail("Glossary Converter failed to convert the termbase.");
  }

  const auto xml = work_folder / "import.xml";
  std::error_code error;
  if (!std::filesystem::is_regular_file(xml, error)) {
    fail("Glossary Converter produced no XML output. Complete any Converter dialog and retry.");
  }
  const auto xml_size = std::filesystem::file_size(xml, error);
  if (error) fail(error.message());
  // Checked here so that an oversized XML is refused before a reader is started on it.
  if (xml_size > kMaxTermsBytes) fail(kTermsTooLargeMessage);

  const auto log = read_text_file(work_folder / "import.xdt.log", kMaxLogBytes);
  // Replacing invalid sequences changes the text only if there were some, so an unchanged copy
  // means the log is valid UTF-8.
  if (!log || util::replace_invalid_utf8(*log) != *log) fail(kLogUnverifiable);
  const std::uint64_t entries = check_conversion_log(*log);
  // Comes last on purpose: only an executable whose run passed the exit code, output and log
  // checks is stored for later imports.
  remember_converter(environment, executable);
  return entries;
}

}  // namespace

ConverterEnvironment converter_environment_from_system() {
  ConverterEnvironment environment;
  environment.local_app_data = util::local_app_data_dir();
  environment.program_files_x86 = variable_folder("ProgramFiles(x86)");
  environment.program_files = variable_folder("ProgramFiles");
  return environment;
}

std::filesystem::path converter_path_file(const std::filesystem::path& local_app_data) {
  return local_app_data / "Sorvantide" / "glossary-converter.path";
}

// A chosen path that is not accepted is an error and does not fall back to the search. A
// remembered path that no longer fits is passed over without a message.
std::optional<std::filesystem::path> find_glossary_converter(const std::optional<std::string>& chosen,
                                                             const ConverterEnvironment& environment) {
  if (chosen) {
    if (!accepted(*chosen)) fail("Select GlossaryConverter.exe from its installation folder.");
    // Made absolute because convert starts the program with the work folder as its working
    // directory, and because the path is stored for later runs.
    return std::filesystem::absolute(*chosen);
  }
  if (environment.local_app_data) {
    // A path is short; a file far larger than one is not the one we wrote.
    if (const auto remembered = read_text_file(converter_path_file(*environment.local_app_data), 64 * 1024)) {
      const std::filesystem::path candidate(trim_unicode_space(*remembered));
      if (!candidate.empty() && accepted(candidate)) return std::filesystem::absolute(candidate);
    }
  }
  for (const auto& candidate : standard_candidates(environment)) {
    if (accepted(candidate)) return candidate;
  }
  return std::nullopt;
}

std::uint64_t check_conversion_log(std::string_view log) {
  std::vector<std::string> lines;
  // The bound includes log.size(), so an empty log still yields one empty line, and so does the
  // end of a log that finishes with a line break. Neither matches a label.
  for (std::size_t start = 0; start <= log.size();) {
    const auto end = log.find('\n', start);
    lines.push_back(trim_unicode_space(log.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::uint64_t errors = labelled_count(lines, "Errors:");
  const std::uint64_t total = labelled_count(lines, "Total entries:");
  const std::uint64_t written = labelled_count(lines, "Written:");
  const std::uint64_t filtered = labelled_count(lines, "Filtered:");
  // All three conditions must hold. Total 12, written 12, errors 0 and filtered 0 returns 12; with
  // 11 written the log is refused even if it reports no errors.
  if (errors != 0 || filtered != 0 || total != written) {
    fail(
        "Glossary Converter did not convert all entries without errors. Check the termbase in Converter before "
        "importing.");
  }
  return total;
}

std::string_view conversion_settings_xml() { return kSettingsXml; }

std::uint64_t run_glossary_converter(const std::filesystem::path& work_folder, const std::optional<std::string>& chosen,
                                     const ProgressSink& progress, const std::atomic<bool>& cancel,
                                     const ConverterEnvironment& environment, const WaitSettings& wait) {
  const auto executable = find_glossary_converter(chosen, environment);
  if (!executable) throw TermbaseFailure(kConverterNotFoundMessage, TermbaseFailure::Kind::ConverterNotFound);
  refuse_while_converter_runs(environment);
  // Without this folder the settings file cannot be located, so the converter is not started at
  // all, even when an executable was found.
  if (!environment.local_app_data) fail("Could not locate the Glossary Converter user settings.");
  const SettingsBackup backup = back_up_converter_settings(*environment.local_app_data);

  // From here the settings are put back whatever happens; a failed restore is the
  // result in place of anything else.
  std::optional<std::uint64_t> entries;
  // Holds whatever convert threw, cancellation included, until the settings are back. Letting it
  // escape directly would skip the restore.
  std::exception_ptr failure;
  try {
    entries = convert(work_folder, *executable, progress, cancel, environment, wait);
  } catch (...) {
    failure = std::current_exception();
  }
  if (auto restore_error = put_back_converter_settings(*environment.local_app_data, backup)) fail(*restore_error);
  if (failure) std::rethrow_exception(failure);
  // Has a value here: convert either returned a count or threw, and the throw has just been passed
  // on.
  return *entries;
}

}  // namespace sorvantide::termbase
