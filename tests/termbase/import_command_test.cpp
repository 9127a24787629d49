// import_sdltb and cancel_sdltb_import through the real dispatcher, with stand-in reader
// hosts (shell scripts started exactly as PowerShell would be) and, for the chain this
// system runs, the readers in the core with a stand-in Glossary Converter.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "lib/dispatcher.hpp"
#include "lib/fake_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "termbase/commands.hpp"
#include "termbase/glossary_converter.hpp"
#include "termbase_fixture.hpp"

namespace sorvantide::termbase {
namespace {

using namespace std::chrono_literals;
using testing_support::concept_xml;
using testing_support::mtf;
using testing_support::read_file;
using testing_support::write_file;
using testing_support::write_program;

constexpr std::uint64_t kChannel = 41;
const char* const kLine = R"({"conceptId":"1","sourceTerms":["valve"],"targetTerms":["Ventil"]})";

struct Reply {
  bool ok = false;
  OrderedJson body;
  std::string message() const {
    if (body.is_string()) return body.get<std::string>();
    if (body.is_object() && body.contains("message")) return body["message"].get<std::string>();
    return body.dump();
  }
  std::string code() const { return body.is_object() && body.contains("code") ? body["code"].get<std::string>() : ""; }
};

class ImportCommand : public ::testing::Test {
 protected:
  // A reader host that runs `body` with the outputs folder in $out and the database in $db.
  std::shared_ptr<ReaderLauncher> reader_host(const std::string& body) {
    const auto host =
        write_program(folder_.root() / "reader-host", "db=\"$9\"\nout=\"${15}\"\nprintf '%s\\n' \"$@\" > '" +
                                                          (folder_.root() / "reader-args.txt").string() + "'\n" + body);
    return host_program_launcher(host);
  }
  void use(std::shared_ptr<ReaderLauncher> launcher) {
    table_ = lib::CommandTable();
    auto services = folder_.services(std::move(launcher));
    if (wait_) services.wait = *wait_;
    register_termbase_commands(table_, std::move(services));
  }

  Json import_args(const std::filesystem::path& path, const std::string& source = "en",
                   const std::string& target = "de", const std::string& request = "sdltb_1") {
    return {{"path", path.string()},
            {"sourceLanguage", source},
            {"targetLanguage", target},
            {"requestId", request},
            {"progress", {{"__sorvantideChannel", kChannel}}}};
  }
  Reply invoke(const std::string& name, const Json& args) {
    lib::Dispatcher dispatcher(table_, app_);
    const auto outcome = lib::invoke_and_wait(dispatcher, name, args);
    EXPECT_TRUE(outcome.answered);
    return {outcome.ok, outcome.json()};
  }
  std::vector<std::uint64_t> progress_sent(std::uint64_t total = 300) {
    std::vector<std::uint64_t> counts;
    for (const auto& message : app_.channel_messages) {
      EXPECT_EQ(message.window_label, lib::kMainLabel);
      EXPECT_EQ(message.channel_id, kChannel);
      EXPECT_EQ(message.message["total"], total);
      counts.push_back(message.message["completed"].get<std::uint64_t>());
    }
    return counts;
  }
  // Waits until the stand-in reader announced itself by writing `marker`.
  bool wait_for(const std::filesystem::path& marker) {
    for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(10ms);
    return std::filesystem::exists(marker);
  }

