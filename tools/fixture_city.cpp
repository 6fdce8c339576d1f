// fixture_city DIR [SEED [raw]]: writes the fixture city's tiles of levels 10-18
// into DIR (made when missing), one response envelope per tile named by its grid key in hex
// (16 digits), and DIR/index.txt listing "key level column row bytes" per
// tile. With "raw", each tile's bmd buffers are written beside it as
// KEY.bmd and KEY.names (seeds for the reader's fuzz target). The road tiles
// of the same keys (data type 2: road lines and traffic mapping only) go to
// DIR/road in the same form, with their own index.txt; the traffic tiles
// (data type 5: the traffic message of the key's main roads) go to
// DIR/traffic as response envelopes, with "raw" also as KEY.traffic (the
// message alone); the subway tiles (data type 38: the subway line, its
// station areas and station names) go to DIR/subway like the road tiles;
// the indoor mall's detailed indoor tile (data type 35, the tile message
// alone) goes to DIR/indoor/B0017.indoor, the car park's tile (data type 25)
// to DIR/indoor/P0042.indoor, and the index tiles that place them (data
// types 34 and 24) to DIR/indoor/B0017.index and DIR/indoor/P0042.index.
// The same seed writes the same files.
#include "devkit/fixture/fixture_city.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "devkit/fixture/fixture_indoor.h"
#include "map_data/bmd/tile_envelope.h"

namespace {

constexpr uint64_t kDefaultSeed = 1;

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4 || (argc == 4 && std::string(argv[3]) != "raw")) {
    fprintf(stderr, "usage: fixture_city DIR [SEED [raw]]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool raw = argc == 4;
  const uint64_t seed = argc >= 3 ? strtoull(argv[2], nullptr, 0) : kDefaultSeed;
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 1;
  }
  bmd::FixtureCity city(seed);
  std::string index;
  size_t total = 0;
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    std::string bytes;
    bmd::TileBlob blob;
    if (!city.MakeEnvelope(id, &bytes) || (raw && !city.MakeBlob(id, &blob))) {
      fprintf(stderr, "tile %016llx could not be encoded\n", static_cast<unsigned long long>(id.key));
      return 1;
    }
    char name[32];
    snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(id.key));
    if (!WriteFile(dir + "/" + name, bytes)) {
      fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name);
      return 1;
    }
    if (raw &&
        (!WriteFile(dir + "/" + name + ".bmd", blob.main) || !WriteFile(dir + "/" + name + ".names", blob.names))) {
      fprintf(stderr, "cannot write the buffers of %s\n", name);
      return 1;
    }
    char line[96];
    snprintf(line, sizeof(line), "%s %d %u %u %zu\n", name, id.level, id.column, id.row, bytes.size());
    index += line;
    total += bytes.size();
  }
  if (!WriteFile(dir + "/index.txt", index)) {
    fprintf(stderr, "cannot write %s/index.txt\n", dir.c_str());
    return 1;
  }
  const std::string road_dir = dir + "/road";
  if (mkdir(road_dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "cannot make %s\n", road_dir.c_str());
    return 1;
  }
  std::string road_index;
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    std::string bytes;
    bmd::TileBlob blob;
    if (!city.MakeRoadEnvelope(id, &bytes) || (raw && !city.MakeRoadBlob(id, &blob))) {
      fprintf(stderr, "road tile %016llx could not be encoded\n", static_cast<unsigned long long>(id.key));
      return 1;
    }
    char name[32];
    snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(id.key));
    if (!WriteFile(road_dir + "/" + name, bytes) ||
        (raw && (!WriteFile(road_dir + "/" + name + ".bmd", blob.main) ||
                 !WriteFile(road_dir + "/" + name + ".names", blob.names)))) {
      fprintf(stderr, "cannot write the road tile %s\n", name);
      return 1;
    }
    char line[96];
    snprintf(line, sizeof(line), "%s %d %u %u %zu\n", name, id.level, id.column, id.row, bytes.size());
    road_index += line;
  }
  if (!WriteFile(road_dir + "/index.txt", road_index)) {
    fprintf(stderr, "cannot write %s/index.txt\n", road_dir.c_str());
    return 1;
  }
  const std::string traffic_dir = dir + "/traffic";
  if (mkdir(traffic_dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "cannot make %s\n", traffic_dir.c_str());
    return 1;
  }
  std::string traffic_index;
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    std::string bytes;
    std::string message;
    if (!city.MakeTrafficEnvelope(id, &bytes) || (raw && !city.MakeTrafficTile(id, &message))) {
      fprintf(stderr, "traffic tile %016llx could not be encoded\n", static_cast<unsigned long long>(id.key));
      return 1;
    }
    char name[32];
    snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(id.key));
    if (!WriteFile(traffic_dir + "/" + name, bytes) ||
        (raw && !WriteFile(traffic_dir + "/" + name + ".traffic", message))) {
      fprintf(stderr, "cannot write the traffic tile %s\n", name);
      return 1;
    }
    char line[96];
    snprintf(line, sizeof(line), "%s %d %u %u %zu\n", name, id.level, id.column, id.row, bytes.size());
    traffic_index += line;
  }
  if (!WriteFile(traffic_dir + "/index.txt", traffic_index)) {
    fprintf(stderr, "cannot write %s/index.txt\n", traffic_dir.c_str());
    return 1;
  }
  const std::string subway_dir = dir + "/subway";
  if (mkdir(subway_dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "cannot make %s\n", subway_dir.c_str());
    return 1;
  }
  std::string subway_index;
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    std::string bytes;
    bmd::TileBlob blob;
    if (!city.MakeSubwayEnvelope(id, &bytes) || (raw && !city.MakeSubwayBlob(id, &blob))) {
      fprintf(stderr, "subway tile %016llx could not be encoded\n", static_cast<unsigned long long>(id.key));
      return 1;
    }
    char name[32];
    snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(id.key));
    if (!WriteFile(subway_dir + "/" + name, bytes) ||
        (raw && (!WriteFile(subway_dir + "/" + name + ".bmd", blob.main) ||
                 (!blob.names.empty() && !WriteFile(subway_dir + "/" + name + ".names", blob.names))))) {
      fprintf(stderr, "cannot write the subway tile %s\n", name);
      return 1;
    }
    char line[96];
    snprintf(line, sizeof(line), "%s %d %u %u %zu\n", name, id.level, id.column, id.row, bytes.size());
    subway_index += line;
  }
  if (!WriteFile(subway_dir + "/index.txt", subway_index)) {
    fprintf(stderr, "cannot write %s/index.txt\n", subway_dir.c_str());
    return 1;
  }
  const std::string indoor_dir = dir + "/indoor";
  const std::string mall = indoor_dir + "/" + bmd::kFixtureMallId;
  const std::string car_park = indoor_dir + "/" + bmd::kFixtureCarParkId;
  if ((mkdir(indoor_dir.c_str(), 0755) != 0 && errno != EEXIST) ||
      !WriteFile(mall + ".indoor", bmd::MakeFixtureMallTile()) ||
      !WriteFile(mall + ".index", bmd::MakeFixtureMallIndexTile()) ||
      !WriteFile(car_park + ".indoor", bmd::MakeFixtureCarParkTile()) ||
      !WriteFile(car_park + ".index", bmd::MakeFixtureCarParkIndexTile())) {
    fprintf(stderr, "cannot write the indoor mall into %s\n", indoor_dir.c_str());
    return 1;
  }
  printf("fixture city seed %llu: %zu tiles, %zu bytes\n", static_cast<unsigned long long>(seed), city.Tiles().size(),
         total);
  return 0;
}
