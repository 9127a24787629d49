#pragma once
// What the termbase suites share: a test folder laid out like a user's machine (a
// temporary folder for work folders, a local application-data folder, an empty process
// list), stand-in programs written as shell scripts, and MultiTerm XML documents.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_folder.hpp"
#include "termbase/import_termbase.hpp"

namespace sorvantide::termbase::testing_support {

inline void write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A shell script made executable: a stand-in for a reader host or the converter.
inline std::filesystem::path write_program(const std::filesystem::path& file, const std::string& body) {
  write_file(file, "#!/bin/sh\n" + body);
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  return file;
}

// One concept of MultiTerm XML: language groups of (lang, terms).
struct XmlGroup {
  std::string lang;
  std::vector<std::string> terms;
};
inline std::string concept_xml(const std::string& id, const std::vector<XmlGroup>& groups) {
  std::string xml = "<conceptGrp><concept>" + id + "</concept>";
  for (const auto& group : groups) {
    xml += "<languageGrp><language type=\"x\" lang=\"" + group.lang + "\"/>";
    for (const auto& term : group.terms) xml += "<termGrp><term>" + term + "</term></termGrp>";
    xml += "</languageGrp>";
  }
  return xml + "</conceptGrp>";
}
inline std::string mtf(const std::string& concepts) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mtf>" + concepts + "</mtf>\n";
}

class MachineFolder {
 public:
  MachineFolder() {
    std::filesystem::create_directories(temp());
    std::filesystem::create_directories(local_app_data());
    std::filesystem::create_directories(proc());
  }

  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path temp() const { return folder_ / "tmp"; }
  std::filesystem::path local_app_data() const { return folder_ / "localappdata"; }
  // An empty process list: what other people run on this machine is none of the
  // tests' business.
  std::filesystem::path proc() const { return folder_ / "proc"; }
  std::filesystem::path settings_file() const {
    return local_app_data() / "SDL OpenExchange" / "GlossaryConverter" / "settings.xml";
  }

  ConverterEnvironment environment() const {
    ConverterEnvironment environment;
    environment.local_app_data = local_app_data();
    environment.proc_root = proc();
    return environment;
  }

  TermbaseServices services(std::shared_ptr<ReaderLauncher> launcher) const {
    TermbaseServices services;
    services.launcher = std::move(launcher);
    services.converter_environment = [environment = environment()] { return environment; };
    services.temp_folder = [temp = temp()] { return temp; };
    services.wait.poll_interval = std::chrono::milliseconds(10);
    return services;
  }

  // Work folders still present in the temporary folder.
  std::size_t work_folders_left() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp())) {
      if (entry.path().filename().string().starts_with("sorvantide-sdltb-")) ++count;
    }
    return count;
  }

  // A converter stand-in in the local programs folder that writes `xml` and a log
  // counting `entries`, and rewrites the converter's user settings as the real one may.
  std::filesystem::path install_converter(const std::string& xml, int entries, const std::string& extra = "") const {
    write_file(root() / "converter-output.xml", xml);
    const auto program = local_app_data() / "Programs" / "Glossary Converter" / "GlossaryConverter.exe";
    std::filesystem::create_directories(program.parent_path());
    const std::string count = std::to_string(entries);
    write_program(program, extra + "cp '" + (root() / "converter-output.xml").string() +
                               "' import.xml\n"
                               "printf 'Errors: 0\\nTotal entries: " +
                               count + "\\nWritten: " + count +
                               "\\nFiltered: 0\\n' > import.xdt.log\n"
                               "mkdir -p '" +
                               settings_file().parent_path().string() +
                               "'\n"
                               "echo '<Settings>changed by the converter</Settings>' > '" +
                               settings_file().string() + "'\n");
    return program;
  }

  // A termbase file of `size` bytes (sparse: its content never matters here).
  std::filesystem::path termbase(const std::string& name = "terms.sdltb", std::uintmax_t size = 1024) const {
    const auto file = folder_ / name;
    write_file(file, "");
    std::filesystem::resize_file(file, size);
    return file;
  }

 private:
  testing::TestFolder folder_{"termbase"};
};

}  // namespace sorvantide::termbase::testing_support
