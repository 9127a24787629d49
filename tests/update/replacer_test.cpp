// The replacer script run for real: stand-in builds (small shell programs named
// Sorvantide.exe) that commit, crash, stay silent or write a wrong marker, with the
// script's waits shortened through its environment.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/install.hpp"
#include "update/ready_marker.hpp"
#include "support/test_folder.hpp"
#include "update_files.hpp"
#include "util/process.hpp"
#include "util/uuid.hpp"

namespace sorvantide::update {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::ScopedVariable;
using testing::write_file;

// What happened to names in a folder, in order, as inotify saw it: "+name" when a name
// appears (created or moved in), "-name" when it goes (deleted or moved away).
class FolderWatch {
 public:
  // inotify reports only what happens after the watch is added, so create this before the action
  // to observe. The descriptor is non-blocking so that changes() can stop when the queue is empty.
  explicit FolderWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
      throw std::runtime_error("inotify is unavailable");
    }
  }
  ~FolderWatch() { ::close(fd_); }
  // Drains the queue, so a second call returns only later events. One read can deliver many
  // records of different length, and the buffer is aligned because they are read in place as
  // inotify_event.
  std::vector<std::string> changes() {
    std::vector<std::string> seen;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0) seen.push_back(((event->mask & (IN_CREATE | IN_MOVED_TO)) ? "+" : "-") + std::string(event->name));
        // len counts the name together with its padding zeros, so this lands on the next record.
        // The name itself ends at the first zero.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return seen;
  }

 private:
  int fd_;
};

enum class NewBuild { Commits, Crashes, StaysSilent, WritesMarkerWithLineEnd, WritesUpperCaseMarker };

// Sets up a portable folder with the old build and a data folder for marker and result. A test
// calls stage(), then run(), then checks the result, the files and the log. run() fills in only
// those hashes and sizes that are still empty, so a test that runs the script several times must
// clear them whenever the files change.
class Replacer : public ::testing::Test {
 protected:
  // The inherited token is set on purpose: the old build logs "none" only if the script takes the
  // variable out of its environment before starting it.
  Replacer()
      : folder_("sorvantide-replacer"),
        exit_wait_("SORVANTIDE_UPDATE_EXIT_WAIT_MS", "3000"),
        ready_wait_("SORVANTIDE_UPDATE_READY_WAIT_MS", "1500"),
        kill_wait_("SORVANTIDE_UPDATE_KILL_WAIT_MS", "2000"),
        inherited_token_("SORVANTIDE_UPDATE_TOKEN", "00000000-0000-4000-8000-000000000000") {
    portable_ = folder_ / "portable";
    data_ = folder_ / "data" / "Sorvantide";
    std::filesystem::create_directories(portable_);
    std::filesystem::create_directories(data_);
    log_ = folder_ / "starts.log";
    token_ = util::random_uuid_v4();
    // All working files share this stem beside the target. The script checks it and refuses a path
    // with another folder or token.
    const std::string stem = (portable_ / (".sorvantide-update-" + token_)).string();
    config_.target = portable_ / "Sorvantide.exe";
    config_.staged = stem + ".exe";
    config_.backup = stem + ".bak";
    config_.config = stem + ".json";
    config_.script = stem + ".sh";
    config_.ready = data_ / ("update-ready-" + token_);
    config_.result = data_ / "update-result.json";
    config_.token = token_;
    old_program_ = "#!/bin/sh\nprintf 'old %s\\n' \"${SORVANTIDE_UPDATE_TOKEN:-none}\" >> '" + log_.string() + "'\n" +
                   environment_line("old");
    write_program(config_.target, old_program_);
  }

  void write_program(const std::filesystem::path& path, const std::string& text) {
    write_file(path, text);
    ::chmod(path.c_str(), 0755);
  }

