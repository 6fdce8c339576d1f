// The add operations of the scene component manager: which component each
// item type becomes, the surface of a line surface, the border lines of an
// area, and groups that take over their members' components.
#include <utility>

#include "smartmap/scene_component_manager.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

// The 32-bit form of the object id is the key of m_components. RemoveComponent and the group code
// narrow ids the same way, so an item and its component find each other.
int32_t ItemId(const veld::MapData* item) { return static_cast<int32_t>(item->getObjectId()); }

// The order key step that draws a line above its surface or area.
constexpr uint64_t kOrderAboveSurface = 1;
// The line mode of border lines drawn in their area's border mode.
constexpr int32_t kBorderLineMode = 1;

// The fields a made item copies from the item that caused it.
void CopyShared(veld::MapData* to, const veld::MapData* from) {
  // Placemark id, display flag, style key and sort key are not copied here. The surface and the
  // border lines need different values for some of them, so each caller sets its own after this
  // call.
  to->setName(from->getName());
  to->priority = from->priority;
  to->setZoomRange(from->getMinZoom(), from->getMaxZoom());
  to->styleState = from->styleState;
  to->mainKey = from->mainKey;
  to->subKey = from->subKey;
}

}  // namespace

// Shared path of the kinds that need one component and no extra work. A null item, a wrong type,
// an absent factory or a null component gives -1 with nothing registered; otherwise the result is
// the item's id. The factory test comes before `make` is used, so callers that have already found
// no factory may pass a null `make` just to get the log line and the -1.
int32_t SceneComponentManager::AddMade(
    const veld::MapDataPtr& item, int32_t type,
    std::shared_ptr<veld::MapComponent> (SceneComponentFactory::*make)(vitrel::Framework*, const veld::MapDataPtr&)) {
  if (!item || item->GetType() != type) return -1;
  if (m_factory == nullptr) {
    SMART_LOGE("[this=%p]no component factory for an item of type %d", static_cast<void*>(this), type);
    return -1;
  }
  std::shared_ptr<veld::MapComponent> component = (m_factory->*make)(m_framework, item);
  if (!component) return -1;
  // An earlier component under the same id is replaced, so adding an item twice leaves one entry
  // for it.
  return RegisterComponent(ItemId(item.Get()), std::move(component));
}

// The type is checked before the cast because cardDescription exists only on PointData. A point
// with a card description becomes a card, one without it a plain point; both are registered under
// the point's own id.
int32_t SceneComponentManager::AddPointComponent(const veld::MapDataPtr& item) {
  if (!item || item->GetType() != veld::kMapDataPoint) return -1;
  const bool card = static_cast<bool>(static_cast<const veld::PointData*>(item.Get())->cardDescription);
  return AddMade(item, veld::kMapDataPoint,
                 card ? &SceneComponentFactory::MakeCard : &SceneComponentFactory::MakePoint);
}

// MakeLine takes a typed LineData pointer, so it does not fit the member pointer AddMade expects,
// and the steps of AddMade are repeated here.
int32_t SceneComponentManager::AddLineComponent(const veld::MapDataPtr& item) {
  if (!item || item->GetType() != veld::kMapDataLine) return -1;
  if (m_factory == nullptr) return AddMade(item, veld::kMapDataLine, nullptr);
  vitrel::SmartPtr<veld::LineData> line(static_cast<veld::LineData*>(item.Get()));
  std::shared_ptr<veld::MapComponent> component = m_factory->MakeLine(m_framework, line);
  if (!component) return -1;
  return RegisterComponent(ItemId(item.Get()), std::move(component));
}

