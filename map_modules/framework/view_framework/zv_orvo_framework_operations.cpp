// The map operations of the per-view framework that the view, its
// business-data functors and its message functors call while the map runs:
// scale and text-scale changes, the map mode state, the active indoor
// building, point lights, the language, viewport changes, texture data
// handed in by the host, tile and service names, and the business-data
// forwarding to the message consumer.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "app/scoped_statistics_event.h"
#include "app/statistics_service.h"
#include "glyph/text/string_hash_key.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/param/view_services.h"
#include "map_base/core/state/runtime_state_tables.h"
#include "map_base/indoor/indoor_interfaces.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder_tables.h"
#include "map_modules/framework/view_framework/controllers/map_cache_controller.h"
#include "map_modules/framework/view_framework/controllers/zv_performance_controler.h"
#include "map_modules/framework/view_framework/zv_business_constants.h"
#include "map_modules/framework/view_framework/zv_map_operations.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace {

// adaptMapScreenToLon: the levels and the span of longitudes per pixel it
// takes, and the reference point whose x gives the units per degree.
constexpr int32_t kOpsMinScaleLevel = 3;
// The range of adaptMapScreenToLon is inclusive at both ends, so levels 3 and 20 are still
// converted while 2 and 21 return the neutral scale 1.0.
constexpr int32_t kOpsMaxScaleLevel = 20;
constexpr double kOpsMaxLonPerPixel = 360.0;
constexpr double kOpsReferenceLon = -160.0;
constexpr double kOpsReferenceLat = 35.0;
// The reference longitude -160 lies 20 degrees east of the -180 edge where x begins, so x at that
// point divided by 20 is the number of world units in one degree. Changing the reference longitude
// means changing this distance with it.
constexpr double kOpsReferenceDegrees = 20.0;
constexpr int32_t kOpsWorldLevel = 20;
// SetMapScaleAndTextScale: the level a host's longitude span is read at,
// and the smallest change that counts.
constexpr int32_t kOpsHostScaleLevel = 4;
// An absolute difference, not a share of the old value, shared by the map scale, the text scale
// and the density.
constexpr double kOpsScaleEpsilon = 1e-6;
// The level of the zoom scale written beside the global one, and the
// global zoom scale's reference level and divisor.
constexpr float kOpsLevel19 = 19.0f;
constexpr float kOpsGlobalScaleLevel = 12.0f;
constexpr double kOpsGlobalScaleDivisor = 2.8;
constexpr double kOpsTileSize = 256.0;
// Density configurations of a mode change.
constexpr int32_t kOpsDensityLandscape = 11;
constexpr int32_t kOpsDensityPortrait = 9;
// Mode states.
constexpr int32_t kOpsNaviStates[] = {4, 12, 15, 22, 24};
// States outside the business range that keep an active indoor building. UpdateMapModeState asks
// the parking scene to deactivate for the others, so state 10 keeps the building while state 12
// drops it.
constexpr int32_t kOpsIndoorKeepStates[] = {0, 1, 4, 10};
constexpr double kOpsColorScale = 255.0;
// Texture data types handed over as batches.
constexpr int32_t kOpsBatchTextureTypes[] = {31, 35, 36, 37, 38, 39, 40, 90, 91};
// This type is in the batch list as well: its data goes to the binder as a batch, and
// SetTextureData then also notifies the standard and traffic scenes.
constexpr int32_t kOpsTextureTypeTraffic = 31;
// Common texture types of the traffic data and of the ready query; the
// state of a ready texture.
constexpr int32_t kOpsCommonTypeTraffic = 21;
constexpr int32_t kOpsCommonTypeReady = 19;
constexpr int32_t kOpsTextureStateReady = 9;
// Service-name types and their service slots.
constexpr int32_t kOpsServiceParking = 25;
constexpr int32_t kOpsServiceIndoor = 35;
// Quadkeys: the longest name, and the grid key's fields.
constexpr int32_t kOpsMaxQuadkeyDigits = 20;
// A grid key holds the column in bits 0 to 23, the row in bits 24 to 47 and the level in bits 48
// to 52; GridKeyQuadkey takes it apart with these shifts and masks.
constexpr int32_t kOpsKeyLevelShift = 48;
constexpr uint64_t kOpsKeyLevelMask = 0x1F;
constexpr int32_t kOpsKeyRowShift = 24;
constexpr uint64_t kOpsKeyAxisMask = 0xFFFFFF;
// Indoor business types of SetActiveBuildingInfo.
constexpr int32_t kOpsIndoorBusinessDetailed = 0;
constexpr int32_t kOpsIndoorBusinessParking = 1;
constexpr char kOpsDeactivatePrefix[] = "-1";
// The camera-frame textures of the augmented-reality foot view: names,
// pixel formats, graph ids and the sampler preset of both planes.
constexpr char kOpsArFootLumaName[] = "ARFoot";
// Each name is hashed together with the texture asset prefix into the guid its plane is registered
// under, so changing a name moves the plane to another guid.
constexpr char kOpsArFootChromaName[] = "ARFootUV";
constexpr int32_t kOpsArFootLumaGraphId = 2004;
constexpr int32_t kOpsArFootChromaGraphId = 2005;
constexpr int32_t kOpsArFootSamplerPreset = 7;
// The widest side a texture image takes (16-bit sizes).
constexpr uint32_t kOpsMaxTextureSide = 0xFFFF;

float OpsReadFloatLe(const uint8_t* p) {
  const uint32_t word = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  float value;
  memcpy(&value, &word, sizeof value);
  return value;
}

