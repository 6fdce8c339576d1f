// The scene fixtures of the smart-map tests: text-form files of tests/data
// encoded at build time (SMARTMAP_FIXTURE_DIR).
#pragma once

#include <stdint.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace smartmap {

// The bytes of fixture `name`; empty when it was not built.
inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(SMARTMAP_FIXTURE_DIR) + "/" + name + ".bin", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace smartmap