  testing_support::MachineFolder folder_;
  std::optional<WaitSettings> wait_;
  lib::CommandTable table_;
  testing::FakeApp app_{lib::default_window_configs()};
};

const std::string kGoodReader =
    std::string("printf '%s\\r\\n' '") + kLine +
    "' > \"$out/terms.jsonl\"\nprintf '{\"total\":4,\"skipped\":3}' > \"$out/summary.json\"\n";

TEST_F(ImportCommand, ARequestIsCheckedBeforeAnythingRuns) {
  use(reader_host("touch '" + (folder_.root() / "reader-ran").string() + "'\n" + kGoodReader));
  const auto at_limit = folder_.termbase("big.sdltb", kMaxTermbaseBytes);
  struct Case {
    const char* name;
    Json args;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"another extension", import_args(folder_.termbase("x.sdltb.bak")), "Expected an .sdltb file."},
      {"a missing file", import_args(folder_.root() / "missing.sdltb"), "No such file or directory"},
      {"one byte past 512 MiB", import_args(folder_.termbase("huge.sdltb", kMaxTermbaseBytes + 1)),
       "Termbase exceeds the 512 MB import limit."},
      // Exactly at the limit the size passes; the bad code shows the next check ran.
      {"exactly 512 MiB", import_args(at_limit, "zh_CN"), "Invalid language code."},
      {"an underscore", import_args(folder_.termbase(), "en", "zh_CN"), "Invalid language code."},
      {"33 characters", import_args(folder_.termbase(), std::string(33, 'a')), "Invalid language code."},
      {"an empty code", import_args(folder_.termbase(), ""), "Invalid language code."},
      {"the same code twice", import_args(folder_.termbase(), "en", "en"),
       "Choose different source and target languages."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = invoke("import_sdltb", c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.message(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.root() / "reader-ran"));
  EXPECT_EQ(folder_.work_folders_left(), 0u);

  const auto accepted = invoke("import_sdltb", import_args(folder_.termbase("x.SDLTB"), "en", "EN"));
  EXPECT_TRUE(accepted.ok) << accepted.body;
  const auto missing_channel = invoke(
      "import_sdltb", {{"path", "a.sdltb"}, {"sourceLanguage", "en"}, {"targetLanguage", "de"}, {"requestId", "r"}});
  EXPECT_TRUE(missing_channel.message().starts_with("invalid args `progress` for command `import_sdltb`"))
      << missing_channel.message();
}

TEST_F(ImportCommand, TheReaderRunsInAPrivateWorkFolderAndItsResultComesBack) {
  use(reader_host("stat -c %a \"$out\" > '" + (folder_.root() / "mode.txt").string() + "'\n" + "cp \"$7\" '" +
                  (folder_.root() / "reader.ps1").string() + "'\n" + "cmp -s \"$db\" '" + folder_.termbase().string() +
                  "' && echo same > '" + (folder_.root() / "copy.txt").string() + "'\n" + kGoodReader));
  const auto reply = invoke("import_sdltb", import_args(folder_.termbase(), "en-US", "de-DE", "sdltb_a"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body.dump(), std::string(R"({"concepts":[)") + kLine + R"(],"total":4,"skipped":3,"size":1024})");
  EXPECT_EQ(read_file(folder_.root() / "mode.txt"), "700\n");
  EXPECT_EQ(read_file(folder_.root() / "copy.txt"), "same\n");
  // The MultiTerm reader script, as Windows PowerShell reads it: CR LF line ends.
  const std::string script = read_file(folder_.root() / "reader.ps1");
  EXPECT_EQ(script, reader_script_text(ReaderScript::MultiTerm));
  EXPECT_NE(script.find("public static class SorvantideTermbaseReader"), std::string::npos);
  std::size_t line_feeds = 0;
  std::size_t crlf = 0;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '\n') continue;
    ++line_feeds;
    if (i > 0 && script[i - 1] == '\r') ++crlf;
  }
  EXPECT_GT(line_feeds, 50u);
  EXPECT_EQ(crlf, line_feeds);
  EXPECT_EQ(folder_.work_folders_left(), 0u);

  // The arguments PowerShell would get, each on its own.
  const std::string args = read_file(folder_.root() / "reader-args.txt");
  const std::string work = args.substr(args.rfind("-OutputDirectory\n") + 17);
  const std::string folder = work.substr(0, work.size() - 1);
  EXPECT_TRUE(std::filesystem::path(folder).filename().string().starts_with("sorvantide-sdltb-")) << folder;
  EXPECT_EQ(folder.size(), (folder_.temp() / "sorvantide-sdltb-").string().size() + 36);
  EXPECT_EQ(args, "-NoProfile\n-NonInteractive\n-ExecutionPolicy\nBypass\n-STA\n-File\n" + folder + "/reader.ps1\n" +
                      "-Database\n" + folder + "/import.sdltb\n-SourceLanguage\nen-US\n-TargetLanguage\nde-DE\n" +
                      "-OutputDirectory\n" + folder + "\n");
}

TEST_F(ImportCommand, EachNewCompletedCountReachesThePageOnceInOrder) {
  use(reader_host(
      "for n in 1 1 25 50 50 75 100 125 150 175 200 225 250 275 300; do\n"
      "  printf '{\"completed\":%s,\"total\":300}' $n > \"$out/p.tmp\" && mv \"$out/p.tmp\" \"$out/progress.json\"\n"
      "  sleep 0.1\n"
      "done\n" +
      kGoodReader));
  const auto reply = invoke("import_sdltb", import_args(folder_.termbase()));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(progress_sent(), (std::vector<std::uint64_t>{1, 25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275, 300}));
}

TEST_F(ImportCommand, WhatAReaderLeavesDecidesTheOutcome) {
  struct Case {
    const char* name;
    std::string reader;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"its error file, word for word", "printf 'MultiTerm said no.\\r\\n' > \"$out/error.txt\"\nexit 1\n",
       "MultiTerm said no.\r\n"},
      {"a failure without error file", "exit 2\n", "Termbase reader failed."},
      {"no concept paired", "printf '' > \"$out/terms.jsonl\"\necho '{}' > \"$out/summary.json\"\n",
       "No paired terms found for the selected source and target languages."},
      {"terms past 100 MB", "truncate -s 104857601 \"$out/terms.jsonl\"\necho '{}' > \"$out/summary.json\"\n",
       "Imported terminology exceeds the 100 MB limit."},
      {"no summary", "printf '%s\\r\\n' '" + std::string(kLine) + "' > \"$out/terms.jsonl\"\n",
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use(reader_host(c.reader));
    const auto reply = invoke("import_sdltb", import_args(folder_.termbase()));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.message(), c.error);
    EXPECT_EQ(folder_.work_folders_left(), 0u);
  }

