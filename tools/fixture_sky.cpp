// fixture_sky DIR: writes the fixture's sky textures into DIR/sky (made when
// missing) as <id>.png, where a view whose resource directory is DIR finds
// them. The same files every time.
#include "devkit/fixture/fixture_sky.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fixture_sky DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/sky";
  if ((mkdir(argv[1], 0755) != 0 && errno != EEXIST) || (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)) {
    fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 1;
  }
  int written = 0;
  for (int32_t id : bmd::kFixtureSkyIds) {
    std::string png;
    const std::string path = dir + "/" + std::to_string(id) + ".png";
    FILE* f = bmd::MakeFixtureSkyPng(id, &png) ? fopen(path.c_str(), "wb") : nullptr;
    const bool ok = f != nullptr && fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f == nullptr || fclose(f) != 0 || !ok) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    ++written;
  }
  printf("%d sky textures in %s\n", written, dir.c_str());
  return 0;
}
