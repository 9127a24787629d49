/*
 * Assembles an .xls file from the inside out: integers form records, records form one workbook
 * stream, and the stream is placed in 512-byte sectors behind a header, an allocation table and a
 * directory. `write_xls` drives this and fixes the sector order, which the numbers in the table
 * and directory rely on. Sheet offsets are not known when the global records are written, so they
 * are patched in as each sheet is appended. Fields copied with `memcpy` take the host's byte
 * order, which matches the format on little-endian machines.
 */
#include "glossary/xls_fixture.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>

namespace sorvantide::glossary::testing {
namespace {

using Bytes = std::string;

// Writes the low byte first whatever the host's order: 0x0809 becomes 09 08.
void put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}
void put32(Bytes& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}
// Each record is a type, a 16-bit body length and the body. No continuation records are written,
// so a body has to fit that length field, the whole string table included.
void record(Bytes& out, std::uint16_t type, const Bytes& body) {
  put16(out, type);
  put16(out, static_cast<std::uint16_t>(body.size()));
  out += body;
}

// UTF-8 → UTF-16LE (the fixtures use the Basic Multilingual Plane only).
Bytes utf16(const std::string& text, std::size_t& units) {
  Bytes out;
  units = 0;
  for (std::size_t i = 0; i < text.size();) {
    // The lead byte gives the length of the sequence, and the following bytes are read without a
    // check, so the input must be well-formed UTF-8. For E6 B3 B5 the parts are 0x6000, 0x0CC0 and
    // 0x35, which make 0x6CF5. `units` then grows by one per character, not per byte.
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t code = c;
    std::size_t length = 1;
    if (c >= 0xE0) {
      code = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      length = 3;
    } else if (c >= 0xC0) {
      code = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
      length = 2;
    }
    put16(out, static_cast<std::uint16_t>(code));
    ++units;
    i += length;
  }
  return out;
}

// The callers pass 0x0005 for the workbook globals and 0x0010 for a sheet; the rest of the 16-byte
// body is the same for both.
Bytes bof(std::uint16_t kind) {
  Bytes body;
  put16(body, 0x0600);
  put16(body, kind);
  put16(body, 0x0DBB);
  put16(body, 0x07CC);
  put32(body, 0);
  put32(body, 0x06);
  return body;
}

// Unknown records that readers skip, to take the stream past the compound file's
// mini-stream cut-off (4,096 bytes) so it lives in regular sectors.
void filler(Bytes& out, std::size_t bytes) {
  // 4,200 bytes become records of 2,000, 2,000 and 200. Their 4-byte headers come on top, so the
  // stream grows by slightly more than asked.
  while (bytes > 0) {
    const std::size_t chunk = std::min<std::size_t>(bytes, 2000);
    record(out, 0x0FFF, Bytes(chunk, '\0'));
    bytes -= chunk;
  }
}

Bytes workbook_stream(const std::vector<XlsSheet>& sheets) {
  std::vector<std::string> strings;
  std::map<std::string, std::uint32_t> index;
  for (const auto& sheet : sheets) {
    for (const auto& cell : sheet.cells) {
      // The first sight of a text gives it the next index and repeats share it: "a", "b", "a" are
      // stored as two strings with indexes 0, 1, 0. Number cells are passed over because `get_if`
      // returns null for them.
      if (const auto* text = std::get_if<std::string>(&cell.value); text && !index.count(*text)) {
        index[*text] = static_cast<std::uint32_t>(strings.size());
        strings.push_back(*text);
      }
    }
  }

  Bytes globals;
  record(globals, 0x0809, bof(0x0005));
  Bytes codepage;
  put16(codepage, 1200);
  record(globals, 0x0042, codepage);
  std::vector<std::size_t> position_fields;
  for (const auto& sheet : sheets) {
    Bytes body;
    put32(body, 0);  // patched below
    body.push_back(0);
    body.push_back(0);
    std::size_t units = 0;
    const Bytes name = utf16(sheet.name, units);
    body.push_back(static_cast<char>(units));
    body.push_back(1);
    body += name;
    // Taken before the record is appended, when the size of `globals` is still the record's start.
    // The 4 skips type and length and lands on the position field that opens the body. The value
    // stays valid later because `stream` begins with a copy of `globals`.
    position_fields.push_back(globals.size() + 4);
    record(globals, 0x0085, body);
  }
  Bytes sst;
  put32(sst, static_cast<std::uint32_t>(strings.size()));
  put32(sst, static_cast<std::uint32_t>(strings.size()));
  for (const auto& text : strings) {
    std::size_t units = 0;
    const Bytes encoded = utf16(text, units);
    put16(sst, static_cast<std::uint16_t>(units));
    sst.push_back(1);
    sst += encoded;
  }
  record(globals, 0x00FC, sst);
  filler(globals, 4200);
  record(globals, 0x000A, {});

  Bytes stream = globals;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    // The size before anything is appended is where this sheet's opening record will start, so
    // this must come ahead of the next `record` call.
    const auto offset = static_cast<std::uint32_t>(stream.size());
    std::memcpy(stream.data() + position_fields[s], &offset, 4);
    const auto& sheet = sheets[s];
    record(stream, 0x0809, bof(0x0010));
    unsigned rows = 0;
    unsigned columns = 0;
    for (const auto& cell : sheet.cells) {
      // The dimensions hold one past the last used index: a cell in row 4 gives 5. A sheet without
      // cells gives 0 for both.
      rows = std::max(rows, cell.row + 1);
      columns = std::max(columns, cell.column + 1);
    }
    Bytes dimensions;
    put32(dimensions, 0);
    put32(dimensions, rows);
    put16(dimensions, 0);
    put16(dimensions, static_cast<std::uint16_t>(columns));
    put16(dimensions, 0);
    record(stream, 0x0200, dimensions);
    for (const auto& cell : sheet.cells) {
      Bytes body;
      put16(body, static_cast<std::uint16_t>(cell.row));
      put16(body, static_cast<std::uint16_t>(cell.column));
      put16(body, 0);
      if (const auto* text = std::get_if<std::string>(&cell.value)) {
        // The lookup cannot fail, since the first pass over the same sheets indexed each text.
        put32(body, index.at(*text));
        record(stream, 0x00FD, body);
      } else {
        const double number = std::get<double>(cell.value);
        char raw[8];
        std::memcpy(raw, &number, 8);
        body.append(raw, 8);
        record(stream, 0x0203, body);
      }
    }
    record(stream, 0x000A, {});
  }
  return stream;
}

