// Reading the encoded style fixtures of the tests (tests/data, encoded at
// build time into STYLE_FIXTURE_DIR).
#pragma once

#include <stdint.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadStyleFixture(const std::string& name) {
  std::ifstream in(std::string(STYLE_FIXTURE_DIR) + "/" + name + ".bin", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
