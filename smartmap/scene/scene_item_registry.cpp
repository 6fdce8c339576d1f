/*
 * Serializes a data item into a byte string and shares items whose strings are equal.
 * RegisterSceneItem picks the operation by type code, SceneItemStore routes it to Hold, and Hold
 * looks up the string made by SceneItemContent, handing back the held item or storing the new one.
 * The string is built before the lock is taken, so the lock covers lookup, insertion and sweep.
 * Keys contain raw bytes and object addresses, so they have meaning just within the running
 * process.
 */
#include "smartmap/scene/scene_item_registry.h"

#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace smartmap {
namespace {

// Every value is written with its size or as fixed-width bytes, so that the
// text of one item never reads as the text of another.
class ContentWriter {
 public:
  explicit ContentWriter(std::string& out) : m_out(out) {}

  // Compares by bits, not by value: 0.0 and -0.0 give different keys. T must be trivially copyable
  // and free of padding, whose bytes could differ between equal values.
  template <typename T>
  void Value(const T& value) {
    char bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof(T));
    m_out.append(bytes, sizeof(T));
  }
  // The length goes first: without it, "ab" then "c" and "a" then "bc" would both write abc.
  void Text(const std::string& text) {
    Value(static_cast<uint64_t>(text.size()));
    m_out.append(text);
  }
  void Point(const veld::MapDataPoint& point) {
    Value(point.x);
    Value(point.y);
    Value(point.z);
  }
  void Points(const veld::MapDataPoints& points) {
    Value(static_cast<uint64_t>(points.size()));
    for (const veld::MapDataPoint& point : points) Point(point);
  }
  // The inner counts keep the grouping: {{1, 2}, {3}} writes 2, 2, 1, 2, 1, 3, while {{1}, {2, 3}}
  // writes 2, 1, 1, 2, 2, 3.
  template <typename T>
  void Lists(const std::vector<std::vector<T>>& lists) {
    Value(static_cast<uint64_t>(lists.size()));
    for (const auto& list : lists) {
      Value(static_cast<uint64_t>(list.size()));
      for (const T& value : list) Value(value);
    }
  }
  // A table in key order (its own order is the hash map's).
  void Table(const veld::MapDataTable& table) {
    // Two tables with the same entries can iterate differently, so a sorted copy is written;
    // otherwise equal items could get different keys.
    std::vector<std::pair<std::string, std::string>> entries(table.begin(), table.end());
    std::sort(entries.begin(), entries.end());
    Value(static_cast<uint64_t>(entries.size()));
    for (const auto& entry : entries) {
      Text(entry.first);
      Text(entry.second);
    }
  }
  void Texts(const std::vector<std::string>& texts) {
    Value(static_cast<uint64_t>(texts.size()));
    for (const std::string& text : texts) Text(text);
  }
  // An object the readers share by reference (a card's description and
  // template, a position service): the same object, not equal content.
  void Identity(const void* object) { Value(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object))); }
  // The leading byte tells a missing child from a present one. A child's whole key is nested as a
  // sized text, built by recursion through SceneItemContent, so items must not contain themselves
  // through their children.
  void Child(const veld::MapData* child) {
    if (child == nullptr) {
      Value(static_cast<uint8_t>(0));
      return;
    }
    Value(static_cast<uint8_t>(1));
    Text(SceneItemContent(*child));
  }
  void Children(const std::vector<veld::MapDataPtr>& children) {
    Value(static_cast<uint64_t>(children.size()));
    for (const veld::MapDataPtr& child : children) Child(child.Get());
  }

 private:
  std::string& m_out;
};

// The type code comes first and fixes which fields follow, so the layout needs no field tags. A
// field the readers fill must be written here or in its type's writer; left out, two items
// differing in that field alone would share one key and Hold would replace the second by the
// first.
void WriteCommon(ContentWriter& w, const veld::MapData& item) {
  w.Value(item.GetType());
  w.Text(item.getName());
  w.Text(item.getSecondName());
  w.Text(item.placemarkId);
  w.Text(item.featureCode);
  w.Text(item.selectionKey);
  w.Text(item.extInfo);
  w.Text(item.secondaryId);
  w.Value(item.getMinZoom());
  w.Value(item.getMaxZoom());
  w.Value(item.getScaleX());
  w.Value(item.getScaleY());
  w.Value(item.getSortKey());
  w.Value(item.getStoredDataKey());
  w.Value(item.priority);
  w.Value(item.secondOrder);
  w.Value(item.userValue);
  w.Value(item.styleKey);
  w.Value(item.rank);
  w.Value(item.subKey);
  w.Value(item.mainKey);
  w.Value(item.styleState);
  w.Value(item.displayFlag);
  w.Value(item.clickable);
  w.Value(item.tracked);
  w.Value(item.alwaysShown);
}

