// The Glossary Converter run: where the executable is looked for, the running-converter
// check, the user settings kept safe (also across a crash), the conversion log's checks,
// and a stand-in GlossaryConverter.exe run for real.
#include "termbase/glossary_converter.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "termbase/converter_settings.hpp"
#include "termbase_fixture.hpp"

namespace sorvantide::termbase {
namespace {

using testing_support::read_file;
using testing_support::write_file;
using testing_support::write_program;

// Turns a run into a comparable string: the failure's message, or an empty string when nothing was
// thrown. Only TermbaseFailure is caught; an exception of another type leaves this function and
// fails the test.
std::string failure_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const TermbaseFailure& failure) {
    return failure.what();
  }
  return "";
}

TEST(ConversionLog, CountsMustShowACompleteConversion) {
  struct Case {
    const char* log;
    std::uint64_t entries;  // when `error` is empty
    const char* error;
  };
  const char* not_all =
      "Glossary Converter did not convert all entries without errors. Check the termbase in "
      "Converter before importing.";
  // Each of the four counts must appear exactly once: a second "Written" line is refused even when
  // it agrees with the first. Line endings, indentation and a plus sign don't matter, but "-0" is
  // refused. 18446744073709551616 is one more than a 64-bit unsigned integer can hold. A log that
  // parses still fails unless errors and filtered are 0 and written equals the total, so 11 of 12
  // is not enough.
  const std::vector<Case> cases = {
      {"Errors: 0\nTotal entries: 12\nWritten: 12\nFiltered: 0\n", 12, ""},
      {"Converted terms.sdltb\r\n  Errors:   0  \r\nTotal entries: +12\r\nWritten: 12\r\nFiltered: 0", 12, ""},
      {"Errors: 0\nTotal entries: 12\nWritten: 12\nWritten: 12\nFiltered: 0\n", 0,
       "Could not verify the Glossary Converter conversion log."},
      {"Errors: 0\nTotal entries: 12\nFiltered: 0\n", 0, "Could not verify the Glossary Converter conversion log."},
      {"Errors: 0\nTotal entries: 12\nWritten: twelve\nFiltered: 0\n", 0,
       "Invalid Glossary Converter conversion counts."},
      {"Errors: 0\nTotal entries: 18446744073709551616\nWritten: 1\nFiltered: 0\n", 0,
       "Invalid Glossary Converter conversion counts."},
      {"Errors: -0\nTotal entries: 1\nWritten: 1\nFiltered: 0\n", 0, "Invalid Glossary Converter conversion counts."},
      {"Errors: 0\nTotal entries: 12\nWritten: 12\nFiltered: 1\n", 0, not_all},
      {"Errors: 2\nTotal entries: 12\nWritten: 12\nFiltered: 0\n", 0, not_all},
      {"Errors: 0\nTotal entries: 12\nWritten: 11\nFiltered: 0\n", 0, not_all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    std::uint64_t entries = 0;
    // The assignment is reached only when the check does not throw, so the count is compared for
    // the good logs alone.
    EXPECT_EQ(failure_of([&] { entries = check_conversion_log(c.log); }), c.error);
    if (*c.error == '\0') {
      EXPECT_EQ(entries, c.entries);
    }
  }
}

class ConverterSearch : public ::testing::Test {
 protected:
  // The search only has to find this program; its body just exits with 0.
  std::filesystem::path install(const std::filesystem::path& file) { return write_program(file, "exit 0\n"); }
  // Folds the three outcomes of a search into one string: the path found, "none" when there is no
  // converter, or "failed: " and the message when the search throws.
  std::string found(const std::optional<std::string>& chosen = std::nullopt) {
    std::optional<std::filesystem::path> result;
    const auto error = failure_of([&] { result = find_glossary_converter(chosen, environment_); });
    if (!error.empty()) return "failed: " + error;
    return result ? result->string() : "none";
  }

  testing_support::MachineFolder folder_;
  // The initialiser reads folder_, so folder_ must stay declared above it: members are initialised
  // in declaration order. The two program folders are only named here; a test creates the ones it
  // needs by installing into them.
  ConverterEnvironment environment_ = [this] {
    auto environment = folder_.environment();
    environment.program_files_x86 = folder_.root() / "pf86";
    environment.program_files = folder_.root() / "pf";
    return environment;
  }();
};

TEST_F(ConverterSearch, AChosenPathMustBeTheConverterAndIsNeverReplaced) {
  // The odd letter case is deliberate: the file name has to be accepted regardless of case.
  const auto chosen = install(folder_.root() / "mine" / "glossaryconverter.EXE");
  // A converter in a standard folder is present throughout, so a refused choice that fell back to
  // the search would return this path instead of the failure.
  install(environment_.program_files.value() / "SDL OpenExchange" / "Glossary Converter" / "GlossaryConverter.exe");
  const auto other = install(folder_.root() / "mine" / "notepad.exe");
  // A folder carrying the right name must be refused like a wrong file.
  std::filesystem::create_directories(folder_.root() / "folder" / "GlossaryConverter.exe");
  const std::string refused = "failed: Select GlossaryConverter.exe from its installation folder.";

  EXPECT_EQ(found(chosen.string()), chosen.string());
  EXPECT_EQ(found(other.string()), refused);
  EXPECT_EQ(found((folder_.root() / "folder" / "GlossaryConverter.exe").string()), refused);
  EXPECT_EQ(found((folder_.root() / "gone" / "GlossaryConverter.exe").string()), refused);
}

TEST_F(ConverterSearch, TheRememberedPathThenTheStandardFoldersInOrder) {
  EXPECT_EQ(found(), "none");

  // Converters are installed from the least to the most preferred place, so each new one has to
  // take over from the one before while the earlier ones still exist.
  const auto local = install(folder_.local_app_data() / "Programs" / "Glossary Converter" / "GlossaryConverter.exe");
  EXPECT_EQ(found(), local.string()) << "the user's own programs folder is the last candidate";

  const auto program_files =
      install(environment_.program_files.value() / "Programs" / "Glossary Converter" / "GlossaryConverter.exe");
  EXPECT_EQ(found(), program_files.string());
  // The x86 program folder is searched before the other one, which already holds a converter at
  // this point.
  const auto program_files_x86 = install(environment_.program_files_x86.value() / "SDL OpenExchange" /
                                         "Glossary Converter" / "GlossaryConverter.exe");
  EXPECT_EQ(found(), program_files_x86.string());

  // A remembered converter that is gone is skipped; one that exists comes first.
  write_file(converter_path_file(folder_.local_app_data()),
             (folder_.root() / "gone" / "GlossaryConverter.exe").string());
  EXPECT_EQ(found(), program_files_x86.string());
  const auto remembered = install(folder_.root() / "elsewhere" / "GlossaryConverter.exe");
  // The blanks and the line ending around the path must be trimmed before it is used.
  write_file(converter_path_file(folder_.local_app_data()), "  " + remembered.string() + "\r\n");
  EXPECT_EQ(found(), remembered.string());
}

class ConverterSettings : public ::testing::Test {
 protected:
  std::filesystem::path settings() const { return folder_.settings_file(); }
  // Where the backup lies between backing up and putting back. Its presence is what marks an
  // unfinished conversion.
  std::filesystem::path kept() const { return pending_settings_backup_file(folder_.local_app_data()); }
  testing_support::MachineFolder folder_;
};

TEST_F(ConverterSettings, TheSettingsAreTheSameAfterwardsAsBefore) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::optional<std::string> during;  // what the converter leaves
  };
  // Each case is a state before and a state left by the converter, with nullopt for no file.
  // Whatever happened in between, the state before has to return, and that includes having no file
  // at all.
  const std::vector<Case> cases = {
      {"absent before, created by the converter", std::nullopt, "<Settings>new</Settings>"},
      {"absent before and after", std::nullopt, std::nullopt},
      {"changed by the converter", "<Settings>mine</Settings>", "<Settings>converter's</Settings>"},
      {"deleted by the converter", "<Settings>mine</Settings>", std::nullopt},
      {"left alone", "<Settings>mine</Settings>", "<Settings>mine</Settings>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, so that a case without settings really starts without
    // them.
    std::filesystem::remove(settings());
    if (c.before) write_file(settings(), *c.before);
    const auto backup = back_up_converter_settings(folder_.local_app_data());
    // This holds for the cases without settings as well: their absence has to be recorded on disk
    // too, or a crash could not be undone by deleting the converter's file.
    EXPECT_TRUE(std::filesystem::exists(kept())) << "kept on disk while the converter runs";
    std::filesystem::remove(settings());
    if (c.during) write_file(settings(), *c.during);

    // No value means that nothing went wrong.
    EXPECT_EQ(put_back_converter_settings(folder_.local_app_data(), backup), std::nullopt);
    // When there were no settings before, putting back means removing the file the converter made.
    EXPECT_EQ(std::filesystem::exists(settings()), c.before.has_value());
    if (c.before) {
      EXPECT_EQ(read_file(settings()), *c.before);
    }
    EXPECT_FALSE(std::filesystem::exists(kept()));
  }
}