  // A line in the log with what a stand-in build found in its environment.
  std::string environment_line(const char* build) const {
    // ${PATH-unset} without a colon prints "unset" only for a missing variable, so an empty value
    // still shows as empty. The token lines use :- and treat both cases as "none".
    return std::string("printf '") + build + " PATH=%s CARRIED=%s\\n' \"${PATH-unset}\" \"${SORVANTIDE_TEST_CARRIED-unset}\" >> '" +
           log_.string() + "'\n";
  }

  void stage(NewBuild kind) {
    std::string body = "#!/bin/sh\nprintf 'new %s\\n' \"${SORVANTIDE_UPDATE_TOKEN:-none}\" >> '" + log_.string() + "'\n" +
                       environment_line("new");
    // The single quotes end before the variable, so the shell expands the token when the build
    // runs. The marker gets the right name only if the script handed over the right token.
    const std::string marker = "'" + data_.string() + "/update-ready-'\"$SORVANTIDE_UPDATE_TOKEN\"";
    switch (kind) {
      case NewBuild::Commits: body += "printf '%s' \"$SORVANTIDE_UPDATE_TOKEN\" > " + marker + "\n"; break;
      case NewBuild::Crashes: body += "exit 3\n"; break;
      // exec keeps the process id, so ending that process leaves no sleep behind as a child.
      case NewBuild::StaysSilent: body += "exec sleep 30\n"; break;
      case NewBuild::WritesMarkerWithLineEnd:
        body += "printf '%s\\n' \"$SORVANTIDE_UPDATE_TOKEN\" > " + marker + "\nexec sleep 30\n";
        break;
      case NewBuild::WritesUpperCaseMarker:
        body += "printf '%s' \"$SORVANTIDE_UPDATE_TOKEN\" | tr a-f A-F > " + marker + "\nexec sleep 30\n";
        break;
    }
    write_program(config_.staged, body);
    staged_text_ = body;
  }

  // Writes the script and its configuration as the installation does, and runs it.
  void run(pid_t old_pid = 0) {
    // Taken before the script starts, because the roll-back checks compare the target with this
    // text.
    old_text_ = read_file(config_.target);
    config_.pid = static_cast<std::uint32_t>(old_pid != 0 ? old_pid : ended_pid());
    // A value that is already set stays, which lets a test plant a wrong digest or size before
    // calling run().
    if (config_.old_hash.empty()) config_.old_hash = testing::digest_of(config_.target);
    // A test may have deleted the staged file, in which case the test supplies hash and size
    // itself.
    if (config_.new_hash.empty() && std::filesystem::exists(config_.staged)) {
      config_.new_hash = testing::digest_of(config_.staged);
      for (auto& c : config_.new_hash) c = static_cast<char>(std::toupper(c));  // the script ignores case
    }
    if (config_.size == 0 && std::filesystem::exists(config_.staged)) config_.size = std::filesystem::file_size(config_.staged);
    write_file(config_.script, replacer_script_text());
    // Written last, so that it includes the pid, hashes and size filled in above.
    write_file(config_.config, replacer_config_json(config_));
    auto ran = util::run_and_capture("/bin/sh", {config_.script.string(), "-Config", config_.config.string()}, 60s);
    ASSERT_TRUE(std::holds_alternative<util::CapturedRun>(ran)) << std::get<std::string>(ran);
    exit_status_ = std::get<util::CapturedRun>(ran).exit_status;
  }

  // The pid of a process that has already ended.
  static pid_t ended_pid() {
    // wait() collects the child; without it the pid would stay in the process table as a zombie.
    // The script thus finds the old application already gone.
    auto child = util::spawn_process("/bin/true", {});
    auto& process = std::get<util::ChildProcess>(child);
    const pid_t pid = process.pid();
    (void)process.wait();
    return pid;
  }

