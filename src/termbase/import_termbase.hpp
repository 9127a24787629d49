#pragma once
// One termbase import: checks, the private work folder, the reader chain (MultiTerm, else
// the Glossary Converter and the converted-XML reader), and the reader's outputs.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "termbase/glossary_converter.hpp"
#include "termbase/reader_launcher.hpp"
#include "termbase/records.hpp"
#include "termbase/termbase_child.hpp"

namespace sorvantide::termbase {

struct TermbaseImportRequest {
  std::filesystem::path path;
  std::string source_language;
  std::string target_language;
  std::optional<std::string> converter_path;  // a GlossaryConverter.exe the user chose
};

// What an import runs with; tests put stand-ins in.
struct TermbaseServices {
  std::shared_ptr<ReaderLauncher> launcher;
  std::function<ConverterEnvironment()> converter_environment;
  std::function<std::filesystem::path()> temp_folder;  // where work folders are made
  WaitSettings wait;
};
TermbaseServices default_termbase_services();

// Throws TermbaseFailure with the user's message.
TermbaseImportResult import_termbase(const TermbaseImportRequest& request, const std::atomic<bool>& cancel,
                                     const ProgressSink& progress, const TermbaseServices& services);

}  // namespace sorvantide::termbase
