#include "tools/adcode_fixture/adcode_fixture_writer.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "map_data/adcode/adcode_constants.h"
#include "qtk/checksum.h"

namespace adcode_fixture {

void putU8(std::string* out, uint8_t v) { out->push_back(static_cast<char>(v)); }

void putU16(std::string* out, uint16_t v) {
  putU8(out, static_cast<uint8_t>(v));
  putU8(out, static_cast<uint8_t>(v >> 8));
}

void putU32(std::string* out, uint32_t v) {
  putU16(out, static_cast<uint16_t>(v));
  putU16(out, static_cast<uint16_t>(v >> 16));
}

void setU32(std::string* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(v >> (8 * i));
}

namespace {

uint32_t getU32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

}  // namespace

void refreshContainerCrc(std::string* container) {
  using namespace adcode;
  if (container->size() < static_cast<size_t>(kHeaderBytes)) return;
  uint32_t crc = 0;
  const uint32_t sections[3][2] = {
      {getU32(*container, kHeaderTileOffsetAt), getU32(*container, kHeaderTileLenAt)},
      {getU32(*container, kHeaderRegionOffsetAt), getU32(*container, kHeaderRegionLenAt)},
      {getU32(*container, kHeaderRegionIndexOffsetAt), getU32(*container, kHeaderRegionIndexLenAt)}};
  for (const auto& section : sections) {
    if (static_cast<uint64_t>(section[0]) + section[1] <= container->size()) {
      crc = qtk::Crc32Update(crc, container->data() + section[0], section[1]);
    }
  }
  crc = qtk::Crc32Update(crc, container->data() + kHeaderCrcCoveredFrom, kHeaderBytes - kHeaderCrcCoveredFrom);
  setU32(container, kHeaderCrcAt, crc);
}

std::string encodeContainer(const ContainerSections& sections) {
  using namespace adcode;
  std::string out(kHeaderBytes, '\0');
  for (int i = 0; i < 4; ++i) out[kHeaderMagicAt + i] = static_cast<char>(kHeaderMagic[i]);
  out[kHeaderVersionMajorAt] = static_cast<char>(sections.versionMajor);
  out[kHeaderVersionMinorAt] = static_cast<char>(sections.versionMinor);
  // Reserved bytes the CRC covers: a recognisable pattern.
  for (int i = kHeaderCrcCoveredFrom; i < kHeaderSizeAt; ++i) out[i] = static_cast<char>(i);
  out.append(sections.gap, '\0');
  const uint32_t tileOffset = static_cast<uint32_t>(out.size());
  out += sections.tile;
  const uint32_t regionOffset = static_cast<uint32_t>(out.size());
  out += sections.region;
  const uint32_t indexOffset = static_cast<uint32_t>(out.size());
  out += sections.regionIndex;
  setU32(&out, kHeaderSizeAt, static_cast<uint32_t>(out.size()));
  setU32(&out, kHeaderDataVersionAt, sections.dataVersion);
  setU32(&out, kHeaderTileOffsetAt, tileOffset);
  setU32(&out, kHeaderTileLenAt, static_cast<uint32_t>(sections.tile.size()));
  setU32(&out, kHeaderRegionOffsetAt, regionOffset);
  setU32(&out, kHeaderRegionLenAt, static_cast<uint32_t>(sections.region.size()));
  setU32(&out, kHeaderRegionIndexOffsetAt, indexOffset);
  setU32(&out, kHeaderRegionIndexLenAt, static_cast<uint32_t>(sections.regionIndex.size()));
  refreshContainerCrc(&out);
  return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

bool makeDir(const std::string& dir) { return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST; }

}  // namespace adcode_fixture
