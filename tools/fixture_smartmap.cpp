// fixture_smartmap DIR [SEED]: writes the fixture city's smart-map scene into
// DIR (made when missing): DIR/fixture_city.scene (the scene record file),
// DIR/fixture_city_package.zip (its resource package), and a tiled layer
// over the city: DIR/fixture_city_layer.json (its configuration, tiles
// served from kLayerUrl) and DIR/fixture_city_tiles.stream (the tile stream
// of the city at levels 15 and 16). The same seed writes the same files.
#include "devkit/fixture/fixture_smartmap.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

namespace {

constexpr uint64_t kDefaultSeed = 1;
constexpr char kLayerUrl[] = "http://127.0.0.1:8080/ws/mps/opentile";

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: fixture_smartmap DIR [SEED]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const uint64_t seed = argc == 3 ? strtoull(argv[2], nullptr, 10) : kDefaultSeed;
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "fixture_smartmap: cannot make %s\n", dir.c_str());
    return 1;
  }
  std::string scene;
  std::string package;
  std::string layer;
  std::string stream;
  if (!bmd::MakeFixtureSmartMapScene(seed, &scene) || !bmd::MakeFixtureSmartMapPackage(seed, &package) ||
      !bmd::MakeFixtureSmartLayerConfig(kLayerUrl, &layer) || !bmd::MakeFixtureSmartTileStream(seed, &stream)) {
    fprintf(stderr, "fixture_smartmap: the fixture could not be made\n");
    return 1;
  }
  if (!WriteFile(dir + "/fixture_city.scene", scene) || !WriteFile(dir + "/fixture_city_package.zip", package) ||
      !WriteFile(dir + "/fixture_city_layer.json", layer) || !WriteFile(dir + "/fixture_city_tiles.stream", stream)) {
    fprintf(stderr, "fixture_smartmap: cannot write into %s\n", dir.c_str());
    return 1;
  }
  printf("fixture_smartmap: %zu scene bytes, %zu package bytes, %zu layer bytes, %zu tile stream bytes\n", scene.size(),
         package.size(), layer.size(), stream.size());
  return 0;
}