TEST_F(ConverterSettings, SettingsThatCannotBeKeptSafeStopTheImportUntouched) {
  // Settings of exactly the limit are still accepted; one byte more is refused below.
  write_file(settings(), std::string(kMaxConverterSettingsBytes, 'x'));
  EXPECT_NO_THROW(
      put_back_converter_settings(folder_.local_app_data(), back_up_converter_settings(folder_.local_app_data())));

  write_file(settings(), std::string(kMaxConverterSettingsBytes + 1, 'x'));
  EXPECT_EQ(failure_of([&] { back_up_converter_settings(folder_.local_app_data()); }),
            "Glossary Converter settings exceed the supported size.");
  // The refusal comes before a backup is written, and the oversized file keeps its length.
  EXPECT_FALSE(std::filesystem::exists(kept()));
  EXPECT_EQ(std::filesystem::file_size(settings()), kMaxConverterSettingsBytes + 1);

  if (::geteuid() != 0) {  // the superuser may write any file
    write_file(settings(), "<Settings/>");
    // The file can still be read, so a copy could be made, but it could not be written back
    // afterwards. The failure therefore has to come before the converter runs.
    std::filesystem::permissions(settings(), std::filesystem::perms::owner_read);
    EXPECT_EQ(failure_of([&] { back_up_converter_settings(folder_.local_app_data()); }),
              "Cannot protect your Glossary Converter settings. Check file permissions.");
  }
}

