/*
 * Chooses and starts the program or thread that reads a termbase. Both launchers take the same
 * reader arguments and return a TermbaseChild, so the caller waits for either in the same way. The
 * host launcher passes the arguments on a command line, while the native one hands them to a
 * function in this process; an environment variable decides between them.
 */
#include "termbase/reader_launcher.hpp"

#include <cstdlib>

#include "termbase/reader_files.hpp"
#include "termbase/reader_script_texts.hpp"
#include "util/process.hpp"

namespace sorvantide::termbase {
namespace {

class HostProgramLauncher : public ReaderLauncher {
 public:
  explicit HostProgramLauncher(std::filesystem::path program) : program_(std::move(program)) {}

  // The script kind is ignored because the host is told what to run by `script_file`, which must
  // hold the matching text already.
  std::unique_ptr<TermbaseChild> start(ReaderScript, const std::filesystem::path& script_file,
                                       const ReaderArguments& arguments) override {
    util::SpawnOptions options;
    options.stdin_mode = util::ChildStream::Discard;
    auto spawned = util::spawn_process(program_.string(), powershell_arguments(script_file, arguments), options);
    if (auto* error = std::get_if<std::string>(&spawned)) fail("Could not start termbase reader: " + *error);
    return child_of(std::move(std::get<util::ChildProcess>(spawned)));
  }

 private:
  std::filesystem::path program_;
};

class NativeReaderLauncher : public ReaderLauncher {
 public:
  std::unique_ptr<TermbaseChild> start(ReaderScript script, const std::filesystem::path&,
                                       const ReaderArguments& arguments) override {
    if (script == ReaderScript::MultiTerm) {
      // MultiTerm exists only on Windows: the reader says so, as it does there when
      // MultiTerm is not installed, and the import turns to the Glossary Converter.
      return child_on_thread([arguments](const std::atomic<bool>&) {
        write_error_file(arguments.output_directory, "MULTITERM_UNAVAILABLE");
        return 1;
      });
    }
    return child_on_thread(
        [arguments](const std::atomic<bool>& stop) { return read_converted_termbase(arguments, stop); });
  }
};

}  // namespace

std::string_view reader_script_text(ReaderScript script) {
  return script == ReaderScript::MultiTerm ? generated::kMultiTermReaderScript : generated::kConvertedReaderScript;
}

std::vector<std::string> powershell_arguments(const std::filesystem::path& script_file,
                                              const ReaderArguments& arguments) {
  // The switches for PowerShell must come before -File, because everything after the script's path
  // goes to the script as its parameters. Each value is an element of its own, so a path with
  // spaces needs no quoting here.
  return {"-NoProfile",
          "-NonInteractive",
          "-ExecutionPolicy",
          "Bypass",
          "-STA",
          "-File",
          script_file.string(),
          "-Database",
          arguments.database.string(),
          "-SourceLanguage",
          arguments.source_language,
          "-TargetLanguage",
          arguments.target_language,
          "-OutputDirectory",
          arguments.output_directory.string()};
}

std::shared_ptr<ReaderLauncher> host_program_launcher(std::filesystem::path program) {
  return std::make_shared<HostProgramLauncher>(std::move(program));
}

std::shared_ptr<ReaderLauncher> native_reader_launcher() { return std::make_shared<NativeReaderLauncher>(); }

std::shared_ptr<ReaderLauncher> default_reader_launcher() {
  const char* host = std::getenv(kReaderHostVariable);
  // A variable that is set but empty counts as unset and selects the native readers.
  if (host != nullptr && *host != '\0') return host_program_launcher(host);
  return native_reader_launcher();
}

}  // namespace sorvantide::termbase