// One item becomes two components: a new area item for the surface and the item itself for the
// line. Both components are made before either is registered, so a failure of any step returns -1
// and leaves the component map as it was. The returned id is the line's; the surface is reached
// through `attached`.
int32_t SceneComponentManager::AddLineSurfaceComponents(const veld::MapDataPtr& item) {
  if (!item || item->GetType() != veld::kMapDataLineSurface) return -1;
  if (m_factory == nullptr) return AddMade(item, veld::kMapDataLineSurface, nullptr);
  vitrel::SmartPtr<veld::LineSurfaceData> line(static_cast<veld::LineSurfaceData*>(item.Get()));
  int32_t kindByte = 0;
  // The style is looked up first because its kind byte decides which of the two lines is drawn.
  // Without a style nothing has been made or changed yet.
  if (!m_factory->FindLineSurfaceStyle(m_framework, *line, kindByte)) return -1;

  auto surface = vitrel::MakeSmart<veld::AreaData>();
  CopyShared(surface.Get(), line.Get());
  surface->placemarkId = line->placemarkId;
  surface->displayFlag = line->displayFlag;
  surface->styleKey = line->styleKey;
  // The surface keeps the item's original sort key, read here before the line's key is raised
  // below.
  surface->setSortKey(line->getSortKey());
  std::shared_ptr<veld::MapComponent> surfaceComponent = m_factory->MakeSurface(m_framework, surface, item);
  if (!surfaceComponent) return -1;

  // The line draws along one of its two lines, above its surface; the
  // item is left as it was when its line cannot be made.
  const bool second = kindByte == kLineStyleKindSecondLineA || kindByte == kLineStyleKindSecondLineB;
  std::vector<veld::MapDataPoints> parts;
  parts.push_back(second ? line->secondLine : line->firstLine);
  // MakeLine draws from `parts`, so the chosen line goes in before the call. After the swap the
  // local vector holds the item's former parts, which the failure branch swaps back.
  std::swap(parts, line->parts);
  // With a sort key of 40 the surface stays at 40 and the line gets 41. The failure branch
  // subtracts the same step, so the item ends at 40 again.
  line->setSortKey(line->getSortKey() + kOrderAboveSurface);
  std::shared_ptr<veld::MapComponent> lineComponent = m_factory->MakeLine(m_framework, line);
  if (!lineComponent) {
    std::swap(parts, line->parts);
    line->setSortKey(line->getSortKey() - kOrderAboveSurface);
    return -1;
  }
  RegisterComponent(ItemId(surface.Get()), std::move(surfaceComponent));
  // RemoveComponent follows this link to drop the surface together with its line; without it the
  // surface would stay registered under an id the caller never received.
  line->attached = surface;
  const int32_t id = RegisterComponent(ItemId(line.Get()), std::move(lineComponent));
  // The chosen line was copied into `parts`, so both source lines can go. This waits until both
  // components are registered, since the failure path must leave them in the item.
  line->firstLine.clear();
  line->secondLine.clear();
  return id;
}

