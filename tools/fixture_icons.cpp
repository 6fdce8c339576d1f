// fixture_icons DIR: writes the fixture's POI icons into DIR/icons (made
// when missing) as poi_<code>.png, the files a host whose asset folder is
// DIR serves for the icons' URIs (asset://icons/poi_<code>.png). The same
// files every time.
#include "devkit/fixture/fixture_icons.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fixture_icons DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/icons";
  if ((mkdir(argv[1], 0755) != 0 && errno != EEXIST) || (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)) {
    fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 1;
  }
  int written = 0;
  for (uint16_t code = 1; code <= bmd::kFixtureIconCount; ++code) {
    const std::string uri = bmd::FixtureIconUri(code);
    const std::string path = std::string(argv[1]) + "/" + uri.substr(uri.find("://") + 3);
    std::string png;
    FILE* f = bmd::MakeFixtureIconPng(code, &png) ? fopen(path.c_str(), "wb") : nullptr;
    const bool ok = f != nullptr && fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f == nullptr || fclose(f) != 0 || !ok) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    ++written;
  }
  printf("%d icons in %s\n", written, dir.c_str());
  return 0;
}
