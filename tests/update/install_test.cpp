// The update installation against the HTTPS stand-in: the download, its checks, the
// replacer's configuration and its detached start (a recording stand-in for the shell).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>

#include "pe_fixture.hpp"
#include "update/install.hpp"
#include "update/current_version.hpp"
#include "update_test_support.hpp"

namespace sorvantide::update {
namespace {

using namespace std::chrono_literals;
using testing::StandInUpdateService;
using testing::read_file;
using testing::write_file;

// Publishes a release on the local server, runs install_app_update and then examines the returned
// text, the folder beside the executable and the process that was started. Publishing comes first,
// since it registers the running file's digest and fills the record from which the expected digest
// is read. A recorder script takes the place of the shell and keeps what it was given, so no file
// is really replaced. Refused and failed installs are held to one rule: no exit request and no
// extra file in the program folder.
std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class UpdateInstall : public ::testing::Test {
 protected:
  UpdateInstall() : folder_("sorvantide-update-install") {
    app_folder_ = folder_ / "portable";
    std::filesystem::create_directories(app_folder_);
    executable_ = app_folder_ / "Sorvantide.exe";
    write_file(executable_, testing::elf_fixture(62, true, 1500));
    record_ = folder_ / "record";
    std::filesystem::create_directories(record_);
    // The recorder writes its pid under a temporary name and renames it as the last step before
    // exec, so once the file named pid exists, the arguments and the configuration are complete.
    recorder_ = folder_ / "recorder.sh";
    // Stands in for the shell: keeps its arguments and the configuration, then becomes
    // a sleeping process whose descriptors and session the test reads from outside.
    write_file(recorder_, "#!/bin/sh\nout='" + record_.string() +
                              "'\nprintf '%s\\n' \"$@\" > \"$out/args\"\ncp \"$3\" \"$out/config.json\"\n"
                              "printf '%s' $$ > \"$out/pid.tmp\"\nmv \"$out/pid.tmp\" \"$out/pid\"\nexec sleep 5\n");
    ::chmod(recorder_.c_str(), 0755);
    release_bytes_ = testing::elf_fixture(62, true, 2048);
    release_bytes_[1000] = 'N';  // another build of the same machine
    clear_current_app_version();
  }

  // The announced size is that of release_bytes_, whatever body is served, so a body of another
  // length contradicts the record. The digest follows the body unless one is given. Tests that
  // need another answer must set it after this call, which registers its own.
  void publish(const std::string& body, bool chunked = false, const std::string& sha256_text = "") {
    stand_in_.resolve_to(testing::digest_of(executable_), "1.2.9");
    const std::string digest = sha256_text.empty() ? util::sha256_hex(body) : sha256_text;
    release_ = stand_in_.release("1.3.0", digest, release_bytes_.size());
    stand_in_.publish(release_);
    stand_in_.answer("/download/sorvantide/1.3.0/Sorvantide.exe", {200, body, chunked});
  }

  UpdateSettings settings(std::optional<std::filesystem::path> data_root) const {
    auto result = testing::test_settings(stand_in_, executable_, data_root);
    result.shell = recorder_.string();
    return result;
  }

  // Gives nullopt on success and otherwise the message for the user. The lock is needed because
  // one test runs two installs at once, and both report into the same vector.
  std::optional<std::string> install(UpdateService& service, const std::string& expected) {
    InstallHooks hooks;
    hooks.progress = [this](const UpdateProgress& progress) {
      std::lock_guard lock(mutex_);
      progress_.push_back(progress);
    };
    hooks.exit = [this] { ++exits_; };
    return install_app_update(service, executor_, expected, hooks);
  }
  // Reads the published record, so publish must have run before.
  std::string expected_sha() const { return release_["sha256"].get<std::string>(); }

  // Files in the portable folder other than the executable.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(app_folder_)) {
      // Compares with the current value of executable_, so a test that renames the program must
      // update that path or rename the file back before asking for leftovers.
      if (entry.path() != executable_) names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // The recorder's pid once it has kept what it saw.
  std::optional<pid_t> wait_for_recorder() const {
    // Waits at most 200 times 25 ms, or 5 seconds, and then gives nullopt, so a replacer that
    // never started fails the test and does not hang it.
    for (int i = 0; i < 200 && !std::filesystem::exists(record_ / "pid"); ++i) std::this_thread::sleep_for(25ms);
    if (!std::filesystem::exists(record_ / "pid")) return std::nullopt;
    const pid_t pid = std::stoi(read_file(record_ / "pid"));
    // Let it reach its exec first.
    for (int i = 0; i < 200 && read_file("/proc/" + std::to_string(pid) + "/comm") != "sleep\n"; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    // The pid is returned even if the name never became sleep within 200 times 10 ms, or 2
    // seconds. Waiting matters because a shell still running its script may hold that script open,
    // which would add an entry to the descriptor list.
    return pid;
  }
  // Requests are gathered over the whole test, so in a loop this also covers the cases that came
  // before.
  bool downloaded() {
    const auto seen = stand_in_.seen();
    return std::any_of(seen.begin(), seen.end(), [](const std::string& path) { return path.starts_with("/download/"); });
  }

  testing::TestFolder folder_;
  std::filesystem::path app_folder_, executable_, record_, recorder_;
  std::string release_bytes_;
  OrderedJson release_;
  StandInUpdateService stand_in_;
  util::Executor executor_{3, 2};
  std::mutex mutex_;
  std::vector<UpdateProgress> progress_;
  // Atomic because the exit hook may be called from an install running on another thread.
  std::atomic<int> exits_{0};
};

TEST_F(UpdateInstall, HandsTheVerifiedReleaseToADetachedReplacer) {
  // The same upper-case text is published and passed in, so the match with the record holds, while
  // the digest computed from the download must be accepted regardless of letter case.
  const std::string digest_upper = upper(util::sha256_hex(release_bytes_));
  publish(release_bytes_, false, digest_upper);
  UpdateService service(settings(folder_ / "data"));
  // Taken before the install, to compare with the oldHash that the replacer receives.
  const std::string old_digest = testing::digest_of(executable_);

  ASSERT_EQ(install(service, digest_upper), std::nullopt);
  EXPECT_EQ(exits_.load(), 1);
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back().downloaded, release_bytes_.size());
  EXPECT_EQ(progress_.back().total, release_bytes_.size());
  const auto recorder_pid = wait_for_recorder();
  ASSERT_TRUE(recorder_pid);

  // The configuration: twelve keys in order, the release digest as the service sent it.
  const std::string config_text = read_file(record_ / "config.json");
  const auto config = OrderedJson::parse(config_text);
  std::vector<std::string> keys;
  // OrderedJson keeps the keys as they stand in the text, so this list shows the written order.
  for (const auto& [key, value] : config.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"target", "staged", "backup", "config", "script", "ready", "result", "token",
                                            "pid", "oldHash", "newHash", "size"}));
  // The file must be compact JSON. The search covers the paths in it too, so the test folder's
  // path must not contain a space.
  EXPECT_EQ(config_text.find(' '), std::string::npos);
  const std::string token = config["token"];
  // One token ties the staged file, backup, configuration and script together, all beside the
  // target. The ready file carries the token too but lives in the data folder, where the result
  // file has a fixed name.
  const std::string stem = (app_folder_ / (".sorvantide-update-" + token)).string();
  EXPECT_EQ(config["target"], executable_.string());
  EXPECT_EQ(config["staged"], stem + ".exe");
  EXPECT_EQ(config["backup"], stem + ".bak");
  EXPECT_EQ(config["config"], stem + ".json");
  EXPECT_EQ(config["script"], stem + ".sh");
  EXPECT_EQ(config["ready"], (folder_ / "data" / "Sorvantide" / ("update-ready-" + token)).string());
  EXPECT_EQ(config["result"], (folder_ / "data" / "Sorvantide" / "update-result.json").string());
  EXPECT_EQ(config["pid"], ::getpid());
  EXPECT_EQ(config["oldHash"], old_digest);
  EXPECT_EQ(config["newHash"], digest_upper);
  EXPECT_EQ(config["size"], release_bytes_.size());

