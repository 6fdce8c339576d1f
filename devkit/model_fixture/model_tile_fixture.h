// 3D model tile fixtures: encoded tile messages of box buildings (inline
// meshes of one category) or of instances of a model named by URL, and
// the "o3dm" bundle that carries several of them.
#pragma once

#include <string>
#include <vector>

namespace model_fixture {

// A box building at (longitude, latitude): its footprint side and height
// in mesh units (the mesh item stands meshes up at eight world units per
// mesh unit).
struct FixtureBuilding {
  double longitude = 0.0;
  double latitude = 0.0;
  float side = 1.0f;
  float height = 1.0f;
};

// One message with one model: each building one instance with its own
// box, mesh type "building::<category>", no placement lists.
std::string MakeBuildingTileMessage(const std::vector<FixtureBuilding>& buildings, const std::string& category);

// One message with one model: instances of the model at `url` at the
// (longitude, latitude) pairs, each turned (x, y, z degrees), scaled and
// raised (metres) alike.
struct FixtureModelPlacement {
  std::vector<std::pair<double, double>> positions;
  float rotation[3] = {90.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  float altitude = 0.0f;
};
std::string MakeModelUrlTileMessage(const std::string& url, const FixtureModelPlacement& placement);

// "o3dm", a four-character version, the part count, the lengths, the parts.
std::string MakeModelTileBundle(const std::vector<std::string>& parts);

}  // namespace model_fixture
