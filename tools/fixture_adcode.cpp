// fixture_adcode DIR [SEED]: writes the administrative-code fixture's data
// directory into DIR (made when missing): the domestic container
// "global.db", the tile maps, "share.kpz", the boundary shapes,
// "overseas.db" and one broken variant per format below DIR/broken/
// (tools/adcode_fixture/fixture_adcode_data.h). The same seed writes the
// same files.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "tools/adcode_fixture/fixture_adcode_data.h"

namespace {

constexpr uint64_t kDefaultSeed = 1;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: fixture_adcode DIR [SEED]\n");
    return 2;
  }
  const uint64_t seed = argc == 3 ? strtoull(argv[2], nullptr, 0) : kDefaultSeed;
  std::string summary;
  if (!adcode_fixture::writeFixtureDirectory(argv[1], seed, &summary)) {
    fprintf(stderr, "fixture_adcode: cannot write %s\n", argv[1]);
    return 1;
  }
  printf("%s\n", summary.c_str());
  return 0;
}