  use(reader_host("printf '%s\\r\\n{\"conceptId\":2}\\r\\n' '" + std::string(kLine) +
                  "' > \"$out/terms.jsonl\"\necho '{\"total\":-1,\"skipped\":1.5}' > \"$out/summary.json\"\n"));
  const auto not_a_concept = invoke("import_sdltb", import_args(folder_.termbase()));
  EXPECT_FALSE(not_a_concept.ok);
  EXPECT_TRUE(not_a_concept.message().starts_with("[json.exception.")) << not_a_concept.message();
  use(reader_host("printf '%s\\n' '" + std::string(kLine) +
                  "' > \"$out/terms.jsonl\"\n"
                  "echo '{\"total\":-1,\"skipped\":1.5}' > \"$out/summary.json\"\n"));
  const auto odd_counts = invoke("import_sdltb", import_args(folder_.termbase()));
  ASSERT_TRUE(odd_counts.ok) << odd_counts.body;
  EXPECT_EQ(odd_counts.body["total"], 0);
  EXPECT_EQ(odd_counts.body["skipped"], 0);

  use(host_program_launcher(folder_.root() / "no-such-host"));
  EXPECT_EQ(invoke("import_sdltb", import_args(folder_.termbase())).message(),
            "Could not start termbase reader: No such file or directory");
}

TEST_F(ImportCommand, AReaderThatRunsTooLongIsEnded) {
  // A clock that runs 100 s on each look: the limit passes after a few polls.
  auto ticks = std::make_shared<std::atomic<int>>(0);
  WaitSettings fast;
  fast.poll_interval = 10ms;
  fast.now = [ticks] { return std::chrono::steady_clock::time_point(std::chrono::seconds(100 * (*ticks)++)); };
  wait_ = fast;
  const auto pid_file = folder_.root() / "reader.pid";
  use(reader_host("echo $$ > '" + pid_file.string() + "'\nexec sleep 30\n"));
  const auto reply = invoke("import_sdltb", import_args(folder_.termbase()));
  EXPECT_EQ(reply.message(), "Termbase import timed out. Complete any Glossary Converter dialog and retry.");
  EXPECT_EQ(folder_.work_folders_left(), 0u);
  ASSERT_TRUE(std::filesystem::exists(pid_file));
  const std::string pid = read_file(pid_file).substr(0, read_file(pid_file).find('\n'));
  EXPECT_FALSE(std::filesystem::exists("/proc/" + pid)) << "the reader was ended and reaped";
}

TEST_F(ImportCommand, OneImportAtATimeAndACancelEndsIt) {
  const auto started = folder_.root() / "started";
  use(reader_host("touch '" + started.string() + "'\nexec sleep 30\n"));
  EXPECT_TRUE(invoke("cancel_sdltb_import", {{"requestId", "sdltb_first"}}).body.is_null())
      << "a cancel for an import that does not run is no error";

  auto first = std::async(std::launch::async, [&] {
    lib::Dispatcher dispatcher(table_, app_);
    return lib::invoke_and_wait(dispatcher, "import_sdltb", import_args(folder_.termbase(), "en", "de", "sdltb_first"));
  });
  ASSERT_TRUE(wait_for(started));
  const auto second = invoke("import_sdltb", import_args(folder_.termbase(), "en", "de", "sdltb_second"));
  EXPECT_EQ(second.message(), "Another termbase import is in progress.");
  const auto same_id = invoke("import_sdltb", import_args(folder_.termbase(), "en", "de", "sdltb_first"));
  EXPECT_EQ(same_id.message(), "Another termbase import is in progress.");

  EXPECT_TRUE(invoke("cancel_sdltb_import", {{"requestId", "sdltb_first"}}).body.is_null());
  const auto outcome = first.get();
  EXPECT_FALSE(outcome.ok);
  const Reply cancelled{outcome.ok, outcome.json()};
  EXPECT_EQ(cancelled.message(), "Import cancelled.");
  EXPECT_EQ(cancelled.code(), "cancelled");
  EXPECT_EQ(folder_.work_folders_left(), 0u);

  // The earlier cancel was not remembered, and the slot is free again.
  use(reader_host(kGoodReader));
  EXPECT_TRUE(invoke("import_sdltb", import_args(folder_.termbase(), "en", "de", "sdltb_first")).ok);
}

class ConverterChain : public ImportCommand {
 protected:
  ConverterChain() { use(native_reader_launcher()); }
  std::string xml_ = mtf(concept_xml("1", {{"en", {"valve", "tap"}}, {"de", {"Ventil"}}}) +
                         concept_xml("2", {{"en", {"pump"}}, {"fr", {"pompe"}}}));
};

TEST_F(ConverterChain, WithoutMultiTermTheConverterAndTheReaderInTheCoreDoTheWork) {
  write_file(folder_.settings_file(), "<Settings>mine</Settings>");
  const auto converter = folder_.install_converter(xml_, 2);
  const auto reply = invoke("import_sdltb", import_args(folder_.termbase()));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body.dump(),
            R"({"concepts":[{"conceptId":"1","sourceTerms":["valve","tap"],"targetTerms":["Ventil"]}],)"
            R"("total":2,"skipped":1,"size":1024})");
  // The converted-XML reader writes its progress once, at the end: seen or not,
  // depending on whether a poll came before it ended.
  EXPECT_LE(progress_sent(2).size(), 1u);
  for (const auto count : progress_sent(2)) EXPECT_EQ(count, 2u);
  EXPECT_EQ(read_file(folder_.settings_file()), "<Settings>mine</Settings>");
  EXPECT_EQ(read_file(converter_path_file(folder_.local_app_data())), converter.string());
  EXPECT_EQ(folder_.work_folders_left(), 0u);
}