TEST_F(ConverterSettings, SettingsLeftChangedByACrashAreRestoredAtTheNextStartOrImport) {
  write_file(settings(), "<Settings>mine</Settings>");
  (void)back_up_converter_settings(folder_.local_app_data());
  // The application ends here, in the middle of the conversion; the converter has
  // already written its own settings.
  write_file(settings(), "<Settings>converter's</Settings>");

  // Recovery needs nothing from the earlier call but the folder, because the application that held
  // the backup object is gone.
  EXPECT_EQ(recover_converter_settings(folder_.local_app_data()), std::nullopt);
  EXPECT_EQ(read_file(settings()), "<Settings>mine</Settings>");
  EXPECT_FALSE(std::filesystem::exists(kept()));
  EXPECT_EQ(recover_converter_settings(folder_.local_app_data()), std::nullopt) << "nothing left to do";

  // The same crash with no settings before; this time the next import comes first and
  // must back up the user's state, not the converter's.
  std::filesystem::remove(settings());
  (void)back_up_converter_settings(folder_.local_app_data());
  write_file(settings(), "<Settings>converter's</Settings>");
  // A pending backup is restored before a new one is taken. The user had no settings, so the new
  // backup holds no bytes and the converter's file is gone; otherwise the converter's settings
  // would be kept as if they were the user's.
  const auto backup = back_up_converter_settings(folder_.local_app_data());
  EXPECT_EQ(backup.bytes, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(settings()));
  EXPECT_EQ(put_back_converter_settings(folder_.local_app_data(), backup), std::nullopt);
}

