#pragma once
// How a termbase reader is started. On Windows the two reader scripts run in the 32-bit
// Windows PowerShell (MultiTerm's object model is a 32-bit COM interface). Here there is
// neither PowerShell nor MultiTerm: the readers of our own keep the same contract
// (the MultiTerm reader reports MULTITERM_UNAVAILABLE, the converted-XML reader runs in
// the core), unless a stand-in reader host is configured, which is started exactly as
// PowerShell would be.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "termbase/converted_reader.hpp"
#include "termbase/termbase_child.hpp"

namespace sorvantide::termbase {

enum class ReaderScript {
  MultiTerm,     // script A: the .sdltb through MultiTerm's interop assembly
  ConvertedXml,  // script B: the Glossary Converter's MultiTerm XML
};

// The text of a reader script as the core writes it into the work folder (reader.ps1).
std::string_view reader_script_text(ReaderScript script);

class ReaderLauncher {
 public:
  virtual ~ReaderLauncher() = default;
  // Starts the reader; `script_file` is reader.ps1 in the work folder, already written.
  // Throws TermbaseFailure when it cannot start.
  virtual std::unique_ptr<TermbaseChild> start(ReaderScript script, const std::filesystem::path& script_file,
                                               const ReaderArguments& arguments) = 0;
};

// The argument list PowerShell gets: "-NoProfile" … "-OutputDirectory" <folder>.
std::vector<std::string> powershell_arguments(const std::filesystem::path& script_file,
                                              const ReaderArguments& arguments);

// Starts `program` (PowerShell, or a stand-in that takes its arguments) with
// powershell_arguments, outputs discarded.
std::shared_ptr<ReaderLauncher> host_program_launcher(std::filesystem::path program);

// The readers in the core: the MultiTerm reader fails with MULTITERM_UNAVAILABLE, the
// converted-XML reader runs on a thread of its own.
std::shared_ptr<ReaderLauncher> native_reader_launcher();

// The environment variable naming a stand-in reader host.
inline constexpr const char* kReaderHostVariable = "SORVANTIDE_TERMBASE_READER_HOST";

// The launcher for this system: the stand-in host when kReaderHostVariable names one,
// else the readers in the core.
std::shared_ptr<ReaderLauncher> default_reader_launcher();

}  // namespace sorvantide::termbase