  // The staged release is complete and runnable; the script is the shipped text.
  EXPECT_EQ(read_file(stem + ".exe"), release_bytes_);
  struct stat info {};
  ASSERT_EQ(::stat((stem + ".exe").c_str(), &info), 0);
  // The mask leaves just the permission bits, since st_mode also holds the file type.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(read_file(stem + ".sh"), replacer_script_text());

  // Started as "<shell> <script> -Config <config>", in a session of its own, holding
  // nothing of ours beyond its standard streams.
  EXPECT_EQ(read_file(record_ / "args"), stem + ".sh\n-Config\n" + stem + ".json\n");
  const std::string proc = "/proc/" + std::to_string(*recorder_pid);
  const std::string stat_line = read_file(proc + "/stat");
  // The process name in this line stands in parentheses and may itself contain spaces or brackets,
  // so reading starts two characters after the last closing one. From "4242 (sleep) S 1 4242 4242"
  // that leaves state S, parent 1, group 4242 and session 4242.
  std::istringstream fields(stat_line.substr(stat_line.rfind(')') + 2));
  std::string state, ppid, group, session;
  fields >> state >> ppid >> group >> session;
  // A session number equal to its own pid makes the process the leader of a new session, so it is
  // not tied to the session of the program that is about to exit.
  EXPECT_EQ(std::stoi(session), *recorder_pid);
  EXPECT_NE(std::stoi(session), ::getsid(0));
  std::vector<std::string> descriptors;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
    descriptors.push_back(entry.path().filename().string() + " " + std::filesystem::read_symlink(entry.path()).string());
  }
  // Directory entries come in no fixed order, so they are sorted before the comparison.
  std::sort(descriptors.begin(), descriptors.end());
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null"}));
  ::kill(*recorder_pid, SIGKILL);
}

