#include "document_commands/document_commands.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "document/sdlxliff_reader.hpp"
#include "document_commands/document_json.hpp"
#include "document_commands/file_intake.hpp"
#include "util/cancel_registry.hpp"
#include "util/log.hpp"
#include "util/sha256.hpp"

namespace sorvantide::document_commands {
namespace {

using lib::AppHandle;
using lib::CommandArgs;
using lib::CommandFailure;
using lib::CommandKind;
using lib::CommandResult;
using lib::TextReply;
using lib::kMainLabel;

CommandFailure parsing_cancelled() { return CommandFailure::coded(lib::error_code::kCancelled, kParsingCancelled); }

std::string default_file_name(const std::optional<std::string>& given, const std::string& path) {
  if (given && !given->empty()) return *given;
  const std::size_t slash = path.find_last_of('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return last.empty() ? "document.sdlxliff" : last;
}

// A parse request registered for cancellation while the command runs.
class RequestScope {
 public:
  RequestScope(util::CancelRegistry& registry, std::string id) : scope_(registry, std::move(id)) {}
  const std::atomic<bool>* flag() const { return scope_.flag(); }
  bool cancelled() const { return scope_.cancelled(); }
  void throw_if_cancelled() const {
    if (scope_.cancelled()) throw parsing_cancelled();
  }

 private:
  util::CancelScope scope_;
};

// Milliseconds spent in each step of an open, for the log line that benchmarks read.
class StepTimer {
 public:
  // Milliseconds since the previous call (or since construction).
  long long lap() {
    const auto now = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count();
    last_ = now;
    return ms;
  }
  long long total() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
  }

 private:
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = started_;
};

// Tells the page how far a long open has come, on the `progress` channel it passed: the
// phase ("reading" the file, then "parsing" it), bytes of the file read or parsed so far,
// the file's size and the segments made so far. The first report of each phase goes out
// at once, later ones at most every 200 ms.
class OpenProgress {
 public:
  using Report = std::function<void(std::size_t bytes, std::size_t total_bytes, std::size_t segments)>;

  OpenProgress(AppHandle& app, std::optional<lib::Channel> channel) : app_(app), channel_(std::move(channel)) {}

  // The report function of `phase`, or none without a channel.
  Report reporter(std::string phase) {
    if (!channel_) return {};
    return [this, phase = std::move(phase), first = true](std::size_t bytes, std::size_t total_bytes,
                                                           std::size_t segments) mutable {
      const auto now = std::chrono::steady_clock::now();
      if (!first && now - last_ < kInterval) return;
      first = false;
      last_ = now;
      app_.send_channel_message(channel_->window_label, channel_->id,
                                Json{{"phase", phase},
                                     {"bytesRead", bytes},
                                     {"totalBytes", total_bytes},
                                     {"segmentsParsed", segments}});
    };
  }

 private:
  static constexpr std::chrono::milliseconds kInterval{200};
  AppHandle& app_;
  std::optional<lib::Channel> channel_;
  std::chrono::steady_clock::time_point last_;
};

// Reads the file, telling `progress` how far the read has come; a cancel stops the read.
CheckFileText read_or_fail(const std::string& path, const RequestScope& request, OpenProgress& progress) {
  const auto report = progress.reporter("reading");
  auto read = read_check_file_at(path, [&](std::size_t bytes, std::size_t expected) {
    if (report) report(bytes, expected, 0);
    return !request.cancelled();
  });
  request.throw_if_cancelled();
  if (auto* failure = std::get_if<IntakeFailure>(&read)) throw CommandFailure(failure->message);
  return std::move(std::get<CheckFileText>(read));
}

std::optional<lib::Channel> channel_argument(const CommandArgs& args, const char* key) {
  if (args.value(key).is_null()) return std::nullopt;
  return args.channel(key);
}

// The workspace a command works for: the user's check page unless the page names the
// guide's practice workspace.
std::string workspace_argument(const CommandArgs& args) {
  auto workspace = args.optional<std::string>("workspace").value_or(document::kCheckWorkspace);
  if (workspace != document::kCheckWorkspace && workspace != document::kPracticeWorkspace) {
    args.reject("workspace", "unknown workspace " + workspace);
  }
  return workspace;
}

// Parses `text` (in place), publishes it as the workspace's open document and answers it.
// `timer` started when the command did; `read_ms` is the intake's share (0 when the
// page sent the text).
CommandResult parse_and_publish(document::DocumentStore& store, const RequestScope& request, std::string workspace,
                                std::string path, std::string text, const std::string& file_name, StepTimer& timer,
                                long long read_ms, OpenProgress& progress) {
  // The digest is worked out on a thread of its own while the reader scans the text and
  // reads its tables; the reader waits for it before it first changes the text.
  std::string digest;
  long long digest_ms = 0;
  std::thread digester([&digest, &text] { digest = util::sha256_hex(text); });
  auto wait_for_digest = [&digester, &digest_ms] {
    if (!digester.joinable()) return;
    const auto waiting = std::chrono::steady_clock::now();
    digester.join();
    digest_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waiting)
                    .count();
  };
  // Whatever way the parse ends, the thread is done with the text before it goes.
  struct Joined {
    std::function<void()> join;
    ~Joined() { join(); }
  } joined{wait_for_digest};
  document::ParsedDocument parsed;
  try {
    document::ReadControl control{request.flag(), {}, 0, wait_for_digest};
    if (auto report = progress.reporter("parsing")) {
      control.progress = [report = std::move(report), total = text.size()](std::size_t bytes, std::size_t segments) {
        report(bytes, total, segments);
      };
    }
    request.throw_if_cancelled();
    parsed = document::parse_document_in_place(text, file_name, control);
  } catch (const document::ParseError& e) {
    throw CommandFailure(e.what());
  } catch (const document::ParseCancelled&) {
    throw parsing_cancelled();
  }
  wait_for_digest();
  std::string().swap(text);  // the scrambled buffer is no longer needed
  request.throw_if_cancelled();
  auto opened = store.publish(std::move(workspace), std::move(path), std::move(digest), std::move(parsed));
  // The digest's step is the time the parse waited for it.
  const long long parse_ms = timer.lap() - digest_ms;
  TextReply reply = opened_document_text_reply(opened->version(), opened->parsed(), file_name, request.flag());
  const long long reply_ms = timer.lap();
  // A cancel that came while the reply was written: the page no longer waits for it.
  request.throw_if_cancelled();
  util::logger("sorvantide_qa")
      ->info("Opened {} ({} segments, {} reply bytes) as document version {} of the {} workspace: read {} ms, digest "
             "{} ms, parse {} ms, reply {} ms, total {} ms",
             file_name, opened->parsed().segments.size(), reply.file ? reply.file->size() : reply.text.size(),
             opened->version(), opened->workspace(), read_ms, digest_ms, parse_ms, reply_ms, timer.total());
  return reply;
}

}  // namespace