// The bytes are joined as unsigned values, because shifting a set top bit into a signed int is not
// portable; the cast comes last. FF FF FF FF gives -1.
int32_t OpsReadIntLe(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

double OpsReadDoubleLe(const uint8_t* p) {
  uint64_t word = 0;
  // Starts at the highest byte: each round shifts what was read so far up by eight bits, so p[0]
  // ends in the lowest byte.
  for (int32_t i = 7; i >= 0; --i) word = (word << 8) | p[i];
  double value;
  memcpy(&value, &word, sizeof value);
  return value;
}

bool OpsIsNaviState(int32_t state) {
  for (int32_t navi : kOpsNaviStates) {
    if (state == navi) return true;
  }
  return false;
}

bool OpsInStateRange(int32_t state) { return state >= veld::kBizStateRangeFirst && state <= veld::kBizStateRangeLast; }

// Modes 0, 2, 3 in states 8, 10, 1001..1998, or state 0 with flag 1.
bool OpsIsSpecialRenderState(const veld::MapModeState& s) {
  // Mode and state must both match: mode 2 in state 8 qualifies, mode 1 in state 8 does not, and
  // mode 0 in state 0 qualifies only while the flag is 1.
  const bool mode = s.mapMode == 0 || s.mapMode == 2 || s.mapMode == 3;
  const bool state =
      s.mapState == 8 || s.mapState == 10 || OpsInStateRange(s.mapState) || (s.mapState == 0 && s.bResignActive == 1);
  return mode && state;
}

// Zero, negative and NaN values count as no change, so a caller can pass 0 for a value it wants
// left alone. The comparison is made in double, so the epsilon is not rounded to float first.
bool OpsScaleChanged(float value, float old) {
  return value > 0.0f && fabs(static_cast<double>(value) - static_cast<double>(old)) > kOpsScaleEpsilon;
}

// Like its int and bool siblings, drops the write when there is no state machine or the table does
// not know the id. Callers can therefore pass on a null state machine without a check.
void OpsSetFloat(vitrel::StateMachine* states, int32_t id, float value) {
  if (states != nullptr && states->IsValidId(vitrel::kStateTableFloat, id)) states->SetFloat(id, value);
}

void OpsSetInt(vitrel::StateMachine* states, int32_t id, int32_t value) {
  if (states != nullptr && states->IsValidId(vitrel::kStateTableInt, id)) states->SetInt(id, value);
}

void OpsSetBool(vitrel::StateMachine* states, int32_t id, bool value) {
  if (states != nullptr && states->IsValidId(vitrel::kStateTableBool, id)) states->SetBool(id, value);
}

// Looks the factory up on each call. The returned pointer holds no reference of its own, since the
// local smart pointer ends here, so use it within the current call and do not store it. Null means
// that no table or no factory was found.
maco::LightFactory* OpsLightFactory(CorePointLights& lights) {
  vitrel::ComponentTable* table = lights.GetComponentTable();
  if (table == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> found = table->Find(maco::LightFactoryComponentKey());
  return dynamic_cast<maco::LightFactory*>(found.Get());
}

// The settings of `entry` at `level` for a light at (x, y).
maco::PointLightSettings OpsLightSettings(const PointLightLevel& entry, double x, double y) {
  maco::PointLightSettings settings;
  settings.x = x;
  settings.y = y;
  settings.height = entry.height;
  settings.red = entry.red;
  settings.green = entry.green;
  settings.blue = entry.blue;
  settings.first = entry.first;
  settings.second = entry.second;
  settings.third = entry.third;
  return settings;
}

void OpsMakeStatisticsRecord(char* out, size_t size, const veld::MapModeState& state) {
  // Three ints of at most 11 characters and 16 characters of fixed text need 50 bytes with the
  // terminator, so the 64-byte buffers of the caller hold any state.
  snprintf(out, size, "{\"m\":%d,\"t\":%d,\"s\":%d}", state.mapMode, state.mapTime, state.mapState);
}

// The building interface of the indoor scene of `sceneType`, reached
// through the component host the scene's plugin registered under
// `componentId`; empty when the host is missing or serves another scene
// than the live one of that type.
vitrel::SmartPtr<maco::IndoorBuildingInterface> OpsIndoorInterface(vitrel::ComponentTable* table,
                                                                   vitrel::SceneManager* scenes, int32_t componentId,
                                                                   int32_t sceneType) {
  if (table == nullptr || scenes == nullptr) return vitrel::SmartPtr<maco::IndoorBuildingInterface>();
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(componentId);
  if (!host) return vitrel::SmartPtr<maco::IndoorBuildingInterface>();
  // Compared, never read: the host's scene may be gone.
  vitrel::SmartPtr<vitrel::Scene> live = scenes->FindScene(sceneType);
  // The live scene is held by a smart pointer during the comparison, so its address cannot be
  // reused by another scene meanwhile. Only after a match is the host asked for its interface.
  if (!live || live.Get() != host->GetScene()) return vitrel::SmartPtr<maco::IndoorBuildingInterface>();
  return vitrel::QueryComponentAs<maco::IndoorBuildingInterface>(host.Get(), maco::GetIndoorBuildingInterfaceKey());
}

// Whether an indoor scene holds buildings: loaded ones (candidates or the
// active building) or groups its cull wants in view.
bool OpsIndoorHoldsData(maco::IndoorBuildingInterface* indoor) {
  // Accepts null, so the result of OpsIndoorInterface can be passed in unchecked. Groups in view
  // count even before any building of theirs is loaded.
  return indoor != nullptr && (indoor->HasBuildings() || indoor->GetVisibleGroupCount() > 0);
}

// One plane of a camera frame as a texture of the render system, registered
// under the guid of its name; false (nothing registered) without a render
// system or when the texture is refused.
bool OpsMakeCameraPlane(vitrel::Framework* framework, zrc::MapTextureResourceManager* textures, const char* name,
                        const uint8_t* bytes, size_t size, uint32_t width, uint32_t height, vitrel::PixelFormat format,
                        int32_t graphId) {
  vitrel::RenderSystem* system = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  // The image data takes a 32-bit length, so a larger size is refused here rather than cut off by
  // the cast further down.
  if (system == nullptr || textures == nullptr || size > UINT32_MAX) return false;
  // Adopt takes over the reference that CreateTexture hands out, so the texture is released on
  // each early return below.
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(system->CreateTexture());
  if (!texture) return false;
  vitrel::ImageData image;
  image.format = format;
  // The casts lose nothing for sides of at most 65535, the limit SplitArFootPlanes enforces.
  // Another caller has to keep to that limit too.
  image.width = static_cast<uint16_t>(width);
  image.height = static_cast<uint16_t>(height);
  // The resource keeps a copy of its own; rows are byte-aligned.
  image.unpack_alignment = 1;
  // The block only borrows the bytes, hence the const_cast. They must stay valid until Initialize
  // below has taken its copy.
  if (!image.data.SetData(const_cast<uint8_t*>(bytes), static_cast<uint32_t>(size), vitrel::kDataBlockBorrow)) {
    return false;
  }
  // The guid depends on nothing but the prefix and the name, so each new frame of a plane is
  // registered under the same key as the last one.
  const uint64_t guid = veld::StringToHashKey(std::string(maco::kTextureAssetPrefix) + name);
  vitrel::SmartPtr<vitrel::TextureResource> resource = vitrel::MakeSmart<vitrel::TextureResource>();
  if (!resource->Initialize(texture.Get(), image, false, graphId, vitrel::GPU_RES_TEXTURE)) return false;
  resource->SetGuid(guid);
  resource->SetSamplerPreset(kOpsArFootSamplerPreset);
  // The frame before this one is replaced.
  return textures->Register(guid, resource.Get());
}

}  // namespace

// ---------------------------------------------------------------------------
// Outside forms

bool DecodePointLightMessage(const uint8_t* bytes, size_t size, MsgDataSetPointLight* out) {
  // The length is checked once against the full message size, which covers the fixed reads below.
  // When the result is false, out has not been touched.
  if (bytes == nullptr || out == nullptr || size < kPointLightMessageBytes) return false;
  // The header takes 32 bytes: four ints at offsets 0, 4, 8 and 12, then two doubles at 16 and 24.
  // The level records follow it directly.
  out->lightId = OpsReadIntLe(bytes);
  out->lightType = OpsReadIntLe(bytes + 4);
  out->coordKind = OpsReadIntLe(bytes + 8);
  out->operation = OpsReadIntLe(bytes + 12);
  out->x = OpsReadDoubleLe(bytes + 16);
  out->y = OpsReadDoubleLe(bytes + 24);
  for (int32_t level = 0; level < kPointLightMessageLevels; ++level) {
    // Levels lie one after another with a stride of kPointLightLevelBytes, so level 2 starts at 32
    // + 2 * kPointLightLevelBytes.
    const uint8_t* p = bytes + 32 + static_cast<size_t>(level) * kPointLightLevelBytes;
    MsgDataSetPointLightLevel& entry = out->levels[level];
    entry.first = OpsReadFloatLe(p);
    entry.second = OpsReadFloatLe(p + 4);
    entry.third = OpsReadFloatLe(p + 8);
    // Colours stay raw bytes from 0 to 255 here; setPointLight scales them to 0 to 1. The byte at
    // offset 15 is skipped, so that the height starts at offset 16.
    entry.red = p[12];
    entry.green = p[13];
    entry.blue = p[14];
    entry.height = OpsReadFloatLe(p + 16);
  }
  return true;
}

bool SplitArFootPlanes(const CZvTextureDataBlock& block, CZvArFootPlanes* out) {
  // Past this check out is reset before anything else is looked at, so a refused block leaves an
  // empty plane record and not the values of an earlier frame.
  if (out == nullptr) return false;
  *out = CZvArFootPlanes();
  if (block.extra == nullptr || block.extraSize < kArFootExtraBytes) return false;
  // A negative side turns into a huge unsigned number and so fails the upper limit below; no
  // separate sign check is needed.
  const uint32_t width = static_cast<uint32_t>(OpsReadIntLe(block.extra));
  const uint32_t height = static_cast<uint32_t>(OpsReadIntLe(block.extra + 4));
  // Both planes need a side of at least 2 and at most 65535 pixels.
  if (width < 2 || height < 2 || width > kOpsMaxTextureSide || height > kOpsMaxTextureSide) return false;
  // Both sizes in 64 bits: two 32-bit sides cannot overflow them.
  const uint64_t luma = static_cast<uint64_t>(width) * height;
  // Chroma has half the width and half the height with two bytes per pixel, and odd sides round
  // down. A 640 by 480 frame has 307200 luma and 320 * 2 * 240 = 153600 chroma bytes; a 5 by 5
  // frame has 25 and 8.
  const uint64_t chroma = static_cast<uint64_t>(width / 2) * 2 * (height / 2);
  // The order matters: block.size - luma cannot wrap below zero because luma was compared with the
  // size first. A block longer than both planes is accepted and its rest ignored.
  if (block.data == nullptr || luma > block.size || chroma > block.size - luma) return false;
  out->width = width;
  out->height = height;
  out->lumaOffset = 0;
  out->lumaBytes = static_cast<size_t>(luma);
  out->chromaOffset = static_cast<size_t>(luma);
  out->chromaBytes = static_cast<size_t>(chroma);
  return true;
}

std::string GridKeyQuadkey(uint64_t key) {
  // The field has five bits and can reach 31, so it is cut to 20 digits. Level 0 gives an empty
  // name, which WriteTileNames skips.
  int32_t level = static_cast<int32_t>((key >> kOpsKeyLevelShift) & kOpsKeyLevelMask);
  if (level > kOpsMaxQuadkeyDigits) level = kOpsMaxQuadkeyDigits;
  const uint64_t column = key & kOpsKeyAxisMask;
  const uint64_t row = (key >> kOpsKeyRowShift) & kOpsKeyAxisMask;
  std::string name;
  name.reserve(static_cast<size_t>(level));
  // Goes from the highest bit down, so the first digit is the coarsest tile. Level 3 with column 5
  // (101) and row 3 (011) gives the digits 1, 2 and 3, hence the name "123".
  for (int32_t bit = level - 1; bit >= 0; --bit) {
    const int32_t digit = static_cast<int32_t>(2 * ((row >> bit) & 1) + ((column >> bit) & 1));
    name.push_back(static_cast<char>('0' + digit));
  }
  return name;
}

int32_t WriteTileNames(const uint64_t* keys, size_t count, uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length == 0) return 0;
  // Clearing the whole buffer first supplies the 0 byte after each name and leaves a count of 0
  // when nothing is written.
  memset(buffer, 0, length);
  // Byte 0 is reserved for the count, which is known only after the loop.
  size_t position = 1;
  int32_t written = 0;
  // Null keys are taken as an empty list, which matters because data() of an empty vector may be
  // null.
  for (size_t i = 0; keys != nullptr && i < count; ++i) {
    const std::string name = GridKeyQuadkey(keys[i]);
    if (name.empty()) continue;
    // One length byte, the digits and a 0 byte; a name reaching the end
    // of the buffer ends the list.
    if (position + name.size() + 2 >= length) break;
    // With a 16-byte buffer and 5-digit names, the first entry takes bytes 1 to 7 and the second
    // bytes 8 to 14. A third would need 15 + 5 + 2 = 22 bytes and ends the list.
    buffer[position] = static_cast<uint8_t>(name.size());
    memcpy(buffer + position + 1, name.data(), name.size());
    position += name.size() + 2;
    ++written;
  }
  // Byte 0 holds the count (at most 255 names fit a length byte's list).
  buffer[0] = static_cast<uint8_t>(written);
  return written;
}