class ConverterRun : public ::testing::Test {
 protected:
  // The folder path is ready here because member initialisers run before the constructor's body.
  ConverterRun() {
    std::filesystem::create_directories(work_);
    write_file(work_ / "import.sdltb", "termbase");
  }
  // Returns the failure message, or an empty string after success; the entry count is updated only
  // on success. The short poll interval keeps the tests quick, and the cancel flag stays false.
  std::string run(const std::optional<std::string>& chosen = std::nullopt) {
    const std::atomic<bool> cancel{false};
    WaitSettings wait;
    wait.poll_interval = std::chrono::milliseconds(10);
    return failure_of([&] {
      entries_ = run_glossary_converter(
          work_, chosen, [](const ImportProgress&) {}, cancel, folder_.environment(), wait);
    });
  }

  testing_support::MachineFolder folder_;
  std::filesystem::path work_ = folder_.root() / "work";
  std::uint64_t entries_ = 0;
};

TEST_F(ConverterRun, AStandInConverterRunsInTheWorkFolderWithItsTwoArguments) {
  write_file(folder_.settings_file(), "<Settings>mine</Settings>");
  // The script notes its working folder and then each argument, one to a line, because printf
  // repeats its format for every argument it is given.
  const auto program = folder_.install_converter(
      "<mtf/>", 3, "printf '%s\\n' \"$PWD\" \"$@\" > '" + (folder_.root() / "seen.txt").string() + "'\n");
  EXPECT_EQ(run(), "");
  EXPECT_EQ(entries_, 3u);
  // The working folder is compared in canonical form, since the shell may report it with symbolic
  // links resolved. The arguments are compared as the paths they were built from.
  EXPECT_EQ(read_file(folder_.root() / "seen.txt"), std::filesystem::canonical(work_).string() + "\n" +
                                                        (work_ / "import.sdltb").string() +
                                                        "\n-s:" + (work_ / "converter-settings.xml").string() + "\n");
  EXPECT_EQ(read_file(work_ / "converter-settings.xml"), conversion_settings_xml());
  EXPECT_EQ(read_file(folder_.settings_file()), "<Settings>mine</Settings>");
  // A successful run remembers which converter it used, for the next search.
  EXPECT_EQ(read_file(converter_path_file(folder_.local_app_data())), program.string());
}

TEST_F(ConverterRun, FailuresOfTheConverterRunAreTold) {
  struct Case {
    const char* name;
    std::string script;
    std::string error;
  };
  // Each script breaks one thing and leaves the rest in order. 104857601 bytes is 100 × 1024 ×
  // 1024 plus one. The byte \377 can't occur in UTF-8, and the counts before it are correct, so
  // only the encoding can be the cause.
  const std::vector<Case> cases = {
      {"exit code not 0", "exit 3\n", "Glossary Converter failed to convert the termbase."},
      {"no XML written", "printf 'Errors: 0\\nTotal entries: 1\\nWritten: 1\\nFiltered: 0\\n' > import.xdt.log\n",
       "Glossary Converter produced no XML output. Complete any Converter dialog and retry."},
      {"no log written", "echo '<mtf/>' > import.xml\n", "Could not verify the Glossary Converter conversion log."},
      {"XML past the limit", "truncate -s 104857601 import.xml\n", "Imported terminology exceeds the 100 MB limit."},
      {"a log that is not UTF-8",
       "echo '<mtf/>' > import.xml\nprintf 'Errors: 0\\nTotal entries: 1\\nWritten: 1\\nFiltered: 0\\n\\377' > "
       "import.xdt.log\n",
       "Could not verify the Glossary Converter conversion log."},
  };
  const auto program = folder_.local_app_data() / "Programs" / "Glossary Converter" / "GlossaryConverter.exe";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(folder_.settings_file(), "<Settings>mine</Settings>");
    // Every script first overwrites the user's settings, so finding them unchanged afterwards
    // proves that they were restored and not merely left alone.
    write_program(program, "echo changed > '" + folder_.settings_file().string() + "'\n" + c.script);
    // Output of an earlier case would hide a missing file in a later one.
    std::filesystem::remove(work_ / "import.xml");
    std::filesystem::remove(work_ / "import.xdt.log");
    EXPECT_EQ(run(), c.error);
    EXPECT_EQ(read_file(folder_.settings_file()), "<Settings>mine</Settings>") << "restored on every failure";
    // A converter whose run failed must not be remembered.
    EXPECT_FALSE(std::filesystem::exists(converter_path_file(folder_.local_app_data())));
  }
}

