// Writers of the administrative-code data formats, for tests, fuzz seeds and
// the fixture_adcode tool: the container file ("JWB0" header, tile, region
// and region index sections, CRC filled in) and plain file helpers. The
// sections themselves come from the format writers beside this one.
#pragma once

#include <stdint.h>

#include <string>

namespace adcode_fixture {

// The three sections and the header values of one container file.
struct ContainerSections {
  std::string tile;
  std::string region;
  std::string regionIndex;
  uint32_t dataVersion = 1;
  uint8_t versionMajor = 2;
  uint8_t versionMinor = 2;
  // Bytes between the header and the tile section (none by default).
  uint32_t gap = 0;
};

// Little-endian appenders.
void putU8(std::string* out, uint8_t v);
void putU16(std::string* out, uint16_t v);
void putU32(std::string* out, uint32_t v);
// Overwrites 4 bytes at `at`.
void setU32(std::string* bytes, size_t at, uint32_t v);

// A valid container of the sections: header, then tile, region and region
// index sections in that order, size and CRC filled in.
std::string encodeContainer(const ContainerSections& sections);
// Recomputes the header's CRC after the bytes were changed.
void refreshContainerCrc(std::string* container);

// Writes `bytes` to `path` (replacing it); false when that fails.
bool writeFile(const std::string& path, const std::string& bytes);
// Makes `dir` (one level); true when it exists afterwards.
bool makeDir(const std::string& dir);

}  // namespace adcode_fixture