// Maps a layer type to the scene type whose visible grids GetTileNames lists. Several layers can
// share a scene, as 12 to 15 and 56 do with scene 15; a layer without an entry gives 0.
int32_t TileNameSceneOfLayer(int32_t layerType) {
  switch (layerType) {
    case 1:
      return 1;
    case 2:
    case 5:
      return 2;
    case 3:
      return 3;
    case 4:
      return 8;
    case 7:
      return 12;
    case 8:
      return 9;
    case 12:
    case 13:
    case 14:
    case 15:
    case 56:
      return 15;
    case 19:
      return 21;
    case 25:
      return 24;
    case 36:
      return 28;
    case 38:
      return 30;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Scales

float CZvMapOperations::adaptMapScreenToLon(double lonPerPixel, int32_t level) const {
  const void* self = static_cast<const void*>(&m_framework);
  VELD_LOGI(kFrameworkLogTag, "[this=%p]adaptMapScreenToLon begin, longitudePerpixel %f, maplevel %d", self,
            lonPerPixel, level);
  CZvMapCameraControl* camera =
      const_cast<CZvMapUserParameter&>(*m_framework.GetUserParameter()).getCameraControlSet()->current();
  // The longitude span is tested through a negated range, so NaN is refused too. The camera is
  // checked here as well, before its level tables are read, and each refusal returns the neutral
  // scale 1.0.
  if (level < kOpsMinScaleLevel || level > kOpsMaxScaleLevel ||
      !(lonPerPixel > 0.0 && lonPerPixel < kOpsMaxLonPerPixel) || camera == nullptr) {
    VELD_LOGI(kFrameworkLogTag, "[this=%p]adaptMapScreenToLon paramter warnning0", self);
    return 1.0f;
  }
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  veld::LonLatToP20(kOpsReferenceLon, kOpsReferenceLat, 0.0, kOpsWorldLevel, x, y, z);
  // Only x is used from the projected point; y and z are filled because the converter returns all
  // three.
  const double unitsPerDegree = x / kOpsReferenceDegrees;
  // The scale is the number of world units the host wants in a pixel divided by the number the
  // camera has at this level. If the host's pixel spans 8 units and the camera's 4, the scale is
  // 2.0; a level without a positive size falls back to 1.0.
  const double unitsPerPixel = camera->levelTables().unitsPerPixel(level);
  const float scale =
      unitsPerPixel > 0.0 ? static_cast<float>(static_cast<float>(unitsPerDegree * lonPerPixel) / unitsPerPixel) : 1.0f;
  VELD_LOGI(kFrameworkLogTag, "[this=%p]adaptMapScreenToLon end, longitudePerpixel = %f fZoomScale = %f", self,
            lonPerPixel, static_cast<double>(scale));
  return scale;
}

void CZvMapOperations::SetMapScaleAndTextScale(float mapScale, float lonPerPixel, float textScale, float density) {
  // A usable longitude span wins over the mapScale argument, which is then overwritten. With a
  // span of 0 or below, or of 360 and more, the mapScale passed in stays in force.
  if (lonPerPixel > 0.0f && lonPerPixel < static_cast<float>(kOpsMaxLonPerPixel)) {
    mapScale = adaptMapScreenToLon(lonPerPixel, kOpsHostScaleLevel);
  }
  vitrel::StateMachine* states =
      m_framework.GetRenderFramework() != nullptr ? m_framework.GetRenderFramework()->GetStateMachine() : nullptr;
  CZvMapCameraControl* camera = m_framework.GetUserParameter()->getCameraControlSet()->current();
  // The old values are read before anything is written. Without a camera or a state machine they
  // are 0, so any positive value above the epsilon differs from them.
  const float oldMapScale = camera != nullptr ? camera->param().logicalZoomScale : 0.0f;
  const float oldTextScale = states != nullptr ? states->GetFloat(vitrel::kFloatStateTextScale) : 0.0f;
  const float oldDensity = states != nullptr ? states->GetFloat(vitrel::kFloatStateViewDpi) : 0.0f;
  if (m_framework.IsTraceSetting()) {
    VELD_LOGI(kFrameworkLogTag,
              "[this=%p][engineid=%d]m_bTextScaleExt=%d, mapscale=%f, textscale=%f, dip=%f, longitudePerpixel=%f, old "
              "mapscale=%f, textscale=%f, dip=%f",
              static_cast<void*>(&m_framework), m_framework.GetEngineId(),
              states != nullptr && states->GetBool(vitrel::kBoolStateExternalTextScale) ? 1 : 0,
              static_cast<double>(mapScale), static_cast<double>(textScale), static_cast<double>(density),
              static_cast<double>(lonPerPixel), static_cast<double>(oldMapScale), static_cast<double>(oldTextScale),
              static_cast<double>(oldDensity));
  }
  // A map scale can only change with a camera to put it in, whereas text scale and density are
  // compared even without a state machine, whose writes are then dropped.
  const bool mapChanged = camera != nullptr && OpsScaleChanged(mapScale, oldMapScale);
  const bool textChanged = OpsScaleChanged(textScale, oldTextScale);
  const bool densityChanged = OpsScaleChanged(density, oldDensity);
  if (mapChanged) {
    // The order counts: the scale is set, the camera recalculated, and only then is the scale read
    // back for the derived states, so that they follow what the camera holds and not what was
    // asked for.
    camera->SetScreenLogicalScale(mapScale);
    camera->recalculate();
    const float scale = camera->param().logicalZoomScale;
    const double u12 = camera->unitsPerPixelAt(kOpsGlobalScaleLevel, scale);
    // The global zoom scale is 256 divided by the units per pixel at level 12 and by 2.8. With 4
    // units per pixel that is 256 / 4 / 2.8, about 22.86. A size of 0 or below stores 0 and avoids
    // the division.
    OpsSetFloat(states, vitrel::kFloatStateGlobalZoomScale,
                u12 > 0.0 ? static_cast<float>(kOpsTileSize / u12 / kOpsGlobalScaleDivisor) : 0.0f);
    OpsSetFloat(states, vitrel::kFloatStateLevel19UnitsPerPixel,
                static_cast<float>(camera->unitsPerPixelAt(kOpsLevel19, scale)));
  }
  if (textChanged) {
    const float enlarge = states != nullptr ? states->GetFloat(vitrel::kFloatStateTextEnlargeScale) : 1.0f;
    // The state machine gets the host's scale multiplied by the enlarge factor, while the label
    // state gets the host's value alone: 1.2 with a factor of 1.5 is stored as 1.8 and as 1.2.
    OpsSetFloat(states, vitrel::kFloatStateTextScale, enlarge * textScale);
    m_framework.GetUserParameter()->GetLabelState().SetLabelScale(textScale);
  }
  if (densityChanged) OpsSetFloat(states, vitrel::kFloatStateViewDpi, density);
  // What the tile caches and the view read back.
  m_framework.GetHostSettings()->SetMapScaleAndTextScale(
      mapChanged ? mapScale : m_framework.GetHostSettings()->GetMapScale(),
      textChanged ? textScale : m_framework.GetHostSettings()->GetTextScale());
  // Repeated calls with the same values end here, which spares the label mode change and the
  // clearing of the cache below.
  if (!mapChanged && !textChanged && !densityChanged) return;
  if (CZvLabelControler* labels = m_framework.GetViewControlers()->GetLabelControler()) labels->ChangeTextMode();
  if (CZvCacheControler* cache = m_framework.GetViewControlers()->GetCacheControler()) cache->ClearPoiGpuCache();
  // A new text scale alone needs neither of these steps: it stops after the labels and the POI
  // cache.
  if (mapChanged || densityChanged) {
    m_framework.GetUserParameter()->RequireRenderFrames(veld::kBizFrameRequestOne);
    if (m_framework.GetRenderFramework() != nullptr)
      m_framework.GetRenderFramework()->NotifyChange(veld::kBizSceneAll, veld::kSceneOpScaleChanged, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Map mode state

void CZvMapOperations::UpdateMapModeState(const veld::MapModeState& state) {
  // Kept as a copy, because setMapModeState below replaces the stored state while the old one is
  // still needed for the comparison, the statistics and the state transition.
  const veld::MapModeState old = m_framework.GetUserParameter()->getMapModeState();
  const bool changed = state != old;
  vitrel::StateMachine* states =
      m_framework.GetRenderFramework() != nullptr ? m_framework.GetRenderFramework()->GetStateMachine() : nullptr;

  // Runs before the test for a change, so a call that repeats the current mode is recorded too,
  // with equal new and old records.
  orvo_app::IStatisticsService* statistics = orvo_app::GetStatisticsService();
  if (statistics != nullptr &&
      statistics->isEnabled(orvo_app::kStatisticsMainTypeMap, orvo_app::kStatisticsSubTypeMap)) {
    char newRecord[64];
    char oldRecord[64];
    OpsMakeStatisticsRecord(newRecord, sizeof newRecord, state);
    OpsMakeStatisticsRecord(oldRecord, sizeof oldRecord, old);
    // Two inner records of at most 49 characters and 23 characters of fixed text need 122 bytes
    // with the terminator, so 160 are enough. A longer inner record has to be counted in here.
    char record[160];
    snprintf(record, sizeof record, "{\"newMode\":%s,\"oldMode\":%s}", newRecord, oldRecord);
    orvo_app::ScopedStatisticsEvent event(statistics, orvo_app::kStatisticsMainTypeMap,
                                          orvo_app::kStatisticsSubTypeMap);
    event.addInt("engineId", m_framework.GetEngineId());
    event.addText("updateMode", record);
  }

  if (changed) {
    // The subway selection survives only a change into one of the special render states; any other
    // new mode clears it before the scenes are notified.
    if (!OpsIsSpecialRenderState(state)) OpsSetBool(states, vitrel::kBoolStateSubwaySelected, false);
    if (state.mapState != old.mapState) {
      // The cache controller is told only when the state itself differs; a change of mode or time
      // alone does not reach it.
      MapCacheController::getInstance()->onMapStateChanged(old.mapState, state.mapState);
      if (!OpsIsNaviState(state.mapState) && OpsIsNaviState(old.mapState)) {
        VELD_LOGI(kFrameworkLogTag, "[this=%p]Exit Navi State. old mapState : %d, new mapState : %d",
                  static_cast<void*>(&m_framework), old.mapState, state.mapState);
      }
    }
    // The stored mode and the int states are all written before NotifyChange, so a scene that
    // reads them while handling the operation finds the new mode.
    m_framework.GetUserParameter()->setMapModeState(state);
    m_framework.GetInnerMapEnv()->setCurrentModeState(state);
    OpsSetInt(states, vitrel::kIntStateMapMode, state.mapMode);
    OpsSetInt(states, vitrel::kIntStateMapState, state.mapState);
    OpsSetInt(states, vitrel::kIntStateMapTime, state.mapTime);
    // Two combined keys are kept beside the single values. The mode and state key written next is
    // the one looked up in the indoor tables at the end of this method.
    OpsSetInt(states, vitrel::kIntStateMapModeTimeState, veld::MapModeTimeStateKey(state));
    OpsSetInt(states, vitrel::kIntStateMapModeState, veld::MapModeStateKey(state));
    if (m_framework.GetRenderFramework() != nullptr) {
      m_framework.GetRenderFramework()->NotifyChange(veld::kBizSceneAll, veld::kSceneOpMapModeStateChanged, nullptr);
    }
    const bool landscape = states != nullptr && states->GetBool(vitrel::kBoolStateLandscapeViewport);
    m_framework.GetUserParameter()->UpdateDpiConfig(landscape ? kOpsDensityLandscape : kOpsDensityPortrait);
  } else {
    // The flag word is kept even when nothing else changed.
    m_framework.GetUserParameter()->setMapModeState(state);
    m_framework.GetInnerMapEnv()->setCurrentModeState(state);
  }

  // From here on the steps run for an unchanged mode too, so indoor buildings that do not fit the
  // mode are also dropped by a repeated call.
  const int32_t current = m_framework.GetUserParameter()->getMapModeState().mapState;
  bool keepsIndoor = OpsInStateRange(current);
  for (int32_t kept : kOpsIndoorKeepStates) keepsIndoor = keepsIndoor || current == kept;
  if (!keepsIndoor && m_framework.GetRenderFramework() != nullptr) {
    m_framework.GetRenderFramework()->NotifyChange(veld::kBizSceneIndoorParking, veld::kSceneOpDeactivateIndoor,
                                                   nullptr);
  }
  // The detailed indoor building goes when an indoor scene holds buildings
  // but the new mode has neither indoor configuration.
  if (m_framework.GetRenderFramework() == nullptr) return;
  vitrel::ComponentTable* table = m_framework.GetMapCoreRegistrations()->GetComponentTable();
  vitrel::SceneManager* scenes = m_framework.GetRenderFramework()->GetSceneManager();
  // The interfaces are temporaries that live until the end of this full expression, so the raw
  // pointers stay valid during the checks. Do not move them out of it without keeping the smart
  // pointers. The parking scene is asked only when the detailed one holds nothing.
  const bool holdsData =
      OpsIndoorHoldsData(
          OpsIndoorInterface(table, scenes, maco::GetSeniorIndoorComponentId(), maco::kIndoorDetailSceneType).Get()) ||
      OpsIndoorHoldsData(
          OpsIndoorInterface(table, scenes, maco::GetIndoorParkingComponentId(), maco::kIndoorParkingSceneType).Get());
  if (!holdsData) return;
  // Without the runtime tables or the state machine this stays false, and the building is then
  // deactivated. One entry for the key in either table is enough to keep it.
  bool configured = false;
  if (m_framework.GetRuntimeState() != nullptr && states != nullptr) {
    const maco::RuntimeStateTables& tables = m_framework.GetRuntimeState()->GetTables();
    const int32_t key = states->GetInt(vitrel::kIntStateMapModeState);
    configured = tables.indoorFirst.count(key) != 0 || tables.indoorSecond.count(key) != 0;
  }
  if (!configured)
    m_framework.GetRenderFramework()->NotifyChange(veld::kBizSceneSeniorIndoor, veld::kSceneOpDeactivateIndoor,
                                                   nullptr);
}

// ---------------------------------------------------------------------------
// Indoor building

void CZvMapOperations::SetActiveBuildingInfo(maco::IndoorBuilding* building) {
  if (building == nullptr) return;
  vitrel::StateMachine* states =
      m_framework.GetRenderFramework() != nullptr ? m_framework.GetRenderFramework()->GetStateMachine() : nullptr;
  // The starting value serves business types other than 0 and 1. Type 1 goes to the senior indoor
  // scene, and type 0 follows the active scene in the state, with the senior indoor scene as its
  // fallback.
  int32_t scene = veld::kBizSceneIndoorParking;
  if (building->business_type == kOpsIndoorBusinessDetailed) {
    // The scene the state names takes the building only when it is one of
    // the two indoor scenes: another scene would read the building as an
    // argument of its own.
    const int32_t active = states != nullptr ? states->GetInt(vitrel::kIntStateIndoorActiveScene) : 0;
    scene = (active == veld::kBizSceneIndoorParking || active == veld::kBizSceneSeniorIndoor)
                ? active
                : veld::kBizSceneSeniorIndoor;
  } else if (building->business_type == kOpsIndoorBusinessParking) {
    scene = veld::kBizSceneSeniorIndoor;
  }
  VELD_LOGI(kFrameworkLogTag,
            "[this=%p]setIndoorBuildingToBeActive sceneId %d, businessType %d, floorName %s, poiId %s, index %d",
            static_cast<void*>(&m_framework), scene, building->business_type, building->floor_name.c_str(),
            building->building_id.c_str(), building->current_floor);
  // Every id that begins with "-1" asks for deactivation, as "-1" itself.
  const bool deactivate = building->building_id.compare(0, 2, kOpsDeactivatePrefix) == 0;
  // The comparison above looks at two characters at most, so it also works on shorter ids. An
  // empty id does not match the prefix and goes to activation.
  if (m_framework.GetRenderFramework() != nullptr) {
    if (deactivate) {
      m_framework.GetRenderFramework()->NotifyChange(scene, veld::kSceneOpDeactivateIndoor, nullptr);
    } else {
      // The scene receives the building itself as the argument of the operation, by raw pointer,
      // so the caller has to keep it alive for the duration of this call.
      m_framework.GetRenderFramework()->NotifyChange(scene, veld::kSceneOpActivateIndoor, building);
    }
  }
  m_framework.GetUserParameter()->RequireRenderFrames(veld::kBizFrameRequestIndoor);
}

// ---------------------------------------------------------------------------
// Point lights

void CZvMapOperations::setPointLight(const MsgDataSetPointLight& input) {
  if (input.lightId == kPointLightNoId) return;
  // Works on a copy, because the coordinates may be rewritten to degrees below while the input is
  // const.
  MsgDataSetPointLight message = input;
  if (m_framework.IsTraceSetting()) {
    VELD_LOGI(kFrameworkLogTag, "[this=%p][engineid=%d]LightIdAndType={%d,%d} pos2d={%lf, %lf}",
              static_cast<void*>(&m_framework), m_framework.GetEngineId(), message.lightId, message.lightType,
              message.x, message.y);
  }
  // The factory gets longitude and latitude in either case; positions of any other coordinate kind
  // pass through unchanged and must already be in degrees.
  if (message.coordKind == kPointLightCoordP20) {
    double lon = 0.0;
    double lat = 0.0;
    veld::Pixel20ToLonLat(message.x, message.y, true, lon, lat);
    message.x = lon;
    message.y = lat;
  }
  // Filled completely before the operation is looked at: it supplies the settings for an existing
  // light and becomes the stored entry for a new one.
  PointLightEntry fresh;
  fresh.lightId = message.lightId;
  for (int32_t level = 0; level < kPointLightMessageLevels; ++level) {
    const MsgDataSetPointLightLevel& in = message.levels[level];
    PointLightLevel& out = fresh.levels[level];
    out.first = in.first;
    out.second = in.second;
    out.third = in.third;
    // Maps the byte range to 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
    out.red = static_cast<float>(in.red / kOpsColorScale);
    out.green = static_cast<float>(in.green / kOpsColorScale);
    out.blue = static_cast<float>(in.blue / kOpsColorScale);
    out.alpha = 1.0f;
    out.height = in.height;
  }
  // Only a removal acts without a light type of the two kinds.
  const bool typeKnown = message.lightType >= 0 && message.lightType < maco::LightFactory::kLightTypes;
  // An unknown type must not get further, since it would index the handle array out of range. A
  // removal may pass because it goes through all types by itself.
  if (!typeKnown && message.operation != kPointLightOpRemove) return;

  CZvMapCameraControl* camera = m_framework.GetUserParameter()->getCameraControlSet()->current();
  const float zoom = camera != nullptr ? camera->param().zoomLevel : 0.0f;
  // The fraction of the zoom is dropped, so 5.7 counts as level 5. No camera, or a zoom of 0 or
  // below, selects level 0, and a zoom at or past the table's end selects its last level.
  int32_t level = zoom > 0.0f && zoom < static_cast<float>(kPointLightLevels) ? static_cast<int32_t>(zoom) : 0;
  if (zoom >= static_cast<float>(kPointLightLevels)) level = kPointLightLevels - 1;

  CorePointLights& lights = m_framework.GetUserParameter()->GetPointLights();
  maco::LightFactory* factory = OpsLightFactory(lights);
  // This is the last exit before BeginBatch. From there on the code runs straight through to
  // EndBatch, and a return added in between would leave the batch open.
  if (factory == nullptr) {
    VELD_LOGE("style.update", "[this=%p]lightFactory is NULL", static_cast<void*>(&m_framework));
    return;
  }
  factory->BeginBatch();
  // The 0 stands in only for a removal with an unknown type, whose branch does not use this index.
  const int32_t type = typeKnown ? message.lightType : 0;
  PointLightEntry* record = nullptr;
  for (PointLightEntry& entry : lights.GetEntries()) {
    // Points into the entry list itself, so handle changes are stored directly. AddPointLight may
    // move the entries, but it is called only when no record was found.
    if (entry.lightId == message.lightId) record = &entry;  // the last match wins
  }
  if (record != nullptr) {
    switch (message.operation) {
      // Releases the handles of both kinds but leaves the record in the list. Clearing each handle
      // prevents a second release and lets a later set operation create a light in the same record
      // again.
      case kPointLightOpRemove:
        for (int32_t t = 0; t < maco::LightFactory::kLightTypes; ++t) {
          if (record->handles[t] != nullptr) factory->ReleaseLight(t, record->handles[t]);
          record->handles[t] = nullptr;
        }
        break;
      // The light is switched off but its handle stays, so UpdateLightsForLevel can recognise it
      // and pass over it.
      case kPointLightOpOff:
        if (record->handles[type] != nullptr) factory->SwitchOff(type, record->handles[type]);
        break;
      case kPointLightOpSet:
        // A light is created only when this record has none of the type yet. Creation can fail,
        // hence the second check before the handle is used.
        if (record->handles[type] == nullptr) record->handles[type] = factory->CreateLight(type);
        if (record->handles[type] != nullptr) {
          factory->SetLight(type, record->handles[type], OpsLightSettings(fresh.levels[level], message.x, message.y));
          factory->Commit(type, record->handles[type]);
        }
        break;
      default:
        break;
    }
  } else if (message.operation == kPointLightOpSet) {
    fresh.handles[type] = factory->CreateLight(type);
    if (fresh.handles[type] != nullptr) {
      factory->SetLight(type, fresh.handles[type], OpsLightSettings(fresh.levels[level], message.x, message.y));
      factory->Commit(type, fresh.handles[type]);
      // Added last, when the handle is already in the entry, so the list does not receive a record
      // whose light could not be created.
      lights.AddPointLight(fresh);
    }
  }
  factory->EndBatch();
}

void CZvMapOperations::UpdateLightsForLevel(int32_t previous, int32_t level) {
  // Both ends are checked because level indexes the settings of each entry directly; an equal
  // previous level means there is nothing to send again.
  if (previous == level || level < 0 || level >= kPointLightLevels) return;
  CorePointLights& lights = m_framework.GetUserParameter()->GetPointLights();
  maco::LightFactory* factory = OpsLightFactory(lights);
  if (factory == nullptr) return;
  for (PointLightEntry& entry : lights.GetEntries()) {
    for (int32_t type = 0; type < maco::LightFactory::kLightTypes; ++type) {
      void* handle = entry.handles[type];
      // A slot without a light and a light that was switched off are both skipped, so a level
      // change does not send new settings to a light that is meant to be dark.
      if (handle == nullptr || factory->IsSwitchedOff(type, handle)) continue;
      factory->UpdateLevel(type, handle, OpsLightSettings(entry.levels[level], 0.0, 0.0));
      factory->Commit(type, handle);
    }
  }
}

// ---------------------------------------------------------------------------
// Language and viewport

void CZvMapOperations::SetLanguage(const std::string& language, int32_t languageType) {
  // The tag alone decides here. Setting the current tag again ends at once and spares the reset of
  // caches and labels below.
  if (language == m_framework.GetUserParameter()->GetViewTexts().GetLanguage()) return;
  // A tag longer than the view takes leaves the view in its language.
  if (!m_framework.GetUserParameter()->GetViewTexts().SetLanguage(language)) {
    VELD_LOGW(kFrameworkLogTag, "[this=%p]language tag of %zu bytes refused (at most %zu)", static_cast<void*>(this),
              language.size(), CoreViewTexts::kMaxLanguageBytes);
    return;
  }
  vitrel::StateMachine* states =
      m_framework.GetRenderFramework() != nullptr ? m_framework.GetRenderFramework()->GetStateMachine() : nullptr;
  // The new language is in the view texts, the state and the setup record before any cache is
  // emptied, so whatever is rebuilt afterwards finds the new one.
  OpsSetInt(states, vitrel::kIntStateLanguage, languageType);
  m_framework.GetUserParameter()->GetSetupRecord().SetLanguage(language);
  if (CZvCacheControler* cache = m_framework.GetViewControlers()->GetCacheControler()) cache->ResetAll();
  if (CZvLabelControler* labels = m_framework.GetViewControlers()->GetLabelControler()) labels->ResetLabels();
  if (DataAccessMgr* access = maco::GetDataAccessMgr(m_framework.GetRenderFramework()))
    access->ClearFontAllCache(false);
  // Set before the refresh is requested, so the relayout flag is already up when the labels are
  // refreshed.
  OpsSetBool(states, vitrel::kBoolStateLabelsRelayout, true);
  m_framework.GetUserParameter()->GetLabelState().GetRefreshController()->refreshLabelImmediately(
      veld::kBizRefreshSourceLanguage);
}

void CZvMapOperations::OnViewportChanged() {
  // The camera holds the new viewport by now.
  UpdateScreenRect();
  m_framework.GetUserParameter()->RequestLabelRecollect();
  vitrel::StateMachine* states =
      m_framework.GetRenderFramework() != nullptr ? m_framework.GetRenderFramework()->GetStateMachine() : nullptr;
  // In naked-eye mode the work ends with the screen rectangle and the label recollection; the
  // refresh, the grid reset, the LOD and the zoom scale below are left out.
  if (states != nullptr && states->GetBool(vitrel::kBoolStateNakedEye)) return;
  m_framework.GetUserParameter()->RequestLabelRecollect();
  m_framework.GetUserParameter()->GetLabelState().GetRefreshController()->refreshLabelImmediately(
      veld::kBizRefreshSourceViewport);
  OpsSetBool(states, vitrel::kBoolStateLabelsRelayout, true);
  if (m_framework.GetRenderFramework() != nullptr) {
    m_framework.GetRenderFramework()->NotifyChange(veld::kBizSceneAll, veld::kSceneOpResetVisibleGrid, nullptr);
  }
  // The LOD factors depend on the viewport: recomputed on the next update.
  if (PerformanceControler* performance =
          m_framework.GetControlerRegistry()->FindAs<PerformanceControler>(kControlerPerformance)) {
    performance->MarkLodDirty();
  }
  // The posture's map zoom scale again, so that it is applied to the new
  // viewport.
  vitrel::SmartPtr<veld::IInterfaceBase> facet = veld::GetMapFacet(m_framework.GetView(), veld::kMapPostureFacetId);
  if (auto* posture = dynamic_cast<veld::IMapPosture*>(facet.Get())) {
    posture->setMapZoomScale(posture->getMapZoomScale());
  }
}

// ---------------------------------------------------------------------------
// Texture data

bool CZvMapOperations::SetTextureData(const CZvTextureDataBlock& block, int32_t type, const std::string& name,
                                      bool flag) {
  OrvoTextureBinder* textures = m_framework.GetBinders()->GetTextureBinder();
  // Stays false when the data is refused or there is no texture binder, and is the return value of
  // the method.
  bool taken = false;
  bool batch = false;
  for (int32_t batchType : kOpsBatchTextureTypes) batch = batch || type == batchType;
  // Camera frames do not go through the texture binder, so they work without one, and the name and
  // flag arguments have no effect on them.
  if (type == kTextureDataArFoot) {
    // The block's length is checked before any plane is read.
    CZvArFootPlanes planes;
    if (!SplitArFootPlanes(block, &planes)) {
      VELD_LOGW(kFrameworkLogTag, "[this=%p]camera frame refused: %zu bytes, %zu extra bytes",
                static_cast<void*>(&m_framework), block.size, block.extraSize);
    } else {
      // Luminance at full size, interleaved chroma at half size.
      const bool luma =
          OpsMakeCameraPlane(m_framework.GetRenderFramework(), m_framework.GetTextureResourceManager(),
                             kOpsArFootLumaName, block.data + planes.lumaOffset, planes.lumaBytes, planes.width,
                             planes.height, vitrel::kPixelFormatLuminance8, kOpsArFootLumaGraphId);
      // Evaluated apart from the luma result, so this plane is attempted even when the other one
      // failed. The frame counts as taken only when both succeeded.
      const bool chroma = OpsMakeCameraPlane(m_framework.GetRenderFramework(), m_framework.GetTextureResourceManager(),
                                             kOpsArFootChromaName, block.data + planes.chromaOffset, planes.chromaBytes,
                                             planes.width / 2, planes.height / 2, vitrel::kPixelFormatLuminanceAlpha8,
                                             kOpsArFootChromaGraphId);
      taken = luma && chroma;
      if (!taken) {
        VELD_LOGW(kFrameworkLogTag, "[this=%p]camera frame %ux%u not made into textures",
                  static_cast<void*>(&m_framework), planes.width, planes.height);
      }
    }
  } else if (textures != nullptr && (block.data != nullptr || block.size == 0)) {
    // Reached with null data only when the size is 0. The batch call takes no flag, so the flag
    // matters for single textures alone.
    if (batch) {
      textures->SetTextureBatch(type, name, block.data, block.size);
    } else {
      textures->SetTexture(type, name, block.data, block.size, flag);
    }
    // Means that the binder was handed the data; its calls report nothing back here.
    taken = true;
  }
  // The notifications and the frame request below do not depend on taken; they also run after
  // refused data.
  if (type == kOpsTextureTypeTraffic && m_framework.GetRenderFramework() != nullptr) {
    m_framework.GetRenderFramework()->NotifyChange(veld::kBizSceneStandard, veld::kSceneOpTextureChanged, nullptr);
    m_framework.GetRenderFramework()->NotifyChange(veld::kBizSceneTraffic, veld::kSceneOpTextureChanged, nullptr);
  }
  m_framework.GetUserParameter()->RequireRenderFrames(veld::kBizFrameRequestOne);
  return taken;
}

bool CZvMapOperations::GetTrafficTextureData(std::vector<uint8_t>* out) {
  if (out == nullptr) return false;
  // Cleared before the first lookup, so each failure past this point leaves an empty vector and
  // not the bytes of an earlier call.
  out->clear();
  OrvoTextureBinder* textures = m_framework.GetBinders()->GetTextureBinder();
  if (textures == nullptr) return false;
  maco::TextureResourceRef texture = textures->RequireCommonTexture(kOpsCommonTypeTraffic);
  const vitrel::ImageData* image = texture ? texture->GetImage() : nullptr;
  if (image == nullptr || image->data.data() == nullptr) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(image->data.data());
  // Copies the bytes out, so the result stays valid when the texture is later replaced or
  // released.
  out->assign(bytes, bytes + image->data.size());
  return true;
}

bool CZvMapOperations::IsTextureReady(const std::string& name) {
  OrvoTextureBinder* textures = m_framework.GetBinders()->GetTextureBinder();
  if (textures == nullptr) return false;
  // A missing texture and one in any other state both give false, so the caller cannot tell the
  // two apart.
  maco::TextureResourceRef texture = textures->FindTexture(kOpsCommonTypeReady, name.c_str());
  return texture && texture->GetState() == kOpsTextureStateReady;
}

// ---------------------------------------------------------------------------
// Names

void CZvMapOperations::GetTileNames(uint8_t* buffer, int32_t length, int32_t layerType) {
  if (buffer == nullptr || length <= 0) return;
  std::vector<uint64_t> keys;
  vitrel::SceneManager* scenes =
      m_framework.GetRenderFramework() != nullptr ? m_framework.GetRenderFramework()->GetSceneManager() : nullptr;
  vitrel::SmartPtr<vitrel::Scene> scene =
      scenes != nullptr ? scenes->FindScene(TileNameSceneOfLayer(layerType)) : vitrel::SmartPtr<vitrel::Scene>();
  // A missing scene and a scene of another class both give null here, which leads to an empty key
  // list.
  auto* mapScene = dynamic_cast<maco::MapCoreScene*>(scene.Get());
  vitrel::SmartPtr<maco::TileGroup> grids = mapScene != nullptr ? mapScene->GetVisibleGrids() : nullptr;
  if (grids) {
    for (size_t i = 0; i < grids->Count(); ++i) {
      vitrel::SmartPtr<maco::GridBase> grid = grids->GetAt(i);
      // The grid's guid is used as its key, from which the level, row and column of the name are
      // taken.
      if (grid) keys.push_back(grid->GetGuid());
    }
  }
  // Called even without keys, so the caller's buffer is cleared and its count byte is 0.
  WriteTileNames(keys.data(), keys.size(), buffer, static_cast<size_t>(length));
}

void CZvMapOperations::GetServiceNames(uint8_t* buffer, int32_t length, int32_t type) {
  if (buffer == nullptr || length <= 0) return;
  // Comes before the checks, so each later exit leaves a buffer of zeros for the caller to read.
  memset(buffer, 0, static_cast<size_t>(length));
  // The slot doubles as the marker for a known type: a type other than the two below leaves -1.
  // The test further down checks that first, so -1 never indexes the slots.
  int32_t slot = -1;
  int32_t component = 0;
  int32_t sceneType = 0;
  if (type == kOpsServiceParking) {
    slot = kFwSlotIndoorParking;
    component = maco::GetIndoorParkingComponentId();
    sceneType = maco::kIndoorParkingSceneType;
  } else if (type == kOpsServiceIndoor) {
    slot = kFwSlotIndoorMap;
    component = maco::GetSeniorIndoorComponentId();
    sceneType = maco::kIndoorDetailSceneType;
  }
  if (slot < 0 || !m_framework.GetUserServices()->serviceSlots[slot] || m_framework.GetRenderFramework() == nullptr)
    return;
  // The service's scene writes its visible buildings.
  vitrel::SmartPtr<maco::IndoorBuildingInterface> indoor =
      OpsIndoorInterface(m_framework.GetMapCoreRegistrations()->GetComponentTable(),
                         m_framework.GetRenderFramework()->GetSceneManager(), component, sceneType);
  if (indoor) indoor->SerializeFloorGrids(buffer, static_cast<size_t>(length));
}

// ---------------------------------------------------------------------------
// 3D filter and screen

void CZvMapOperations::Set3DFilter(bool enable, const veld::MsgData3DFilter& record) {
  if (enable) m_framework.GetUserParameter()->Set3DFilter(record);
}

void CZvMapOperations::UpdateScreenRect() {
  // Without a camera the rectangle is stored in its default form and replaces the previous one.
  veld::Rect<int32_t> rect;
  if (CZvMapCameraControl* camera = m_framework.GetUserParameter()->getCameraControlSet()->current()) {
    const CamViewport& viewport = camera->param().viewport;
    rect.left = viewport.left;
    rect.top = viewport.top;
    // The viewport has a width and a height, the rectangle has edges: left 10 and width 100 give
    // right 110.
    rect.right = viewport.left + viewport.width;
    rect.bottom = viewport.top + viewport.height;
  }
  // The rectangle is finished before the lock is taken, so the mutex covers only the copy and no
  // camera access.
  std::lock_guard<std::mutex> lock(m_screenRectMutex);
  m_screenRect = rect;
}

veld::Rect<int32_t> CZvMapOperations::GetScreenRect() {
  // The return value is copied before the guard releases the mutex, so a reader never gets a mix
  // of two rectangles.
  std::lock_guard<std::mutex> lock(m_screenRectMutex);
  return m_screenRect;
}

// ---------------------------------------------------------------------------
// Business data

void CZvMapOperations::ProcessBusiness(int32_t type, int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
  // Kept before forwarding and regardless of whether a consumer exists, so the latest values of a
  // kept type are recorded in either case.
  if (CZvBusinessValues::IsKept(type)) {
    veld::MapParameter applied;
    applied.value1 = value1;
    applied.value2 = value2;
    applied.value3 = value3;
    applied.value4 = value4;
    m_businessValues.Keep(type, &applied, sizeof applied);
  }
  if (CZvMessageConsumer* consumer = m_framework.GetViewControlers()->GetMessageConsumer()) {
    consumer->ProcessBusiness(type, value1, value2, value3, value4);
  }
}

bool CZvMapOperations::GetBusinessParameter(int32_t type, veld::MapParameter* out) {
  // Reads from the message consumer, not from the values kept in ProcessBusiness. Without a
  // consumer the result is false and out is left as it was.
  CZvMessageConsumer* consumer = m_framework.GetViewControlers()->GetMessageConsumer();
  return consumer != nullptr && consumer->GetBusinessParameter(type, out);
}