TEST_F(ConverterRun, ACancelledConverterIsEndedAndTheSettingsStillComeBack) {
  write_file(folder_.settings_file(), "<Settings>mine</Settings>");
  const auto changed = folder_.root() / "changed";
  // The marker file is created after the settings are overwritten, so once it exists there is
  // something to restore. With exec the sleep takes the shell's place, and ending the process ends
  // the sleep itself instead of leaving a child behind.
  write_program(
      folder_.local_app_data() / "Programs" / "Glossary Converter" / "GlossaryConverter.exe",
      "echo converter > '" + folder_.settings_file().string() + "'\ntouch '" + changed.string() + "'\nexec sleep 30\n");
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    // Waits at most 1000 × 10 ms, about ten seconds, and then cancels anyway so that the run
    // doesn't depend on the marker.
    for (int i = 0; i < 1000 && !std::filesystem::exists(changed); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancel.store(true);
  });
  WaitSettings wait;
  wait.poll_interval = std::chrono::milliseconds(10);
  // The failure is caught inside this call, so the join below is reached; destroying a thread that
  // was not joined would end the whole test program.
  const auto error = failure_of([&] {
    run_glossary_converter(
        work_, std::nullopt, [](const ImportProgress&) {}, cancel, folder_.environment(), wait);
  });
  canceller.join();
  EXPECT_EQ(error, "Import cancelled.");
  EXPECT_EQ(read_file(folder_.settings_file()), "<Settings>mine</Settings>");
  EXPECT_FALSE(std::filesystem::exists(pending_settings_backup_file(folder_.local_app_data())));
}

TEST_F(ConverterRun, AnOpenConverterWindowStopsTheRunBeforeAnySettingIsTouched) {
  write_file(folder_.settings_file(), "<Settings>mine</Settings>");
  // A usable converter is installed, so only the open one can stop the run. The command line below
  // is given its length of 34 because the text contains zero bytes: 30 for the path, 2 for the
  // option and one zero after each.
  folder_.install_converter("<mtf/>", 1);
  // A converter running under wine: its Windows path is the first argument.
  write_file(folder_.proc() / "4242" / "cmdline", std::string("C:\\Tools\\glossaryconverter.exe\0-x\0", 34));
  EXPECT_EQ(run(), "Close Glossary Converter before importing so your settings can be safely preserved.");
  // Neither the backup nor the conversion settings may exist, which places the check for a running
  // converter ahead of both.
  EXPECT_FALSE(std::filesystem::exists(pending_settings_backup_file(folder_.local_app_data())));
  EXPECT_FALSE(std::filesystem::exists(work_ / "converter-settings.xml"));

  // Without the process folder the question can't be answered, and the run must then stop instead
  // of assuming that no converter is open.
  std::filesystem::remove_all(folder_.proc());
  EXPECT_EQ(run(), "Could not check whether Glossary Converter is already running: No such file or directory");
}

TEST_F(ConverterRun, WithoutAnyConverterTheRunAsksForOne) {
  // With nothing chosen the failure is a fixed code and not a sentence; a chosen path that doesn't
  // exist gets the selection message instead.
  EXPECT_EQ(run(), "GLOSSARY_CONVERTER_NOT_FOUND");
  EXPECT_EQ(run((folder_.root() / "GlossaryConverter.exe").string()),
            "Select GlossaryConverter.exe from its installation folder.");
}

}  // namespace
}  // namespace sorvantide::termbase
