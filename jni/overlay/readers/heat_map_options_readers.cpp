/*
 * Moves heat map data between Java and the native overlays in both directions. The point heat map
 * goes through a HeatMapRecord: ReadHeatMapLayerOptions fills it, and Read projects its points and
 * hands the values to options and overlay. The grid reader gets a bound object from its base class
 * and stages the cells before it sizes the native table. GetHeatMapItem goes the other way,
 * querying a heat map at a point and building a Java item from the answer. Both readers replace
 * points or cells only when Java flags them as updated, so a change of look alone leaves the data
 * in place.
 */
#include "jni/overlay/readers/heat_map_options_readers.h"

#include <math.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/overlay_kind_bindings.h"
#include "jni/overlay/property_call_args.h"
#include "jni/overlay/readers/bound_options_reader.inc"
#include "jni/overlay/readers/level20_world.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/sdk_utils.h"

namespace orvo_jni {

template class BoundOptionsReader<HeatMapGridLayerOptionsBinding, GLHeatMapGridLayerOptions, GLHeatMapGridOverlay>;

namespace {

// The grid's change mark: the leading flag word cleared, the change flags 1.
constexpr uint64_t kGridCellsChangedState = uint64_t{1} << 32;
// Doubles per grid corner: (y, x).
constexpr int32_t kDoublesPerGridCorner = 2;

// Alpha comes first out of ArgbToFloats but is the last member of HeatMapColor.
HeatMapColor HeatColorOf(int32_t argb) {
  float alpha = 0.0f, red = 0.0f, green = 0.0f, blue = 0.0f;
  ArgbToFloats(static_cast<uint32_t>(argb), alpha, red, green, blue);
  return HeatMapColor{red, green, blue, alpha};
}

// Types other than 1 and 2 fall back to 0.
int32_t GridTypeOf(int32_t type) { return type == 1 || type == 2 ? type : 0; }

// The heat points of a Java double[]: whole triples, copied in one block.
bool CopyHeatPoints(JNIEnv* env, jobject array, std::vector<double>* out) {
  if (env == nullptr || array == nullptr) return false;
  const jsize length = env->GetArrayLength(static_cast<jdoubleArray>(array));
  // Integer division cuts the length to whole triples: 8 doubles give 6, and 2 give 0, which
  // counts as no points.
  const jsize whole = length / kHeatPointDoubles * kHeatPointDoubles;
  if (whole <= 0) return false;
  out->resize(static_cast<size_t>(whole));
  env->GetDoubleArrayRegion(static_cast<jdoubleArray>(array), 0, whole, out->data());
  // A failed region copy leaves the resized buffer without usable data, so it is emptied and
  // reported as not taken.
  if (checkJavaException(env)) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace

LatLngValue WorldToLatLng(double x, double y) { return LatLngOfWorldPoint(x, y); }

bool ReadHeatMapLayerOptions(jobject options, HeatMapRecord& record) {
  if (options == nullptr) return false;
  HeatMapLayerOptionsBinding java;
  // Binding comes before the first write, which is what leaves the record untouched on failure.
  if (!java.bind(options)) return false;

  record.size = java.mSize;
  record.opacity = java.mOpacity;
  record.maxIntensity = TruncToInt32(java.maxIntensity);
  record.maxZoom = java.maxZoom;
  record.minZoom = java.minZoom;
  record.gap = java.mGap;
  // Kept as a float in the record; Read compares it with 1.0f and 2.0f, which is exact for such
  // small integers.
  record.type = static_cast<float>(java.mType);
  record.zIndex = java.zIndex;
  record.visible = java.isVisible != 0;
  record.latitude = java.mLatitude;

  if (java.isPointsUpdated != 0) {
    std::vector<double> points;
    if (CopyHeatPoints(getJniEnv(), java.pointList.get(), &points)) {
      // The points and the flag are set together, so pointsTaken implies at least one whole
      // triple.
      record.points = std::move(points);
      record.pointsTaken = true;
    }
  }

  record.colors.clear();
  const int32_t colorCount = java.mColors.length();
  const jint* colors = colorCount > 0 ? java.mColors.elements() : nullptr;
  if (colors != nullptr) {
    record.colors.reserve(static_cast<size_t>(colorCount));
    for (int32_t i = 0; i < colorCount; ++i) record.colors.push_back(HeatColorOf(colors[i]));
  }

  const int32_t startCount = java.mStartPoints.length();
  const jfloat* starts = startCount > 0 ? java.mStartPoints.elements() : nullptr;
  if (starts != nullptr) record.startPoints.assign(starts, starts + startCount);
  return true;
}

HeatMapLayerOptionsReader::HeatMapLayerOptionsReader() : OptionsReader(orvo_common::kTypeHeatMap) {}

void HeatMapLayerOptionsReader::Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) {
  // This reader derives from OptionsReader directly, so it makes the type checks itself, and all
  // of them before anything is changed.
  auto* heatOptions = dynamic_cast<GLHeatMapOptions*>(options);
  auto* heat = dynamic_cast<GLHeatMapOverlay*>(overlay);
  if (heatOptions == nullptr || heat == nullptr || javaOptions == nullptr) return;
  // A null (or foreign) Java object hands nothing over: the overlay keeps
  // its points and looks.
  HeatMapRecord record;
  if (!ReadHeatMapLayerOptions(*javaOptions, record)) return;

  // The points only when Java handed new ones: an update of the look alone
  // keeps the points the options have.
  if (record.pointsTaken) {
    std::vector<double> world;
    world.reserve(record.points.size());
    // One triple per step. Of two points with one latitude NaN, three doubles remain, and the size
    // divided by the doubles per point gives the count to pass.
    for (size_t i = 0; i + kHeatPointDoubles <= record.points.size(); i += kHeatPointDoubles) {
      double x = 0.0, y = 0.0;
      // A point Java could not place is dropped.
      if (!WorldPointOf(LatLngValue{record.points[i], record.points[i + 1]}, &x, &y)) continue;
      world.push_back(x);
      world.push_back(y);
      world.push_back(record.points[i + 2]);
    }
    heatOptions->SetPoints(world.data(), static_cast<int32_t>(world.size() / kDoublesPerHeatPoint), true);
  }

  // The record keeps the z-index as a float, and the fraction is cut only here: 2.9 becomes 2.
  heatOptions->SetZIndex(TruncToInt32(record.zIndex));
  heat->SetSize(record.size);
  heat->SetMaxIntensity(record.maxIntensity);
  heat->SetStartPoints(record.startPoints);
  heat->SetGap(record.gap);
  heat->SetZoomRange(record.maxZoom, record.minZoom);
  heat->SetAlpha(record.opacity);
  heat->SetLatitude(record.latitude);
  heat->SetHidden(!record.visible);
  heat->SetType(record.type == 1.0f ? 1 : record.type == 2.0f ? 2 : 0);
  heat->SetColors(record.colors);
}

HeatMapGridLayerOptionsReader::HeatMapGridLayerOptionsReader() : BoundOptionsReader(orvo_common::kTypeHeatMapGrid) {}

void HeatMapGridLayerOptionsReader::ReadBound(HeatMapGridLayerOptionsBinding& java,
                                              GLHeatMapGridLayerOptions* gridOptions, GLHeatMapGridOverlay* grid) {
  gridOptions->SetZIndex(TruncToInt32(java.zIndex));
  grid->SetHidden(java.isVisible == 0);
  grid->SetZoomRange(java.maxZoom, java.minZoom);
  // Without new cells only the z-index, visibility and zoom range change; the type and the change
  // mark below are left alone too.
  if (java.isPointsUpdated == 0) return;

  const int32_t type = GridTypeOf(java.mType);
  struct StagedCell {
    std::vector<double> corners;  // (y, x) per corner
    HeatMapColor color;
  };
  // The list's size is taken once; each cell is read whole before the table
  // is made, so that every cell has room for exactly its own corners.
  const jobject list = java.mData.get();
  const int32_t count = JavaListSize(list);
  // One slot per list element, empty until its cell is complete. A skipped element therefore keeps
  // its index, and later cells do not move up.
  std::vector<std::optional<StagedCell>> staged(static_cast<size_t>(count));
  bool anyCell = false;
  for (int32_t i = 0; i < count; ++i) {
    LocalRefHolder element = JavaListGet(list, i);
    if (element.isNull()) continue;
    ColorLatLngBinding cell;
    if (!cell.bind(element.get())) continue;
    std::vector<LatLngValue> points;
    ReadLatLngList(cell.latLngs.get(), &points);
    const int32_t n = static_cast<int32_t>(points.size());
    // Only squares and hexagons are accepted; a cell with another number of corners leaves its
    // slot empty.
    if (n != kHeatMapGridSquareCorners && n != kHeatMapGridHexagonCorners) continue;
    StagedCell out;
    out.corners.reserve(points.size() * kDoublesPerGridCorner);
    bool placed = true;
    for (const LatLngValue& p : points) {
      double x = 0.0, y = 0.0;
      if (!WorldPointOf(p, &x, &y)) {
        placed = false;
        break;
      }
      // Corners are stored y first, unlike the heat points above, which are stored x first.
      out.corners.push_back(y);
      out.corners.push_back(x);
    }
    // A cell with a corner Java could not place stays zero.
    if (!placed) continue;
    RgbaFloats rgba;
    ArgbToRgbaFloats(static_cast<uint32_t>(cell.color), rgba);
    out.color = HeatMapColor{rgba.r, rgba.g, rgba.b, rgba.a};
    anyCell = true;
    // The slot is filled only after all corners are projected, so a half-read cell never reaches
    // the table.
    staged[static_cast<size_t>(i)] = std::move(out);
  }

  if (anyCell) {
    // Each cell gets room for its own corners; a skipped cell gets none.
    std::vector<int32_t> room(staged.size(), 0);
    for (size_t i = 0; i < staged.size(); ++i) {
      // Room is counted in corners, not doubles: a square staged as 8 doubles asks for 4.
      if (staged[i]) room[i] = static_cast<int32_t>(staged[i]->corners.size() / kDoublesPerGridCorner);
    }
    gridOptions->AllocateCells(room);
    std::vector<HeatMapGridCell>& cells = gridOptions->Cells();
    for (size_t i = 0; i < staged.size() && i < cells.size(); ++i) {
      if (!staged[i]) continue;
      // The copy is limited to the room the table really has, and cornerCount is derived from what
      // was copied, so it never claims more corners than were written.
      const size_t doubles = std::min(staged[i]->corners.size(), cells[i].corners.size());
      std::copy(staged[i]->corners.begin(), staged[i]->corners.begin() + static_cast<std::ptrdiff_t>(doubles),
                cells[i].corners.begin());
      cells[i].cornerCount = static_cast<int32_t>(doubles / kDoublesPerGridCorner);
      cells[i].color = staged[i]->color;
    }
  }
  grid->SetType(type);
  // Marked last, once the cells and the type are in place.
  gridOptions->SetUpdateFlags(kGridCellsChangedState);
}

namespace {

// Returns null when there is no layer, no parameter, no heat map at the point or no item there,
// and also when a Java object cannot be made.
jobject GetHeatMapItem(jobject*, jobject* parameter, NativeGlOverlayLayer* layer) {
  if (layer == nullptr) return nullptr;
  JavaObjectArrayHolder parameters = PropertyCallParameters(parameter);
  if (parameters.length() < 1) return nullptr;
  // A null element queries (0, 0).
  const LatLngValue point = LatLngElementOf(parameters, 0);
  // This search runs before the locks below are taken, so it yields an id rather than a pointer;
  // the overlay is looked up again and its type checked under the locks.
  const std::string id = layer->FindOverlayAt(point, orvo_common::kTypeHeatMap);
  if (id.empty()) return nullptr;
  double x = 0.0, y = 0.0;
  if (!WorldPointOf(point, &x, &y)) return nullptr;
  HeatMapItemRecord item;
  {
    // The overlay is used under the peer's lock; the Java objects are made
    // after it is released.
    auto table = layer->LockTable();
    // The table is locked before the passes; keep this order, which the model property handlers
    // share, since taking two locks in opposite orders can deadlock.
    auto passes = layer->LockPasses();
    auto* heat = dynamic_cast<GLHeatMapOverlay*>(layer->FindOverlay(id));
    if (heat == nullptr || heat->GetOptions() == nullptr || heat->GetOptions()->TypeCode() != orvo_common::kTypeHeatMap)
      return nullptr;
    std::shared_ptr<HeatMapQueryResult> result = heat->QueryItem(x, y);
    if (!result || result->items.empty()) return nullptr;
    // The first item is copied by value, so it stays valid once the locks and the query result are
    // gone.
    item = result->items.front();
  }
  if (item.indexes.empty()) return nullptr;

  HeatMapItemBinding java;
  if (!java.create()) return nullptr;
  // The item's position is in world units, so it is turned back into degrees for Java.
  const LatLngValue centre = WorldToLatLng(item.x, item.y);
  java.center.attach(NewJavaLatLng(centre.latitude, centre.longitude).get());
  if (java.center.isNull()) return nullptr;
  java.center.latitude = centre.latitude;
  java.center.longitude = centre.longitude;
  java.intensity = item.intensity;
  java.indexes = JavaIntArrayHolder(item.indexes.data(), static_cast<int32_t>(item.indexes.size()));
  java.writeAll();
  // The result reference is made while `java` still exists, as the binding is destroyed on return.
  return NewLocalRefOf(java.object.get());
}

}  // namespace

void HeatMapPropertyModule::RegisterHandlers(PropertyHandlerMap& map) const {
  InsertAbsent(map, {{"getHeatMapItem", GetHeatMapItem}});
}

}  // namespace orvo_jni
