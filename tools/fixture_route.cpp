// fixture_route DIR [SEED]: writes the fixture city's navigation route into
// DIR (made when missing) in its three forms, DIR/route.bin (the binary
// buffer), DIR/route.json (the JSON document) and DIR/route.record (the
// structured record as bytes, fixture_route.h), and its textures as
// DIR/textures/<name>.png. The same seed writes the same files.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_route.h"

namespace {

constexpr uint64_t kDefaultSeed = 1;

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

bool MakeDir(const std::string& dir) { return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: fixture_route DIR [SEED]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const uint64_t seed = argc == 3 ? strtoull(argv[2], nullptr, 0) : kDefaultSeed;
  if (!MakeDir(dir) || !MakeDir(dir + "/textures")) {
    fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 1;
  }
  const bmd::FixtureCity city(seed);
  const bmd::FixtureRoute route = bmd::MakeFixtureRoute(city);
  std::string record;
  if (!bmd::EncodeRouteRecord(route.record, &record)) {
    fprintf(stderr, "the route record could not be encoded\n");
    return 1;
  }
  if (!WriteFile(dir + "/route.bin", route.binary) || !WriteFile(dir + "/route.json", route.json) ||
      !WriteFile(dir + "/route.record", record)) {
    fprintf(stderr, "cannot write the route into %s\n", dir.c_str());
    return 1;
  }
  const std::vector<bmd::FixtureRouteTexture> textures = bmd::MakeFixtureRouteTextures();
  for (const bmd::FixtureRouteTexture& t : textures) {
    if (t.png.empty() || !WriteFile(dir + "/textures/" + t.name, t.png)) {
      fprintf(stderr, "cannot write %s\n", t.name.c_str());
      return 1;
    }
  }
  printf("fixture route: %zu points, %zu stretches, %zu roads, %zu textures\n", route.xs.size(),
         route.record.trafficStateVector.size(), route.record.roadNameVector.size(), textures.size());
  return 0;
}