// Registers the fill first, then one border line for each ring. The result is the area's id even
// when some or all borders cannot be made, so -1 means that the fill itself failed.
int32_t SceneComponentManager::AddAreaComponents(const veld::MapDataPtr& item) {
  if (!item || item->GetType() != veld::kMapDataArea) return -1;
  if (m_factory == nullptr) return AddMade(item, veld::kMapDataArea, nullptr);
  vitrel::SmartPtr<veld::AreaData> area(static_cast<veld::AreaData*>(item.Get()));
  std::shared_ptr<veld::MapComponent> surface = m_factory->MakeSurface(m_framework, area, veld::MapDataPtr());
  if (!surface) return -1;
  const int32_t id = RegisterComponent(ItemId(area.Get()), std::move(surface));
  // Both border values must be at least 1; otherwise the area is complete with its fill alone.
  if (area->firstBorder < 1 || area->secondBorder < 1) return id;

  std::vector<veld::MapDataPoints> rings;
  m_factory->BorderRings(*area, rings);
  // The two border values form one 64-bit style key, the first in the high half. For example 3 and
  // 5 give 3 * 2^32 + 5 = 12884901893. The first is widened before the shift, as shifting a 32-bit
  // value by 32 is undefined.
  const uint64_t borderWord = (static_cast<uint64_t>(static_cast<uint32_t>(area->firstBorder)) << 32) |
                              static_cast<uint32_t>(area->secondBorder);
  for (veld::MapDataPoints& ring : rings) {
    auto border = vitrel::MakeSmart<veld::LineData>();
    CopyShared(border.Get(), area.Get());
    // An area with the id text "a1" gets borders named "a1_border". All its rings share that text;
    // their components are told apart by object id.
    border->placemarkId = area->placemarkId + kBorderIdSuffix;
    border->displayFlag = 0;
    border->styleKey = static_cast<int64_t>(borderWord);
    border->parts.push_back(std::move(ring));
    border->setSortKey(area->getSortKey() + kOrderAboveSurface);
    if (area->borderMode != 0) border->lineMode = kBorderLineMode;
    border->isBorder = true;
    std::shared_ptr<veld::MapComponent> line = m_factory->MakeLine(m_framework, border);
    // A ring whose line cannot be made is skipped and the remaining rings still get theirs.
    if (!line) continue;
    RegisterComponent(ItemId(border.Get()), std::move(line));
    // Only borders with a registered component are listed. RemoveComponent and AddGroupComponent
    // walk this list to find the border components that belong to the area.
    area->children.push_back(border);
  }
  return id;
}

int32_t SceneComponentManager::AddGroundOverlayComponent(const veld::MapDataPtr& item) {
  return AddMade(item, veld::kMapDataGroundOverlay, &SceneComponentFactory::MakeGroundOverlay);
}

int32_t SceneComponentManager::AddParticleComponent(const veld::MapDataPtr& item) {
  return AddMade(item, veld::kMapDataParticle, &SceneComponentFactory::MakeParticle);
}

int32_t SceneComponentManager::AddSkeletonComponent(const veld::MapDataPtr& item) {
  return AddMade(item, veld::kMapDataSkeleton, &SceneComponentFactory::MakeSkeleton);
}

int32_t SceneComponentManager::AddModelComponent(const veld::MapDataPtr& item) {
  return AddMade(item, veld::kMapDataModel, &SceneComponentFactory::MakeModel);
}

int32_t SceneComponentManager::AddVideoComponent(const veld::MapDataPtr& item) {
  // Videos have no component of their own.
  (void)item;
  // Zero tells the caller that the item was accepted, unlike the -1 of a failure, but no component
  // is registered.
  return 0;
}

int32_t SceneComponentManager::AddLottieComponent(const veld::MapDataPtr& item) {
  return AddMade(item, veld::kMapDataLottie, &SceneComponentFactory::MakeLottie);
}

int32_t SceneComponentManager::AddLightComponent(const veld::MapDataPtr& item) {
  return AddMade(item, veld::kMapDataLight, &SceneComponentFactory::MakeLight);
}

