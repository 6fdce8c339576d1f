// The POI filter set: the host's reserved map areas in which base-map
// labels must not appear. Each area is a named record, either a screen box
// anchored at a map point or a quadrilateral of four map points, with a
// level range and a mask of the label kinds it hides. List 0 (ordinary)
// records are tested in screen space, projected with the current camera at
// each test; list 1 (grouped) records are tested in world coordinates, or
// against the label polygons of point labels through a buffer of
// camera-local quads that Project refills whenever the state has returned
// to 0 (after an edit, and after the collision results of each frame).
//
// The set sits in the labels manager's filter list as the filter of type 64
// (priority 80), where the manager, the collector, the line label layout
// and the collision mediator find it; its generic Filter never hides a
// label, it acts only through its own tests.
//
// Threads: the view's logic thread (map messages edit it there, render
// event 0, which runs Project, is dispatched there). The quad count is
// written with full barriers so that a reader that sees a count finds
// complete quads below it; the state is atomic.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "labels/manager/filters/label_filter.h"
#include "labels/manager/filters/label_filter_constants.h"
#include "map_modules/business/map_business_data_types.h"
#include "render/math/math.h"
#include "render/math/rectd.h"

namespace vitrel {
class Camera;
}

namespace veld {
// States of the grouped records' projection.
inline constexpr int32_t kPoiFilterStateChanged = 0;
inline constexpr int32_t kPoiFilterStateProjected = 1;
inline constexpr int32_t kPoiFilterStateStale = 2;

// Lists of records.
inline constexpr int32_t kPoiFilterListOrdinary = 0;
inline constexpr int32_t kPoiFilterListGrouped = 1;
inline constexpr size_t kPoiFilterListCapacity = 16;
// Most grouped quads projected into the local buffer.
inline constexpr int32_t kPoiFilterMaxLocalQuads = 200;
inline constexpr int32_t kPoiFilterQuadPoints = 4;

// Bits of a record's label kind mask.
inline constexpr int32_t kPoiFilterMaskPoint = 1;
inline constexpr int32_t kPoiFilterMaskRoadName = 2;
inline constexpr int32_t kPoiFilterMaskSpecialPoint = 4;
inline constexpr int32_t kPoiFilterMaskKeepOwnPoi = 8;

// Box anchors.
inline constexpr int32_t kPoiFilterAnchorLeftCentre = 0;
inline constexpr int32_t kPoiFilterAnchorRightCentre = 1;
inline constexpr int32_t kPoiFilterAnchorCentre = 2;
inline constexpr int32_t kPoiFilterAnchorRatio = 3;

// Point label types the mask bit 4 covers, the type no test takes.
inline constexpr uint32_t kPoiFilterSpecialTypeA = 0x40001;
inline constexpr uint32_t kPoiFilterSpecialTypeB = 0x40004;
inline constexpr uint32_t kPoiFilterSpecialTypeC = 0x200004;
inline constexpr uint32_t kPoiFilterExemptType = 0x1000002;

// Tolerances: sizes and coordinates within this of 0 count as 0; the corner
// test of Project.
inline constexpr double kPoiFilterEpsilon = 1e-8;
inline constexpr double kPoiFilterCornerTolerance = 1e-7;
// Pixels a point label's screen box is widened by on every side.
inline constexpr float kPoiFilterLabelMargin = 2.0f;

// Boolean engine parameters: globe projection, the set's display switch.
inline constexpr int32_t kBoolGlobeMode = 55;
inline constexpr int32_t kBoolPoiFilterShown = 255;
// Radius of the sphere of globe views (metres).
inline constexpr double kPoiFilterGlobeRadius = 6378137.0;

// What the set reads of its view beyond the camera the tests are given.
class PoiFilterView {
 public:
  virtual ~PoiFilterView() = default;
  virtual bool GetBoolParam(int32_t id) const = 0;
  // The camera's current zoom level.
  virtual float GetZoomLevel() const = 0;
  // World units per screen pixel at the camera's target.
  virtual double GetWorldUnitsPerPixel() const = 0;
  // The camera control's view rectangle in camera-local coordinates (min x,
  // min y, max x, max y); false without one.
  virtual bool GetLocalViewRect(float rect[4]) const = 0;
  // The two collision values of the current zoom level.
  virtual void GetCollisionLevelValues(int32_t* a, int32_t* b) const = 0;
};

// The map-core hash of a filter name (the feature id of the filter's own
// POI).
uint64_t PoiFilterNameHash(const char* name);

class PoiFilterSet : public LabelFilter {
 public:
  using Record = veld::PoiFilterRecord;
  // A camera-local quad of the grouped records.
  struct LocalQuad {
    vitrel::Vector2f points[veld::kPoiFilterQuadPoints];
  };

