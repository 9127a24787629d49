// sorvantide-parse FILE [--bare | --threads N]: reads FILE and parses it with the core's
// reader, printing one JSON line of counts and the parse time; a refused file prints
// {"error": message} and exits 1. --bare times a plain XML parse of the same text
// instead (the yardstick for the reader's own cost); --threads N reads with at most N
// threads (default: one per core).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <sys/resource.h>

#include <pugixml.hpp>

#include "document/sdlxliff_reader.hpp"
#include "util/json.hpp"

namespace {

using sorvantide::Json;

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Processor time of this process so far (user and system), in milliseconds: steadier
// than the wall clock on a busy machine.
double cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

int fail(const std::string& message) {
  std::cout << Json{{"error", message}}.dump() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: sorvantide-parse FILE [--bare | --threads N]\n";
    return 2;
  }
  const std::string path = argv[1];
  const bool bare = argc > 2 && std::string(argv[2]) == "--bare";
  sorvantide::document::ReadControl control;
  if (argc > 3 && std::string(argv[2]) == "--threads") control.threads = std::stoul(argv[3]);
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return fail("cannot open " + path);
  // One read at the file's size: no regrowth, no second buffer.
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return fail("cannot read " + path);
  const std::string name = path.substr(path.find_last_of('/') + 1);

  const double cpu_start = cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  auto elapsed_ms = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  if (bare) {
    pugi::xml_document xml;
    const auto result = xml.load_buffer_inplace(text.data(), text.size(),
                                                pugi::parse_cdata | pugi::parse_eol | pugi::parse_ws_pcdata,
                                                pugi::encoding_utf8);
    if (!result) return fail(result.description());
    std::cout << Json{{"bare", true}, {"parseMs", static_cast<long>(elapsed_ms())}, {"cpuMs", static_cast<long>(cpu_ms() - cpu_start)}, {"peakRssKiB", peak_rss_kib()}}.dump() << "\n";
    return 0;
  }
  try {
    const auto doc = sorvantide::document::parse_document_in_place(text, name, control);
    const double ms = elapsed_ms();
    std::size_t locked = 0;
    for (const auto& s : doc.segments) locked += s.locked ? 1 : 0;
    Json out;
    out["segments"] = doc.segments.size();
    out["sourceLang"] = doc.source_lang ? Json(*doc.source_lang) : Json(nullptr);
    out["targetLang"] = doc.target_lang ? Json(*doc.target_lang) : Json(nullptr);
    out["locked"] = locked;
    out["tagDefs"] = doc.tag_defs.size();
    out["comments"] = doc.comments.size();
    out["threads"] = control.threads;
    out["parseMs"] = static_cast<long>(ms);
    out["cpuMs"] = static_cast<long>(cpu_ms() - cpu_start);
    out["peakRssKiB"] = peak_rss_kib();
    std::cout << out.dump() << "\n";
    return 0;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
