// The building layer's building-hiding service of a view: the host's
// hiding polygons (world coordinates), and their application to the
// layer's tiles. A building whose footprint centre lies inside a polygon
// that is on is left out of the frame (its batch model's app-hidden flag);
// taking the polygon back or switching it off shows it again. Each tile is
// tested again only after a polygon changed.
//
// Threads: the view's logic thread (the business-data functors and the
// layer's cull).
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/param/building_hiding.h"

namespace maco {

struct BuildingLayerTile;

// Whether (x, y) lies inside the polygon (even-odd rule; points on an edge
// may fall either way).
bool PointInHidingPolygon(const std::vector<veld::MapHidePoint>& polygon, double x, double y);

class BuildingHidingPolygons : public veld::BuildingHidingService {
 public:
  // `framework` (may be null) takes the hidden ranges' updates.
  explicit BuildingHidingPolygons(vitrel::Framework* framework) : framework_(framework) {}
  ~BuildingHidingPolygons() override = default;

  // The view's building layers, whose current tiles a new polygon is
  // applied to at once (the rest follows in the layers' frames).
  using TileSource = std::vector<BuildingLayerTile*> (*)(void* owner);
  void AddTileSource(TileSource source, void* owner);
  void RemoveTileSource(void* owner);

  bool addHidingPolygon(std::vector<veld::MapBuildingId>* result, const std::vector<veld::MapHidePoint>& polygon,
                        const Done& done, int32_t tag, float value) override;
  bool hideBy(float value, int32_t polygonId) override;
  bool applyBody(const std::vector<veld::MapHidePoint>& polygon, float value, int32_t polygonId) override;
  int32_t countHidden() override;

  // Hides and shows the tile's buildings after a change; answers how many
  // of its buildings are hidden by a polygon.
  int32_t Apply(BuildingLayerTile* tile);

  size_t GetPolygonCount() const { return polygons_.size(); }
  uint64_t GetGeneration() const { return generation_; }

 private:
  struct Polygon {
    int32_t id = 0;
    int32_t tag = 0;
    // The caller's value, kept with the polygon.
    float value = 0.0f;
    bool on = true;
    std::vector<veld::MapHidePoint> points;
    // min x, min y, max x, max y.
    double bounds[4] = {0.0, 0.0, 0.0, 0.0};
  };
  static bool TakePoints(const std::vector<veld::MapHidePoint>& points, Polygon* polygon);
  Polygon* Find(int32_t id);
  // Whether a polygon that is on holds (x, y).
  bool Hides(double x, double y) const;

  vitrel::Framework* framework_;
  std::vector<Polygon> polygons_;
  int32_t next_id_ = 1;
  uint64_t generation_ = 0;
  struct Source {
    TileSource tiles;
    void* owner;
  };
  std::vector<Source> sources_;
};

}  // namespace maco
