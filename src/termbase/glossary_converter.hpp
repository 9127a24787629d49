#pragma once
// The Glossary Converter run: the outside tool that turns the copied termbase into
// MultiTerm XML for the converted-XML reader. Finds the executable, refuses to run
// while the converter is open, protects the converter's own settings, checks the
// conversion log and remembers a good executable for later imports.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "termbase/termbase_child.hpp"

namespace sorvantide::termbase {

// Where the converter and its files are looked for. On Windows these are
// %LOCALAPPDATA%, %ProgramFiles(x86)% and %ProgramFiles%; here the local application
// data is the XDG data folder, and the program folders are read from the same
// variables when they are set.
struct ConverterEnvironment {
  std::optional<std::filesystem::path> local_app_data;
  std::optional<std::filesystem::path> program_files_x86;
  std::optional<std::filesystem::path> program_files;
  std::filesystem::path proc_root = "/proc";  // where running programs are listed
};
ConverterEnvironment converter_environment_from_system();

inline constexpr const char* kConverterFileName = "GlossaryConverter.exe";

// "<local app data>/Sorvantide/glossary-converter.path": the last executable that worked.
std::filesystem::path converter_path_file(const std::filesystem::path& local_app_data);

// The executable to run: the user's choice when given (which must be GlossaryConverter.exe,
// else TermbaseFailure), else the first accepted of the remembered path and the
// standard install folders; nullopt when none is.
std::optional<std::filesystem::path> find_glossary_converter(const std::optional<std::string>& chosen,
                                                             const ConverterEnvironment& environment);

// The "Total entries" count of a conversion log whose counts show a complete,
// error-free conversion; TermbaseFailure otherwise.
std::uint64_t check_conversion_log(std::string_view log);

// The contents of converter-settings.xml, the settings the run uses.
std::string_view conversion_settings_xml();

// Converts `work_folder`/import.sdltb into import.xml and returns the log's entry count.
std::uint64_t run_glossary_converter(const std::filesystem::path& work_folder, const std::optional<std::string>& chosen,
                                     const ProgressSink& progress, const std::atomic<bool>& cancel,
                                     const ConverterEnvironment& environment, const WaitSettings& wait);

}  // namespace sorvantide::termbase
