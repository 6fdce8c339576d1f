/*
 * Keeps polygons in world coordinates and turns them into app-hidden flags on the batch models of
 * building tiles. A change to the list raises one generation number; Apply compares it with the
 * number stamped on a tile and tests the tile's buildings again when the two differ. Adding a
 * polygon or asking for the count runs Apply over the registered sources' tiles at once. Switching
 * or reshaping a polygon just raises the generation, so its effect shows at the next Apply.
 */
#include "map_base/buildings/building_hiding_polygons.h"

#include <math.h>

#include <algorithm>

#include "map_base/buildings/building_layer_tile.h"

namespace maco {

// Counts the edges to the right of the point; an odd count means inside. The division cannot be by
// zero, because the first test passes only edges whose ends lie on different sides of y. For the
// square (0,0) (4,0) (4,4) (0,4) and the point (1,2), the edge at x = 0 fails 1 < 0 and the edge
// at x = 4 passes, so one flip leaves it inside. With no points, j wraps but the loop never runs.
bool PointInHidingPolygon(const std::vector<veld::MapHidePoint>& polygon, double x, double y) {
  bool inside = false;
  const size_t n = polygon.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const veld::MapHidePoint& a = polygon[i];
    const veld::MapHidePoint& b = polygon[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

bool BuildingHidingPolygons::TakePoints(const std::vector<veld::MapHidePoint>& points, Polygon* polygon) {
  if (points.size() < 3 || points.size() > veld::kBuildingHidingMaxPoints) return false;
  double bounds[4] = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (const veld::MapHidePoint& p : points) {
    // A NaN would slip through the min and max below, since comparisons with it are false, and
    // leave bounds that do not cover the outline.
    if (!isfinite(p.x) || !isfinite(p.y)) return false;
    bounds[0] = std::min(bounds[0], p.x);
    bounds[1] = std::min(bounds[1], p.y);
    bounds[2] = std::max(bounds[2], p.x);
    bounds[3] = std::max(bounds[3], p.y);
  }
  // A polygon without area (its points on one line or one place, as the
  // host's null points make it) holds no building.
  if (!(bounds[2] > bounds[0] && bounds[3] > bounds[1])) return false;
  polygon->points = points;
  for (int i = 0; i < 4; ++i) polygon->bounds[i] = bounds[i];
  return true;
}

void BuildingHidingPolygons::AddTileSource(TileSource source, void* owner) {
  if (source != nullptr) sources_.push_back(Source{source, owner});
}

void BuildingHidingPolygons::RemoveTileSource(void* owner) {
  // Drops all entries of the owner, so one call undoes repeated adds. The owner is kept as a raw
  // pointer and handed back to the callback, so it has to be removed before it dies.
  sources_.erase(
      std::remove_if(sources_.begin(), sources_.end(), [owner](const Source& source) { return source.owner == owner; }),
      sources_.end());
}

BuildingHidingPolygons::Polygon* BuildingHidingPolygons::Find(int32_t id) {
  for (Polygon& polygon : polygons_) {
    if (polygon.id == id) return &polygon;
  }
  return nullptr;
}

bool BuildingHidingPolygons::addHidingPolygon(std::vector<veld::MapBuildingId>* result,
                                              const std::vector<veld::MapHidePoint>& points, const Done& done,
                                              int32_t tag, float value) {
  Polygon polygon;
  if (result == nullptr || !TakePoints(points, &polygon)) return false;
  polygon.id = next_id_++;
  polygon.tag = tag;
  polygon.value = value;
  polygons_.push_back(std::move(polygon));
  // Has to come before the loop over the tiles: with the old number, Apply would take them for up
  // to date and return their earlier counts.
  ++generation_;
  result->push_back(veld::MapBuildingId{polygons_.back().id, tag});
  // The buildings of the tiles loaded now; tiles that come later are
  // hidden as they arrive.
  int32_t hidden = 0;
  // The sum covers buildings hidden by any polygon that is on, not just by the new one.
  for (const Source& source : sources_) {
    for (BuildingLayerTile* tile : source.tiles(source.owner)) hidden += Apply(tile);
  }
  if (done) done(polygons_.back().id, hidden);
  return true;
}

bool BuildingHidingPolygons::hideBy(float value, int32_t polygonId) {
  auto found = std::find_if(polygons_.begin(), polygons_.end(),
                            [polygonId](const Polygon& polygon) { return polygon.id == polygonId; });
  if (found == polygons_.end()) return false;
  // Zero deletes the polygon, and its id then finds nothing. Another value switches it on but is
  // not stored; the polygon keeps the value it was added with.
  if (value == 0.0f) {
    polygons_.erase(found);
  } else {
    found->on = true;
  }
  ++generation_;
  return true;
}

bool BuildingHidingPolygons::applyBody(const std::vector<veld::MapHidePoint>& points, float value, int32_t polygonId) {
  Polygon* polygon = Find(polygonId);
  // The new outline is checked in a temporary, so a refused one leaves the old shape and the
  // generation as they were. Id, tag and the on flag survive a reshape.
  Polygon replaced;
  if (polygon == nullptr || !TakePoints(points, &replaced)) return false;
  polygon->points = std::move(replaced.points);
  for (int i = 0; i < 4; ++i) polygon->bounds[i] = replaced.bounds[i];
  polygon->value = value;
  ++generation_;
  return true;
}

int32_t BuildingHidingPolygons::countHidden() {
  int32_t hidden = 0;
  for (const Source& source : sources_) {
    for (BuildingLayerTile* tile : source.tiles(source.owner)) hidden += Apply(tile);
  }
  return hidden;
}

bool BuildingHidingPolygons::Hides(double x, double y) const {
  for (const Polygon& polygon : polygons_) {
    // The bounds reject far polygons cheaply before the edge walk.
    if (!polygon.on || x < polygon.bounds[0] || y < polygon.bounds[1] || x > polygon.bounds[2] ||
        y > polygon.bounds[3]) {
      continue;
    }
    if (PointInHidingPolygon(polygon.points, x, y)) return true;
  }
  return false;
}

int32_t BuildingHidingPolygons::Apply(BuildingLayerTile* tile) {
  // An unchanged generation answers with the count kept from the last pass, which makes repeated
  // calls cheap.
  if (tile == nullptr || tile->hiding_generation == generation_) return tile != nullptr ? tile->hidden_by_app : 0;
  tile->hiding_generation = generation_;
  int32_t hidden = 0;
  for (const vitrel::SmartPtr<BuildingTileRecord>& record : tile->records) {
    // Boxes are relative to the tile origin while polygons are in world units: a box from x 10 to
    // 30 in a tile at 1000 is tested at 1020.
    if (record && Hides((record->box[0] + record->box[3]) * 0.5 + tile->origin[0],
                        (record->box[1] + record->box[4]) * 0.5 + tile->origin[1])) {
      ++hidden;
    }
  }
  // A building's models, one in each mesh of its group, follow it.
  for (const auto& mesh : tile->meshes) {
    double ox = 0.0;
    double oy = 0.0;
    mesh->GetOrigin(&ox, &oy);
    bool changed = false;
    for (BuildingBatchModel* model : mesh->GetModels()) {
      if (model == nullptr) continue;
      const double x = (model->box[0] + model->box[3]) * 0.5 + ox;
      const double y = (model->box[1] + model->box[4]) * 0.5 + oy;
      const bool hide = Hides(x, y);
      // Models whose flag already fits are skipped, so the framework gets writes for real changes
      // only.
      if (model->app_hidden == hide) continue;
      model->app_hidden = hide;
      // Written on their own: the mesh's own visibility may hold its
      // buildings back while it has no style records.
      mesh->WriteAppHidden(*model, framework_);
      changed = true;
    }
    // Told once per mesh, after its models are done, not once per model.
    if (changed) mesh->NoteModelsChanged();
  }
  tile->hidden_by_app = hidden;
  return hidden;
}

}  // namespace maco
