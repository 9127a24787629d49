/*
 * Keeps one progress report for the whole process and turns reports into JSON. Storing, clearing
 * and reading take the same mutex, so a reader on another thread gets a whole report or none.
 */
#include "languagetool_packages/progress.hpp"

#include <mutex>

namespace sorvantide::languagetool_packages {
namespace {

std::mutex snapshot_mutex;
std::optional<LtPackageProgress> snapshot;

}  // namespace

OrderedJson LtPackageProgress::to_json() const {
  OrderedJson json;
  json["packageId"] = package_id;
  json["phase"] = phase;
  json["downloadedBytes"] = downloaded_bytes;
  json["totalBytes"] = total_bytes;
  // An absent message is still written, as null, unlike the queue keys below, which are left out.
  json["message"] = message ? OrderedJson(*message) : OrderedJson(nullptr);
  if (queue) {
    json["queueIndex"] = queue->queue_index;
    json["queueLength"] = queue->queue_length;
    json["overallDownloadedBytes"] = queue->overall_downloaded_bytes;
    json["overallTotalBytes"] = queue->overall_total_bytes;
  }
  return json;
}

void store_progress_snapshot(const LtPackageProgress& progress) {
  std::lock_guard lock(snapshot_mutex);
  snapshot = progress;
}

void clear_progress_snapshot() {
  std::lock_guard lock(snapshot_mutex);
  snapshot.reset();
}

std::optional<LtPackageProgress> operation_progress_snapshot() {
  std::lock_guard lock(snapshot_mutex);
  return snapshot;
}

}  // namespace sorvantide::languagetool_packages
