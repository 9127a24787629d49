#pragma once
// The termbase import's commands: import_sdltb (one import at a time, progress over the
// page's channel) and cancel_sdltb_import.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lib/command.hpp"
#include "termbase/import_termbase.hpp"

namespace sorvantide::termbase {

// The process's imports in flight, request id to cancel flag. It holds at most one: a
// new import is refused while any runs, whatever its request id. A cancel for an id
// that is not running changes nothing (it is not remembered for later).
class ImportRegistry {
 public:
  // The new import's flag, or nullptr when another import runs.
  std::shared_ptr<std::atomic<bool>> try_begin(const std::string& request_id);
  void end(const std::string& request_id);
  void cancel(const std::string& request_id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_;
};

void register_termbase_commands(lib::CommandTable& table, TermbaseServices services = default_termbase_services());

// At start: puts back Glossary Converter settings that an import which never finished
// (the application ended in the middle) left changed. Runs on the blocking pool.
void recover_converter_settings_at_start(lib::AppHandle& app);

}  // namespace sorvantide::termbase