void WritePoint(ContentWriter& w, const veld::PointData& item) {
  w.Points(item.points);
  w.Value(item.iconScale);
  w.Value(item.pointMode);
  w.Value(item.pointKey);
  w.Table(item.smartEvents);
  w.Table(item.events);
  w.Table(item.properties);
  w.Text(item.extraText);
  w.Value(item.numericCode);
  w.Texts(item.textList);
  w.Point(item.position);
  w.Point(item.projected);
  w.Value(item.contextRef);
  // The service, description and template go in as addresses, so two points with equal texts but
  // separately built cards stay separate items.
  w.Identity(item.service.get());
  w.Identity(item.cardDescription.Get());
  w.Identity(item.cardTemplate.Get());
}

void WriteLine(ContentWriter& w, const veld::LineData& item) {
  w.Value(static_cast<uint64_t>(item.parts.size()));
  for (const veld::MapDataPoints& part : item.parts) w.Points(part);
  w.Value(item.contextRef);
  w.Value(item.originX);
  w.Value(item.originY);
  w.Value(item.lineMode);
  w.Value(item.isBorder);
  w.Value(item.stencilEnabled);
  w.Value(item.stencilRef);
  w.Value(item.collisionFlag);
  w.Value(item.collisionEnabled);
  w.Value(item.depthState);
  w.Value(item.active);
  w.Value(item.useDistance);
  w.Value(item.smoothJoins);
  w.Value(item.flow);
  w.Value(item.useSecondWidth);
  w.Value(item.perPointValues);
  w.Lists(item.pointAttributes);
}

void WriteLineSurface(ContentWriter& w, const veld::LineSurfaceData& item) {
  WriteLine(w, item);
  w.Points(item.firstLine);
  w.Points(item.secondLine);
  w.Point(item.anchor);
  w.Value(item.hasAnchor);
  w.Child(item.attached.Get());
}

void WriteArea(ContentWriter& w, const veld::AreaData& item) {
  w.Value(static_cast<uint64_t>(item.polygons.size()));
  for (const veld::MapDataPolygon& polygon : item.polygons) {
    w.Points(polygon.outer);
    w.Points(polygon.inner);
    w.Lists(polygon.outerParts);
    w.Lists(polygon.innerParts);
  }
  w.Children(item.children);
  w.Value(item.originX);
  w.Value(item.originY);
  w.Value(item.contextRef);
  for (double edge : item.box) w.Value(edge);
  w.Value(item.firstBorder);
  w.Value(item.secondBorder);
  w.Value(item.borderMode);
}

void WriteGroundOverlay(ContentWriter& w, const veld::GroundOverlayData& item) {
  w.Text(item.imageName);
  w.Value(item.west);
  w.Value(item.south);
  w.Value(item.east);
  w.Value(item.north);
  for (float opacity : item.levelOpacity) w.Value(opacity);
}

// Shared by nine object types. The two type-dependent fields cannot be mistaken for other data,
// since the type code already stands at the front of the key.
void WriteObject(ContentWriter& w, const veld::ObjectData& item) {
  w.Text(item.m_resourceUrl);
  w.Text(item.configuration);
  w.Point(item.position);
  w.Value(item.autoPlay);
  if (item.GetType() == veld::kMapDataParticle) w.Value(static_cast<const veld::ParticleData&>(item).inGroup);
  if (item.GetType() == veld::kMapDataLight) w.Value(static_cast<const veld::LightData&>(item).contextRef);
}

}  // namespace