  OrderedJson result() const { return OrderedJson::parse(read_file(config_.result)); }
  // Hidden files are listed as well, so leftover update files show up. The names are sorted
  // because directory order is unspecified.
  std::vector<std::string> portable_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(portable_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Waits until the log holds `line` (the builds the script starts run on their own).
  bool logged(const std::string& line) const {
    // Up to 200 tries 25 ms apart, about five seconds. An expected false always takes that whole
    // time.
    for (int i = 0; i < 200; ++i) {
      std::istringstream log(read_file(log_));
      for (std::string seen; std::getline(log, seen);) {
        if (seen == line) return true;
      }
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }
  // Compares with old_text_, so it speaks about the latest run(). The file list proves that
  // backup, staged file, script and configuration are all gone.
  void expect_rolled_back(const std::string& message) {
    EXPECT_EQ(exit_status_, 1);
    EXPECT_EQ(result(), (OrderedJson{{"success", false}, {"message", message}}));
    EXPECT_EQ(read_file(config_.target), old_text_);
    EXPECT_EQ(portable_files(), std::vector<std::string>{"Sorvantide.exe"});
    EXPECT_FALSE(std::filesystem::exists(config_.ready));
    EXPECT_TRUE(logged("old none")) << "the old build is started again, without a token";
  }

  testing::TestFolder folder_;
  // Held as members so that the shortened waits apply to every script run of a test.
  ScopedVariable exit_wait_, ready_wait_, kill_wait_, inherited_token_;
  std::filesystem::path portable_, data_, log_;
  std::string token_, old_program_, old_text_, staged_text_;
  ReplacerConfig config_;
  int exit_status_ = -1;
};

TEST_F(Replacer, CommitsWhenTheNewBuildReportsReady) {
  stage(NewBuild::Commits);
  run();
  EXPECT_EQ(exit_status_, 0);
  EXPECT_EQ(result(), (OrderedJson{{"success", true}, {"message", "Update completed"}}));
  EXPECT_EQ(read_file(config_.target), staged_text_);
  EXPECT_EQ(portable_files(), std::vector<std::string>{"Sorvantide.exe"});
  EXPECT_FALSE(std::filesystem::exists(config_.ready));
  // The token logged is the one from the configuration, not the all-zero one set in the
  // environment, so the script replaced the inherited value.
  EXPECT_TRUE(logged("new " + token_));
}

TEST_F(Replacer, RollsBackWhenTheNewBuildDoesNotComeUp) {
  const struct {
    const char* name;
    NewBuild kind;
  } cases[] = {
      {"crashes at start", NewBuild::Crashes},
      {"stays silent", NewBuild::StaysSilent},
      {"marker with a line end", NewBuild::WritesMarkerWithLineEnd},
      {"marker in upper case", NewBuild::WritesUpperCaseMarker},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Old lines have to go, or logged() could be satisfied by an earlier row.
    std::filesystem::remove(log_);
    std::filesystem::remove(config_.result);
    // Each kind has a different text, so digest and size must be worked out again. old_hash can
    // stay, because the roll-back restores the same old build.
    config_.new_hash.clear();
    config_.size = 0;
    stage(c.kind);
    // Starts after staging, so the list begins with the files run() itself writes.
    FolderWatch watch(portable_);
    run();
    expect_rolled_back("New version did not open successfully");
    EXPECT_TRUE(logged("new " + token_));
    // Once the new build has taken the target's name, the roll-back puts the old one
    // over it in one step: the name never disappears.
    const auto changes = watch.changes();
    // The search for a disappearing name starts here; what happened to the name earlier is not
    // judged.
    const auto swapped = std::find(changes.begin(), changes.end(), "+Sorvantide.exe");
    ASSERT_NE(swapped, changes.end()) << ::testing::PrintToString(changes);
    EXPECT_TRUE(std::find(swapped, changes.end(), "-Sorvantide.exe") == changes.end()) << ::testing::PrintToString(changes);
  }
}

// The script runs its own commands with a fixed PATH, but the builds it starts get the
// environment the application had: its PATH (where the grammar server's java is found)
// and its other variables.
TEST_F(Replacer, StartedBuildsKeepTheApplicationsEnvironment) {
  const char* inherited = std::getenv("PATH");
  // The folder with a space shows that the value survives quoting. It is also a PATH entry unique
  // to this test, so a fixed PATH could not match by chance.
  const std::string user_path = (folder_ / "user bin").string() + ":/usr/local/bin:" + (inherited ? inherited : "/usr/bin:/bin");
  ScopedVariable path("PATH", user_path);
  ScopedVariable carried("SORVANTIDE_TEST_CARRIED", "a value with spaces");
  const std::string expected = " PATH=" + user_path + " CARRIED=a value with spaces";
  const struct {
    const char* name;
    NewBuild kind;
    std::vector<std::string> lines;
  } cases[] = {
      {"the new build that commits", NewBuild::Commits, {"new" + expected}},
      {"the new build and the restored old one", NewBuild::Crashes, {"new" + expected, "old" + expected}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(log_);
    // After the row that commits, the target is the new build. Without this the next row would
    // have no old build to restore and log.
    write_program(config_.target, old_program_);
    config_.old_hash.clear();
    config_.new_hash.clear();
    config_.size = 0;
    stage(c.kind);
    run();
    for (const auto& line : c.lines) EXPECT_TRUE(logged(line)) << line << "\nlog:\n" << read_file(log_);
  }
}

TEST_F(Replacer, ChecksBeforeMovingAnything) {
  stage(NewBuild::Commits);
  // Lies outside the portable folder, but its name ends like the expected one, so a check of the
  // ending alone would let it through.
  const auto elsewhere = folder_ / ("elsewhere-.sorvantide-update-" + token_ + ".exe");
  const struct {
    const char* name;
    // Runs before run() fills the empty fields. Adding 1 to the cleared size gives 1, which is not
    // zero and so is kept as a wrong size.
    std::function<void(ReplacerConfig&)> change;
    std::string message;
    // Refers to the staged file in the portable folder. It stays when the configuration names
    // another path as staged.
    bool staged_removed;
  } cases[] = {
      {"old executable changed", [](ReplacerConfig& c) { c.old_hash = std::string(64, 'a'); }, "Current executable changed", true},
      {"staged digest wrong", [](ReplacerConfig& c) { c.new_hash = std::string(64, 'a'); },
       "Downloaded executable failed verification", true},
      {"staged size wrong", [](ReplacerConfig& c) { c.size += 1; }, "Downloaded executable failed verification", true},
      {"staged file in another folder", [&](ReplacerConfig& c) { c.staged = elsewhere; }, "Unexpected update path", false},
      {"backup named for another token",
       [&](ReplacerConfig& c) { c.backup = portable_ / ".sorvantide-update-00000000-0000-4000-8000-000000000000.bak"; },
       "Unexpected update path", true},
      {"backup is the target", [](ReplacerConfig& c) { c.backup = c.target; }, "Unexpected update path", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stage(NewBuild::Commits);
    // Same content as the staged file, so digest and size match and the path is the only thing
    // wrong.
    write_program(elsewhere, staged_text_);
    config_.old_hash.clear();
    config_.new_hash.clear();
    config_.size = 0;
    // Keeps the real paths for the checks after the run and restores them for the next row.
    const auto saved = config_;
    c.change(config_);
    run();
    EXPECT_EQ(exit_status_, 1);
    EXPECT_EQ(result(), (OrderedJson{{"success", false}, {"message", c.message}}));
    EXPECT_EQ(read_file(portable_ / "Sorvantide.exe"), old_text_);
    EXPECT_EQ(std::filesystem::exists(saved.staged), !c.staged_removed);
    EXPECT_TRUE(std::filesystem::exists(elsewhere)) << "a file outside the portable folder is never removed";
    EXPECT_FALSE(std::filesystem::exists(saved.config));
    EXPECT_FALSE(std::filesystem::exists(saved.script));
    config_ = saved;
  }
}

TEST_F(Replacer, StagedFileDeletedBeforehandRecordsTheToolsMessage) {
  stage(NewBuild::Commits);
  // Worked out while the file still exists, since run() skips a missing one. The configuration is
  // then complete and only the file is absent.
  config_.new_hash = testing::digest_of(config_.staged);
  config_.size = std::filesystem::file_size(config_.staged);
  std::filesystem::remove(config_.staged);
  run();
  EXPECT_EQ(exit_status_, 1);
  const std::string message = result()["message"];
  // Looks for the system's phrase only, as the rest of the message depends on the tool that
  // reports it.
  EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  EXPECT_EQ(read_file(config_.target), old_text_);
}

TEST_F(Replacer, OldProcessThatDoesNotEndStopsTheUpdate) {
  // Overrides the fixture's 3000 ms for this test. The sleep of 30 seconds outlasts it, so the
  // wait has to run out.
  ScopedVariable short_exit_wait("SORVANTIDE_UPDATE_EXIT_WAIT_MS", "500");
  stage(NewBuild::Commits);
  auto running = util::spawn_process("/bin/sleep", {"30"});
  auto& old_process = std::get<util::ChildProcess>(running);
  run(old_process.pid());
  (void)old_process.kill();
  (void)old_process.wait();
  EXPECT_EQ(result(), (OrderedJson{{"success", false}, {"message", "Current process did not close"}}));
  EXPECT_EQ(read_file(config_.target), old_text_);
  // Waits the full time of logged(), so a new build started late would still be noticed.
  EXPECT_FALSE(logged("new " + token_));
}

TEST_F(Replacer, UnreadableConfigurationEndsTheScriptAndKeepsEverything) {
  stage(NewBuild::Commits);
  // Does by hand what run() does, because run() would write a complete configuration.
  write_file(config_.script, replacer_script_text());
  write_file(config_.config, "{\"target\":");
  auto ran = util::run_and_capture("/bin/sh", {config_.script.string(), "-Config", config_.config.string()}, 30s);
  ASSERT_TRUE(std::holds_alternative<util::CapturedRun>(ran));
  EXPECT_NE(std::get<util::CapturedRun>(ran).exit_status, 0);
  // The path of the result file is itself part of the configuration, so there is nowhere to record
  // the failure.
  EXPECT_FALSE(std::filesystem::exists(config_.result));
  EXPECT_TRUE(std::filesystem::exists(config_.staged));
  EXPECT_TRUE(std::filesystem::exists(config_.config));
}

TEST(UpdateReadyMarker, WrittenOnlyForAUuidToken) {
  testing::TestFolder folder("sorvantide-ready");
  UpdateSettings settings;
  settings.data_root = [&] { return std::optional(folder.path()); };
  UpdateService service(settings);
  const auto data = folder / "Sorvantide";
  const struct {
    const char* name;
    std::optional<std::string> token;
    // When false, the marker must not be written and the missing folder must not be created
    // either.
    bool folder_exists;
    bool written;
  } cases[] = {
      {"a UUID", "3f1c2b9a-8d4e-4f6a-9b2c-1d2e3f4a5b6c", true, true},
      {"upper case UUID", "3F1C2B9A-8D4E-4F6A-9B2C-1D2E3F4A5B6C", true, true},
      {"no variable", std::nullopt, true, false},
      {"not a UUID", "../../etc/passwd", true, false},
      {"no data folder", "3f1c2b9a-8d4e-4f6a-9b2c-1d2e3f4a5b6d", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data);
    if (c.folder_exists) std::filesystem::create_directories(data);
    ScopedVariable token("SORVANTIDE_UPDATE_TOKEN", c.token);
    mark_update_ready(service);
    // The name keeps the token's letter case, as the upper-case row shows. Without a token it is
    // the bare prefix, which must not appear.
    const auto marker = data / ("update-ready-" + c.token.value_or(""));
    EXPECT_EQ(std::filesystem::exists(marker), c.written);
    if (c.written) {
      // The content is the token alone, without a line end; the script rejects a marker that has
      // one.
      EXPECT_EQ(read_file(marker), *c.token);
    }
    if (!c.folder_exists) {
      EXPECT_FALSE(std::filesystem::exists(data));
    }
  }
}

}  // namespace
}  // namespace sorvantide::update