void register_document_commands(lib::CommandTable& table, document::DocumentStore& store) {
  auto requests = std::make_shared<util::CancelRegistry>();
  document::DocumentStore* shared_store = &store;

  table.add({"read_check_file", CommandKind::Sync, {kMainLabel}, [](const CommandArgs& args, AppHandle&) -> CommandResult {
               auto read = read_check_file(args.get<std::string>("filePath"));
               if (auto* failure = std::get_if<IntakeFailure>(&read)) throw CommandFailure(failure->message);
               return TextReply{std::move(std::get<std::string>(read))};
             }});

  table.add({"open_translation_file", CommandKind::Async, {kMainLabel},
             [requests, shared_store](const CommandArgs& args, AppHandle& app) -> CommandResult {
               const auto path = args.get<std::string>("filePath");
               const auto name = args.optional<std::string>("fileName");
               RequestScope request(*requests, args.get<std::string>("requestId"));
               auto workspace = workspace_argument(args);
               OpenProgress progress(app, channel_argument(args, "progress"));
               request.throw_if_cancelled();
               StepTimer timer;
               CheckFileText file = read_or_fail(path, request, progress);
               const long long read_ms = timer.lap();
               request.throw_if_cancelled();
               const std::string file_name = default_file_name(name, file.canonical_path);
               return parse_and_publish(*shared_store, request, std::move(workspace), std::move(file.canonical_path),
                                        std::move(file.text), file_name, timer, read_ms, progress);
             }});

  table.add({"parse_translation_text", CommandKind::Async, {kMainLabel},
             [requests, shared_store](const CommandArgs& args, AppHandle& app) -> CommandResult {
               auto content = args.get<std::string>("content");
               const auto name = args.optional<std::string>("fileName");
               RequestScope request(*requests, args.get<std::string>("requestId"));
               auto workspace = workspace_argument(args);
               OpenProgress progress(app, channel_argument(args, "progress"));
               request.throw_if_cancelled();
               StepTimer timer;
               return parse_and_publish(*shared_store, request, std::move(workspace), "", std::move(content),
                                        default_file_name(name, ""), timer, 0, progress);
             }});

  table.add({"sync_translation_file", CommandKind::Async, {kMainLabel},
             [requests, shared_store](const CommandArgs& args, AppHandle& app) -> CommandResult {
               const auto path = args.get<std::string>("filePath");
               const auto name = args.optional<std::string>("fileName");
               RequestScope request(*requests, args.get<std::string>("requestId"));
               const auto known_version = args.optional<std::uint64_t>("knownVersion").value_or(0);
               auto workspace = workspace_argument(args);
               // Tells the page when the re-read turns into a parse, so a cancel can say
               // which of the two it stopped.
               std::optional<lib::Channel> phase = channel_argument(args, "phase");
               OpenProgress progress(app, channel_argument(args, "progress"));
               request.throw_if_cancelled();
               StepTimer timer;
               CheckFileText file = read_or_fail(path, request, progress);
               const long long read_ms = timer.lap();
               request.throw_if_cancelled();
               // Unchanged only when the page's own document is still open, from this file,
               // with this text; anything else parses and replaces the workspace's document.
               auto known = shared_store->find(known_version);
               if (known && known->workspace() == workspace && known->path() == file.canonical_path &&
                   known->text_digest() == util::sha256_hex(file.text)) {
                 return OrderedJson(nullptr);
               }
               timer.lap();  // the unchanged-text check is not part of the parse
               if (phase) app.send_channel_message(phase->window_label, phase->id, Json{{"phase", "parsing"}});
               const std::string file_name = default_file_name(name, file.canonical_path);
               return parse_and_publish(*shared_store, request, std::move(workspace), std::move(file.canonical_path),
                                        std::move(file.text), file_name, timer, read_ms, progress);
             }});

  table.add({"cancel_document_parse", CommandKind::Sync, {kMainLabel},
             [requests](const CommandArgs& args, AppHandle&) -> CommandResult {
               requests->cancel(args.get<std::string>("requestId"));
               return OrderedJson(nullptr);
             }});

  table.add({"close_translation_document", CommandKind::Sync, {kMainLabel},
             [shared_store](const CommandArgs& args, AppHandle&) -> CommandResult {
               const auto version = args.optional<std::uint64_t>("version").value_or(0);
               shared_store->clear(workspace_argument(args), version);
               return OrderedJson(nullptr);
             }});
}

}  // namespace sorvantide::document_commands