TEST_F(ConverterChain, TheConverterChainsFailuresReachThePage) {
  const auto not_found = invoke("import_sdltb", import_args(folder_.termbase()));
  EXPECT_EQ(not_found.message(), "GLOSSARY_CONVERTER_NOT_FOUND");
  EXPECT_EQ(not_found.code(), "glossary_converter_not_found");

  folder_.install_converter(xml_, 3);
  EXPECT_EQ(invoke("import_sdltb", import_args(folder_.termbase())).message(),
            "Glossary Converter output does not match its conversion log.");

  folder_.install_converter("<martif/>", 0);
  EXPECT_EQ(invoke("import_sdltb", import_args(folder_.termbase())).message(),
            "Expected MultiTerm XML output from Glossary Converter.");
  EXPECT_EQ(folder_.work_folders_left(), 0u);
}

TEST_F(ConverterChain, AChosenConverterIsUsedWithoutAskingMultiTerm) {
  const auto chosen =
      write_program(folder_.root() / "tools" / "GlossaryConverter.exe",
                    "cp '" + (folder_.root() / "chosen.xml").string() +
                        "' import.xml\n"
                        "printf 'Errors: 0\\nTotal entries: 4\\nWritten: 4\\nFiltered: 0\\n' > import.xdt.log\n");
  write_file(folder_.root() / "chosen.xml", xml_);
  // A reader host that fails the MultiTerm reader loudly: it must not be asked.
  use(reader_host("case \"$db\" in *.sdltb) echo 'MultiTerm was asked' > \"$out/error.txt\"; exit 1;; esac\n" +
                  kGoodReader));
  auto args = import_args(folder_.termbase());
  args["converterPath"] = chosen.string();
  const auto reply = invoke("import_sdltb", args);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body["total"], 4) << "the stand-in reader's count, which matches the converter's log";
}

}  // namespace
}  // namespace sorvantide::termbase
