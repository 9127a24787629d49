/*
 * Sends text to the grammar server on the loopback address and gives back the raw answer or throws
 * the user's message. Both check functions make sure the server is ready, build a client and post
 * through post_check, which returns failures as values so they can cross from a worker thread to
 * the caller. A single text is posted on the calling thread. A batch is shared by detached workers
 * that claim items by index under a mutex, while the caller collects outcomes in input order.
 */
#include "languagetool/checks.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

namespace sorvantide::languagetool {
namespace {

constexpr std::size_t kBatchParallelism = 10;

std::string check_url() { return "http://127.0.0.1:" + std::to_string(grammar_port()) + "/v2/check"; }

void ensure_server(const LtSearchBases& bases) {
  if (is_lt_server_ready(grammar_port())) return;
  auto started = ensure_lt_server(bases);
  if (auto* message = std::get_if<std::string>(&started)) throw LtCheckFailure(*message);
}

std::unique_ptr<util::HttpClient> make_client(std::chrono::milliseconds timeout, std::size_t idle) {
  try {
    return std::make_unique<util::HttpClient>(
        util::HttpClientOptions{.total_timeout = timeout, .use_system_proxy = false, .max_idle_connections = idle});
  } catch (const std::exception& error) {
    throw LtCheckFailure(error.what());
  }
}

// One request, its outcome as the answer body or the user's message.
std::variant<std::string, std::string> post_check(util::HttpClient& client, const std::string& text,
                                                  const std::string& lang,
                                                  const std::optional<std::string>& disabled) {
  // Both variant alternatives are strings, so only the index tells them apart, and each return
  // must name it: 0 is the body, 1 the message.
  util::HttpRequest request;
  request.method = "POST";
  request.url = check_url();
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = lt_check_form(text, lang, disabled);
  auto result = client.send(request);
  if (auto* error = std::get_if<util::HttpError>(&result)) {
    // A failure while the body was arriving is a read failure, described as such.
    if (error->after_headers) return std::variant<std::string, std::string>(std::in_place_index<1>, error->message);
    return std::variant<std::string, std::string>(std::in_place_index<1>, describe_lt_request_error(*error));
  }
  auto& response = std::get<util::HttpResponse>(result);
  if (response.status < 200 || response.status > 299) {
    const auto phrase = util::http_reason_phrase(response.status);
    return std::variant<std::string, std::string>(
        std::in_place_index<1>, "LanguageTool returned HTTP " + std::to_string(response.status) + " " +
                                    std::string(phrase ? *phrase : "<unknown status code>"));
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(response.body));
}

// The shared state of one batch: the workers outlive the command when it fails early.
struct Batch {
  std::vector<LtSegmentItem> items;
  std::string lang;
  std::optional<std::string> disabled;
  std::unique_ptr<util::HttpClient> client;
  std::mutex mutex;
  std::condition_variable done;
  // Index of the next unclaimed item; guarded by `mutex`, as are the outcomes.
  std::size_t next = 0;
  std::vector<std::optional<std::variant<std::string, std::string>>> outcomes;
};

// The reference is to the pointer held by the thread's lambda, so the batch stays alive until this
// returns, even when the caller has already thrown.
void work(const std::shared_ptr<Batch>& batch) {
  for (;;) {
    std::size_t index;
    {
      std::lock_guard lock(batch->mutex);
      if (batch->next >= batch->items.size()) return;
      index = batch->next++;
    }
    // Runs without the lock so that requests overlap; the items, language and categories must
    // therefore stay unchanged once the threads have started.
    auto outcome = post_check(*batch->client, batch->items[index].text, batch->lang, batch->disabled);
    {
      std::lock_guard lock(batch->mutex);
      batch->outcomes[index] = std::move(outcome);
    }
    batch->done.notify_all();
  }
}

}  // namespace

std::string lt_check_form(const std::string& text, const std::string& lang,
                          const std::optional<std::string>& disabled_categories) {
  return util::form_urlencode({{"text", text},
                               {"language", lang},
                               {"disabledCategories", disabled_categories.value_or(kDefaultDisabledCategories)}});
}

std::string describe_lt_request_error(const util::HttpError& error) {
  switch (error.kind) {
    case util::HttpErrorKind::Timeout:
      return "LanguageTool 检查请求超时，请稍后重试；若持续出现，请减少检查内容。";
    case util::HttpErrorKind::Connect:
      return "无法连接 LanguageTool 本地服务，服务可能已退出。请重新运行检查；若持续出现，请重启 LanguageTool 服务。";
    default:
      return "LanguageTool 检查请求失败：" + error.message;
  }
}

std::string check_lt_text(const LtSearchBases& bases, const std::string& text, const std::string& lang,
                          const std::optional<std::string>& disabled_categories, const CheckTimeouts& timeouts) {
  ensure_server(bases);
  auto client = make_client(timeouts.text, 1);
  auto outcome = post_check(*client, text, lang, disabled_categories);
  if (outcome.index() == 1) throw LtCheckFailure(std::get<1>(outcome));
  return std::get<0>(std::move(outcome));
}

std::vector<LtBatchResult> check_lt_batch(const LtSearchBases& bases, const std::vector<LtSegmentItem>& segments,
                                          const std::string& lang,
                                          const std::optional<std::string>& disabled_categories,
                                          const CheckTimeouts& timeouts) {
  // An empty batch answers without starting the server.
  if (segments.empty()) return {};
  ensure_server(bases);
  auto batch = std::make_shared<Batch>();
  batch->items = segments;
  batch->lang = lang;
  batch->disabled = disabled_categories;
  batch->client = make_client(timeouts.batch_item, kBatchParallelism);
  // Sized before any thread starts: workers write by index, and a later resize could move the
  // slots under them.
  batch->outcomes.resize(segments.size());
  // Ten workers take the items in input order, so at most ten requests are in flight.
  const std::size_t workers = std::min(kBatchParallelism, segments.size());
  for (std::size_t i = 0; i < workers; ++i) std::thread([batch] { work(batch); }).detach();

  std::vector<LtBatchResult> results;
  results.reserve(segments.size());
  // Declared after `batch`, so on return or throw it unlocks before this function gives up its
  // share of the object holding the mutex.
  std::unique_lock lock(batch->mutex);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // Waiting releases the mutex so workers can store outcomes. If item 1 fails while item 0 is
    // pending, that failure is seen only after item 0 arrives, and a failure of item 0 would be
    // thrown instead.
    batch->done.wait(lock, [&] { return batch->outcomes[i].has_value(); });
    auto& outcome = *batch->outcomes[i];
    if (outcome.index() == 1) throw LtCheckFailure(std::get<1>(outcome));
    results.push_back({segments[i].id, std::move(std::get<0>(outcome))});
  }
  return results;
}

}  // namespace sorvantide::languagetool
