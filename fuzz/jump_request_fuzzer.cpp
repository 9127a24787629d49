// The jump server's request reader on any bytes. The first byte picks the size of the
// pieces the rest arrives in: read in pieces, the bytes give the same request or the same
// refusal as read in receives of the usual size, and a request read keeps to the limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trados/jump_wire.hpp"

namespace {

std::string read_in_pieces(std::string_view bytes, std::size_t piece) {
  using sorvantide::trados::JumpRequestReader;
  JumpRequestReader reader;
  for (std::size_t at = 0; at < bytes.size(); at += piece) reader.feed(bytes.substr(at, piece));
  reader.peer_closed();
  if (reader.phase() == JumpRequestReader::Phase::failed) return "refused: " + reader.error();
  if (reader.phase() != JumpRequestReader::Phase::done) {
    std::fprintf(stderr, "neither read nor refused after the peer closed\n");
    std::abort();
  }
  const auto& request = reader.request();
  if (request.body.size() > sorvantide::trados::kMaxBodyBytes) {
    std::fprintf(stderr, "a body beyond the limit was read\n");
    std::abort();
  }
  std::string text = request.method + '\n' + request.target + '\n' + request.body;
  for (const auto& [name, value] : request.headers) text += '\n' + name + ':' + value;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string whole = read_in_pieces(bytes, sorvantide::trados::kReceiveChunkBytes);
  if (read_in_pieces(bytes, piece) != whole) {
    std::fprintf(stderr, "pieces of %zu bytes read otherwise than whole receives\n", piece);
    std::abort();
  }
  return 0;
}