  PoiFilterSet();
  ~PoiFilterSet() override;

  // Never hides a label.
  bool Filter(veld::BaseLabelItem* label) override;
  bool IsEnabled() override { return true; }
  // A collision delivery was applied: the projection is due again.
  void ResetState() override { SetState(veld::kPoiFilterStateChanged); }

  // The view the tests read (null: none); the label controller binds it.
  void Bind(veld::PoiFilterView* view) { m_view = view; }
  veld::PoiFilterView* GetView() const { return m_view; }

  // Adds a copy of `record` (its name copied to at most 19 bytes and
  // terminated), replacing the record of that name in its list; a list
  // other than 0 and 1 discards it. Removes the record `name` of `list`.
  // Clears `list` (list 1 with a non-zero group: only that group's
  // records). True when something changed.
  bool Add(const Record* record);
  bool Remove(const std::string& name, int32_t list);
  bool Clear(int32_t list, int32_t group);

  // Projects the grouped records for `camera` when the state is 0 and sets
  // state 1; true when it projected.
  bool Project(vitrel::Camera* camera);

  // --- tests (true: a reserved area hides the label)
  // The box test of list 0 against a screen rectangle for `label`.
  bool TestPointBox(vitrel::Camera* camera, veld::BaseLabelItem* label, const vitrel::Rectd& rect) const;
  // The box test, then, for labels of the grouped type class, the local
  // quads against the label's camera-local polygon (4 points; may be null).
  bool TestBoxAndQuads(vitrel::Camera* camera, const vitrel::Vector2f* polygon, veld::BaseLabelItem* label,
                       const vitrel::Rectd& rect) const;
  // Point labels by their hit rectangles widened by 2 pixels; the first
  // takes only filterable point labels that are not external, composite or
  // of type 0x1000002, the second any label.
  bool TestLabelScreenBox(veld::BaseLabelItem* label, vitrel::Camera* camera) const;
  bool TestLabelScreenBoxAny(veld::BaseLabelItem* label, vitrel::Camera* camera) const;
  // Line labels: each laid-out glyph's screen box against list 0; each
  // glyph's world box against the list-1 quadrilaterals of `kindMask`.
  bool TestLineGlyphsScreen(vitrel::Camera* camera, veld::BaseLabelItem* label) const;
  bool TestLineGlyphsWorld(vitrel::Camera* camera, veld::BaseLabelItem* label, int32_t kindMask) const;
  // A world quadrilateral against the list-1 quadrilaterals of `kindMask`.
  bool TestWorldQuad(vitrel::Camera* camera, const vitrel::Vector2f quad[4], int32_t kindMask) const;

  // The records of list 0 or 1 (null for other lists).
  const std::vector<std::unique_ptr<Record>>* ListRecords(int32_t list) const;
  const Record* FindRecord(const std::string& name, int32_t list) const;
  const LocalQuad* LocalQuads() const { return m_localQuads; }
  int32_t GetQuadCount() const { return m_quadCount.load(std::memory_order_seq_cst); }
  // The display flag or boolean engine parameter 255.
  bool IsShown() const;
  // The display flag: the view's POI-filter switch (map state 100).
  void SetDisplayFlag(bool on) { m_displayFlag = on ? 1 : 0; }
  bool GetDisplayFlag() const { return m_displayFlag != 0; }

  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  void SetState(int32_t state) { m_state.store(state, std::memory_order_release); }

  // World point to camera-local (globe views through the sphere).
  static vitrel::Vector3f ProjectToCameraLocal(const vitrel::Camera& camera, const vitrel::Vector3d& world, bool globe);

 private:
  using List = std::vector<std::unique_ptr<Record>>;
  using Index = std::unordered_map<std::string, Record*>;
  List* ListOf(int32_t list);
  Index* IndexOf(int32_t list);
  bool BoxTest(vitrel::Camera* camera, veld::BaseLabelItem* label, const vitrel::Rectd& rect) const;
  bool ScreenBoxTest(veld::BaseLabelItem* label, vitrel::Camera* camera) const;
  bool GroupedQuadHits(const vitrel::Vector2f box[4], int32_t kindMask) const;

  veld::PoiFilterView* m_view = nullptr;
  List m_lists[2];
  Index m_indexes[2];
  LocalQuad m_localQuads[veld::kPoiFilterMaxLocalQuads] = {};
  std::atomic<int32_t> m_quadCount{0};
  std::atomic<int32_t> m_state{veld::kPoiFilterStateChanged};
  uint8_t m_displayFlag = 0;
};

}  // namespace veld