// Makes the group component, moves the members' components out of the map into it, lets it take
// over from an earlier group with the same data key, and then registers it. The group is made
// first, so a failure leaves the members registered as they were.
int32_t SceneComponentManager::AddGroupComponent(const veld::MapDataPtr& item) {
  if (!item || item->GetType() != veld::kMapDataGroup) return -1;
  if (m_factory == nullptr) return AddMade(item, veld::kMapDataGroup, nullptr);
  std::shared_ptr<veld::MapComponent> group = m_factory->MakeGroup(m_framework, item);
  if (!group) return -1;
  const uint64_t keyId = item->GetDataKey();
  // Holds a reference to each component taken until the function returns, so none of them is
  // destroyed while m_lock is held.
  std::vector<std::shared_ptr<veld::MapComponent>> taken;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // A member without a registered component is passed over. The group gets its own copy of the
    // pointer before the entry is moved into `taken` and erased.
    auto take = [&](int32_t id) {
      auto entry = m_components.find(id);
      if (entry == m_components.end()) return;
      m_factory->AddGroupMember(group.get(), entry->second);
      taken.push_back(std::move(entry->second));
      m_components.erase(entry);
    };
    for (const veld::MapDataPtr& member : static_cast<veld::GroupData*>(item.Get())->children) {
      if (!member) continue;
      take(ItemId(member.Get()));
      // Border lines are registered under their own ids, so an area's borders must be moved along
      // with its fill or they would go on as separate components.
      if (member->GetType() != veld::kMapDataArea) continue;
      for (const veld::MapDataPtr& border : static_cast<veld::AreaData*>(member.Get())->children) {
        if (border) take(ItemId(border.Get()));
      }
    }
    // The earlier group is matched by data key, not by object id, and the first match ends the
    // search. This runs before the registration below, which would replace the old component if
    // both items had the same id.
    for (auto& entry : m_components) {
      veld::MapData* data = entry.second->getData();
      if (entry.second->getKind() != veld::kComponentKindPlacemarkGroup || data == nullptr) continue;
      if (data->GetDataKey() != keyId) continue;
      m_factory->AdoptGroup(group.get(), entry.second.get());
      break;
    }
  }
  // Registration takes m_lock itself, and std::mutex is not recursive, so it has to come after the
  // block above has released the lock.
  return RegisterComponent(ItemId(item.Get()), std::move(group));
}

// Lightning, ripples and raindrops share one factory operation; only the accepted item type
// differs.
int32_t SceneComponentManager::AddLightningComponent(const veld::MapDataPtr& item) {
  return AddMade(item, veld::kMapDataLightning, &SceneComponentFactory::MakeWeatherEffect);
}

int32_t SceneComponentManager::AddRipplesComponent(const veld::MapDataPtr& item) {
  return AddMade(item, veld::kMapDataRipples, &SceneComponentFactory::MakeWeatherEffect);
}

int32_t SceneComponentManager::AddRaindropComponent(const veld::MapDataPtr& item) {
  return AddMade(item, veld::kMapDataRaindrop, &SceneComponentFactory::MakeWeatherEffect);
}

int32_t SceneComponentManager::AddIndicativeArrowComponent(const veld::MapDataPtr& item) {
  return AddMade(item, veld::kMapDataIndicativeArrow, &SceneComponentFactory::MakeIndicativeArrow);
}

// Picks the add operation from the item's type. A null item or a type without a case gives -1. The
// chosen operation checks the type again, since each can also be called directly.
int32_t SceneComponentManager::AddItemComponent(const veld::MapDataPtr& item) {
  if (!item) return -1;
  switch (item->GetType()) {
    case veld::kMapDataPoint:
      return AddPointComponent(item);
    case veld::kMapDataLine:
      return AddLineComponent(item);
    case veld::kMapDataLineSurface:
      return AddLineSurfaceComponents(item);
    case veld::kMapDataArea:
      return AddAreaComponents(item);
    case veld::kMapDataGroundOverlay:
      return AddGroundOverlayComponent(item);
    case veld::kMapDataParticle:
      return AddParticleComponent(item);
    case veld::kMapDataSkeleton:
      return AddSkeletonComponent(item);
    case veld::kMapDataModel:
      return AddModelComponent(item);
    case veld::kMapDataVideo:
      return AddVideoComponent(item);
    case veld::kMapDataLottie:
      return AddLottieComponent(item);
    case veld::kMapDataLight:
      return AddLightComponent(item);
    case veld::kMapDataGroup:
      return AddGroupComponent(item);
    case veld::kMapDataLightning:
      return AddLightningComponent(item);
    case veld::kMapDataRipples:
      return AddRipplesComponent(item);
    case veld::kMapDataRaindrop:
      return AddRaindropComponent(item);
    case veld::kMapDataIndicativeArrow:
      return AddIndicativeArrowComponent(item);
    default:
      return -1;
  }
}

}  // namespace smartmap