// Common fields come first, then those of the type. The casts rely on GetType naming the item's
// real class.
std::string SceneItemContent(const veld::MapData& item) {
  std::string out;
  ContentWriter w(out);
  WriteCommon(w, item);
  switch (item.GetType()) {
    case veld::kMapDataPoint:
      WritePoint(w, static_cast<const veld::PointData&>(item));
      break;
    case veld::kMapDataLine:
      WriteLine(w, static_cast<const veld::LineData&>(item));
      break;
    case veld::kMapDataLineSurface:
      WriteLineSurface(w, static_cast<const veld::LineSurfaceData&>(item));
      break;
    case veld::kMapDataArea:
      WriteArea(w, static_cast<const veld::AreaData&>(item));
      break;
    case veld::kMapDataGroundOverlay:
      WriteGroundOverlay(w, static_cast<const veld::GroundOverlayData&>(item));
      break;
    case veld::kMapDataGroup: {
      const auto& group = static_cast<const veld::GroupData&>(item);
      w.Children(group.children);
      w.Value(group.groupValue);
      break;
    }
    case veld::kMapDataParticle:
    case veld::kMapDataSkeleton:
    case veld::kMapDataModel:
    case veld::kMapDataVideo:
    case veld::kMapDataLottie:
    case veld::kMapDataLight:
    case veld::kMapDataLightning:
    case veld::kMapDataRipples:
    case veld::kMapDataRaindrop:
      WriteObject(w, static_cast<const veld::ObjectData&>(item));
      break;
    // A type without a case is keyed by its common fields alone; RegisterSceneItem turns such
    // types away, but one could still arrive here as a child.
    default:
      break;
  }
  return out;
}

void RegisterSceneItem(SceneItemRegistry& registry, veld::MapDataPtr& item) {
  using Operation = void (SceneItemRegistry::*)(veld::MapDataPtr&);
  // By type code.
  static constexpr Operation kOperations[] = {
      &SceneItemRegistry::RegisterPoint,         &SceneItemRegistry::RegisterLine,
      &SceneItemRegistry::RegisterLineSurface,   &SceneItemRegistry::RegisterArea,
      &SceneItemRegistry::RegisterGroundOverlay, &SceneItemRegistry::RegisterParticle,
      &SceneItemRegistry::RegisterSkeleton,      &SceneItemRegistry::RegisterModel,
      &SceneItemRegistry::RegisterVideo,         &SceneItemRegistry::RegisterLottie,
      &SceneItemRegistry::RegisterLight,         &SceneItemRegistry::RegisterGroup,
      &SceneItemRegistry::RegisterLightning,     &SceneItemRegistry::RegisterRipples,
      &SceneItemRegistry::RegisterRaindrop,
  };
  // Checks the count, not the order: two swapped entries would compile, and Hold would then leave
  // both types unshared because its type test fails.
  static_assert(sizeof(kOperations) / sizeof(kOperations[0]) == veld::kMapDataRaindrop + 1,
                "one registration operation per item type");
  if (!item) return;
  const int32_t type = item->GetType();
  // Keeps the index inside the table: types -1 and 15 return here and the item stays unshared.
  if (type < 0 || type > veld::kMapDataRaindrop) return;
  (registry.*kOperations[type])(item);
}

size_t SceneItemStore::size() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_items.size();
}

// Of equal items the first one registered wins, and a later caller's pointer is switched to it.
// Serializing outside the lock lets parallel parses do the costly part at once; if two bring equal
// items together, the second to get the lock finds the first's entry.
void SceneItemStore::Hold(int32_t type, veld::MapDataPtr& item) {
  if (!item || item->GetType() != type) return;
  std::string content = SceneItemContent(*item);
  std::lock_guard<std::mutex> lock(m_lock);
  auto found = m_items.find(content);
  if (found != m_items.end()) {
    item = found->second;
    return;
  }
  m_items.emplace(std::move(content), item);
  // The caller's pointer is a second reference, so the item just added survives this sweep.
  if (m_items.size() >= m_sweepAt) Sweep();
}

void SceneItemStore::Sweep() {
  for (auto it = m_items.begin(); it != m_items.end();) {
    // Only the store holds it: no cache or component shows it any more,
    // and none can take it but through the store.
    if (it->second->GetRefCount() == vitrel::kRefCountBias) {
      // The erase returns the next entry; advancing the erased iterator would be undefined.
      it = m_items.erase(it);
    } else {
      ++it;
    }
  }
  // With 200 left the next sweep comes at 400, with 50 left at 256. Growing with the survivors
  // keeps a store full of shown items from being walked on each insertion.
  m_sweepAt = std::max(kFirstSweep, m_items.size() * 2);
}

vitrel::SmartPtr<SceneItemRegistry> FindSceneItemRegistry(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kSceneItemRegistryService);
}

vitrel::SmartPtr<SceneItemRegistry> AddSceneItemRegistry(vitrel::Framework* framework) {
  // Uses the key FindSceneItemRegistry looks up, so a later find on the same framework gets this
  // store.
  return vitrel::ServiceTable(framework).FindOrAdd(kSceneItemRegistryService,
                                                   [] { return vitrel::MakeSmart<SceneItemStore>(); });
}

}  // namespace smartmap