// `kFree` and `kNoStream` share a value but not a role: the first marks unused entries in the
// sector tables, the second an absent link between directory entries.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

Bytes directory_entry(const std::string& name, std::uint8_t type, std::uint32_t child, std::uint32_t start, std::uint32_t size) {
  Bytes entry(128, '\0');
  std::size_t units = 0;
  Bytes encoded = name.empty() ? Bytes() : utf16(name, units);
  std::memcpy(entry.data(), encoded.data(), encoded.size());
  // The length counts the two-byte terminator, which the zero fill already supplies: "Workbook" is
  // 16 bytes plus 2, so 18. The name field is 64 bytes, leaving room for 31 characters. Unused
  // entries have an empty name and length 0.
  const std::uint16_t name_bytes = name.empty() ? 0 : static_cast<std::uint16_t>(encoded.size() + 2);
  std::memcpy(entry.data() + 64, &name_bytes, 2);
  entry[66] = static_cast<char>(type);
  entry[67] = 1;  // black
  const std::uint32_t none = kNoStream;
  std::memcpy(entry.data() + 68, &none, 4);
  std::memcpy(entry.data() + 72, &none, 4);
  std::memcpy(entry.data() + 76, &child, 4);
  std::memcpy(entry.data() + 116, &start, 4);
  std::memcpy(entry.data() + 120, &size, 4);
  return entry;
}

}  // namespace

void write_xls(const std::filesystem::path& path, const std::vector<XlsSheet>& sheets) {
  Bytes stream = workbook_stream(sheets);
  // Rounds up to whole sectors: 5,000 bytes need 10 sectors, or 5,120 bytes.
  const std::size_t stream_sectors = (stream.size() + 511) / 512;
  stream.resize(stream_sectors * 512, '\0');
  // The directory needs the length without padding, and `stream` has already been padded. Building
  // it again from the same sheets gives the same length.
  const std::uint32_t stream_size = static_cast<std::uint32_t>(workbook_stream(sheets).size());

  Bytes header(512, '\0');
  const unsigned char magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(header.data(), magic, 8);
  const auto set16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(header.data() + at, &v, 2); };
  const auto set32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(header.data() + at, &v, 4); };
  set16(24, 0x003E);
  set16(26, 0x0003);
  set16(28, 0xFFFE);
  // Sector sizes are stored as powers of two: 2^9 is 512, and 2^6 is 64 for mini sectors.
  set16(30, 9);
  set16(32, 6);
  set32(44, 1);           // FAT sectors
  set32(48, 1);           // first directory sector
  set32(56, 4096);        // mini stream cut-off
  set32(60, kEndOfChain); // no mini FAT
  set32(68, kEndOfChain); // no DIFAT sectors
  set32(76, 0);           // the FAT is sector 0
  for (std::size_t i = 1; i < 109; ++i) set32(76 + 4 * i, kFree);

  // One sector holds 128 four-byte entries, all free at first. Two go to the table itself and the
  // directory, so the stream has to fit in 126 sectors, or 64,512 bytes.
  Bytes fat(512, '\xFF');
  const auto fat_set = [&](std::size_t at, std::uint32_t v) { std::memcpy(fat.data() + 4 * at, &v, 4); };
  fat_set(0, kFatSector);
  fat_set(1, kEndOfChain);
  for (std::size_t i = 0; i < stream_sectors; ++i) {
    // Each stream sector points to the next one and the last ends the chain. With 10 sectors,
    // entries 2 to 10 hold 3 to 11, and entry 11 holds the end mark.
    fat_set(2 + i, i + 1 == stream_sectors ? kEndOfChain : static_cast<std::uint32_t>(3 + i));
  }

  Bytes directory = directory_entry("Root Entry", 5, 1, kEndOfChain, 0);
  directory += directory_entry("Workbook", 2, kNoStream, 2, stream_size);
  // Two empty entries bring the directory to four times 128 bytes, exactly one sector.
  directory += directory_entry("", 0, kNoStream, 0, 0);
  directory += directory_entry("", 0, kNoStream, 0, 0);

  std::ofstream out(path, std::ios::binary);
  // Sector numbers start after the header, so this order makes the table sector 0, the directory
  // sector 1 and the stream sector 2 onwards.
  out << header << fat << directory << stream;
}

}  // namespace sorvantide::glossary::testing