TEST_F(UpdateInstall, RefusesBeforeDownloading) {
  publish(release_bytes_);
  const struct {
    const char* name;
    std::string executable_name;
    std::optional<std::filesystem::path> data_root;
    // A function and not a text, because each case derives its digest from the published one: the
    // first changes the letter case, which must count as another release, and the rest pass it
    // unchanged.
    std::function<std::string(const std::string&)> expected_from;
    std::string message;
  } cases[] = {
      {"digest in another case", "Sorvantide.exe", folder_ / "data", [](const std::string& sha) { return upper(sha); },
       "发布版本已变化，请重新检查更新。"},
      {"copy number in the name", "Sorvantide (1).exe", folder_ / "data", [](const std::string& sha) { return sha; },
       "请使用便携版 Sorvantide.exe 进行更新。"},
      {"another extension", "Sorvantide.exe.old", folder_ / "data", [](const std::string& sha) { return sha; },
       "请使用便携版 Sorvantide.exe 进行更新。"},
      {"no data folder", "Sorvantide.exe", std::nullopt, [](const std::string& sha) { return sha; },
       "更新数据目录不可用。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto renamed = app_folder_ / c.executable_name;
    // The file is really renamed, so its contents still resolve to a known version and only the
    // name can be the reason for refusal.
    std::filesystem::rename(executable_, renamed);
    auto test_settings = settings(c.data_root);
    test_settings.executable = [renamed] { return std::optional(renamed); };
    UpdateService service(test_settings);
    EXPECT_EQ(install(service, c.expected_from(expected_sha())), c.message);
    // Put back before the folder is examined, as the renamed file would otherwise count as a
    // leftover, and the next case starts from the original name.
    std::filesystem::rename(renamed, executable_);
    EXPECT_FALSE(downloaded());
    EXPECT_TRUE(leftovers().empty());
  }
  EXPECT_EQ(exits_.load(), 0);
}

TEST_F(UpdateInstall, NameInAnotherLetterCaseIsPortable) {
  publish(release_bytes_);
  const auto renamed = app_folder_ / "sorvantide.EXE";
  std::filesystem::rename(executable_, renamed);
  // Both settings and leftovers read this member, so it has to follow the rename.
  executable_ = renamed;
  UpdateService service(settings(folder_ / "data"));
  EXPECT_EQ(install(service, expected_sha()), std::nullopt);
}

TEST_F(UpdateInstall, NothingToInstall) {
  publish(release_bytes_);
  // Replaces the recognised answer that publish has just registered, so the order of these two
  // calls matters.
  stand_in_.answer("/api/update/resolve", {404, "{}"});
  UpdateService service(settings(folder_ / "data"));
  EXPECT_EQ(install(service, expected_sha()), "没有可安装的更新，或当前程序尚未在服务器登记。");
}

// The messages show how far each download gets. A surplus byte, a differing length and the empty
// body of a redirect fail on size; a short body without a length is caught by the digest; the
// program header is judged only for files whose digest matches.
TEST_F(UpdateInstall, DownloadAndVerificationFailuresLeaveNothingBehind) {
  // Built with the size of the release, so it passes the size checks and is stopped by a later
  // one.
  std::string pe = testing::pe_fixture(0x8664, 128, true, release_bytes_.size());
  const struct {
    const char* name;
    StandInUpdateService::Reply download;
    // The bytes whose digest is announced, which may differ from those served. Serving the same
    // file twice, first under the release's digest and then under its own, separates the digest
    // check from the architecture check.
    std::string announced_digest_of;
    std::string message;
  } cases[] = {
      {"one byte too many, no length", {200, release_bytes_ + "x", true}, release_bytes_, "下载文件超出了发布大小。"},
      {"short body, no length", {200, release_bytes_.substr(0, 1000), true}, release_bytes_, "下载文件校验失败，请重新下载。"},
      {"announced length differs", {200, release_bytes_.substr(0, 1000)}, release_bytes_, "下载文件大小与发布记录不一致。"},
      {"redirect not followed", {302, "", false, "/elsewhere"}, release_bytes_, "下载文件大小与发布记录不一致。"},
      {"wrong digest", {200, pe}, release_bytes_, "下载文件校验失败，请重新下载。"},
      {"another machine", {200, pe}, pe, "下载程序的架构与当前程序不一致。"},
      {"bad program header", {200, testing::pe_fixture(0x8664, 2045, true, release_bytes_.size())},
       testing::pe_fixture(0x8664, 2045, true, release_bytes_.size()), "下载文件的程序头无效。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(release_bytes_, false, util::sha256_hex(c.announced_digest_of));
    stand_in_.answer("/download/sorvantide/1.3.0/Sorvantide.exe", c.download);
    UpdateService service(settings(folder_ / "data"));
    EXPECT_EQ(install(service, expected_sha()), c.message);
    // The streamed part is evaluated only when the expectation fails, so front is never called on
    // an empty list.
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
  }
  EXPECT_EQ(exits_.load(), 0);
}

TEST_F(UpdateInstall, ErrorStatusOfTheDownloadIsTheClientsText) {
  publish(release_bytes_);
  stand_in_.answer("/download/sorvantide/1.3.0/Sorvantide.exe", {404, "{}"});
  UpdateService service(settings(folder_ / "data"));
  // The client's message reaches the user as it is, including the address from the release record.
  EXPECT_EQ(install(service, expected_sha()), "HTTP status client error (404 Not Found) for url (" +
                                                  release_["url"].get<std::string>() + ")");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(UpdateInstall, RunningExecutableChangedSinceItsDigestWasTaken) {
  publish(release_bytes_);
  UpdateService service(settings(folder_ / "data"));
  // This check makes the service take the digest of the running file, so the rewrite below happens
  // after it and the install has to notice the difference.
  ASSERT_FALSE(failure_of(service.check_for_update(executor_)));
  std::string changed = testing::elf_fixture(62, true, 1500);
  // The length stays the same and one byte differs, so comparing sizes would not reveal the
  // change.
  changed[700] = 'c';
  write_file(executable_, changed);
  EXPECT_EQ(install(service, expected_sha()), "当前程序文件已变化，请重启后再更新。");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(UpdateInstall, ReplacerThatCannotStartLeavesNothingBehind) {
  publish(release_bytes_);
  auto test_settings = settings(folder_ / "data");
  test_settings.shell = (folder_ / "no-such-shell").string();
  UpdateService service(test_settings);
  const auto message = install(service, expected_sha());
  ASSERT_TRUE(message);
  // The system's own text for a missing file is expected, taken from strerror so that the test
  // follows the platform's wording.
  EXPECT_EQ(*message, std::strerror(ENOENT));
  EXPECT_TRUE(leftovers().empty());
  // The program must keep running when no replacer has started, because nothing would bring it
  // back.
  EXPECT_EQ(exits_.load(), 0);
}

TEST_F(UpdateInstall, ReadOnlyFolderCannotTakeTheStagedFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  publish(release_bytes_);
  UpdateService service(settings(folder_ / "data"));
  // Without write permission the folder can still be listed and the executable read, so the
  // install gets as far as creating its file.
  std::filesystem::permissions(app_folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto message = install(service, expected_sha());
  // Restored before the expectations, so that the folder is writable again whatever they find.
  std::filesystem::permissions(app_folder_, std::filesystem::perms::owner_all);
  EXPECT_EQ(message, std::string("程序目录无法写入：") + std::strerror(EACCES));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(UpdateInstall, OneInstallationAtATime) {
  publish(release_bytes_);
  std::promise<void> let_go;
  auto released = let_go.get_future().share();
  std::promise<void> started;
  std::atomic<bool> first{true};
  stand_in_.on("/download/sorvantide/1.3.0/Sorvantide.exe", [&, released](const httplib::Request&) {
    // Only the first download is held. A second set_value on the promise would throw, so later
    // requests skip this branch and are answered at once.
    if (first.exchange(false)) {
      started.set_value();
      released.wait();
    }
    return StandInUpdateService::Reply{200, release_bytes_};
  });
  UpdateService service(settings(folder_ / "data"));
  // The async policy is required: a deferred call would start only at get, and the wait on the
  // next line would never end.
  auto running = std::async(std::launch::async, [&] { return install(service, expected_sha()); });
  started.get_future().wait();
  // The first install is known to be inside its download here, so this refusal does not depend on
  // timing.
  EXPECT_EQ(install(service, expected_sha()), "更新已经在进行。");
  // Must come before running.get, since the first install cannot finish while its download is
  // held.
  let_go.set_value();
  EXPECT_EQ(running.get(), std::nullopt);
  // Once the first has ended, a new attempt is accepted again.
  EXPECT_NE(install(service, expected_sha()), std::optional<std::string>("更新已经在进行。"));
}

}  // namespace
}  // namespace sorvantide::update
