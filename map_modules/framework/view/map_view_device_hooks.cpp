// The map view's device hooks: device messages and the view's message
// handler, lane-avoid messages, the background cache and the context scale.
#include "map_modules/framework/view/map_view_device_hooks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "glyph/cache/glyph_db.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/collision/lane_avoid_label_filter.h"
#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/map_view_config.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_posting.h"
#include "map_modules/framework/view/map_view_switches.h"
#include "map_modules/framework/view/map_view_viewport_state.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_cloud_res.h"
#include "map_modules/framework/view/style/map_view_styling.h"
#include "map_modules/framework/view/style/map_view_themes.h"
#include "map_modules/framework/view_framework/controllers/zv_cache_controler.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/pipeline/base_view.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/cloud/cloud_res_view.h"

namespace veld {

namespace {

constexpr char kHooksTagMaps[] = "maps";
constexpr char kHooksTagRes[] = "d.res";
constexpr char kHooksTagLaneAvoid[] = "laneavoid";
// Render reason of a frame asked for after the background cache went.
constexpr int32_t kHooksReasonBackgroundCache = 1;
constexpr int32_t kHooksReasonSurfaceSize = 2;
// The background cache's clear of the cache controller: level 1, loaded
// data kept.
constexpr bool kHooksBackgroundCacheLevel1 = true;
constexpr bool kHooksBackgroundCacheClearData = false;

// The first activation in the process sets the app-activity state to
// active once.
std::atomic<bool> g_becameActiveOnce{false};

// The immersion interface of the view's inner map environment, or null.
IMapImmersive* HooksImmersiveOf(const IMapViewOwner* view) {
  CZvInnerMapEnv* env = view->getInnerMapEnv();
  return env != nullptr ? env->getImmersive() : nullptr;
}

// The glyph databases of the view's data access manager (none without
// one).
std::vector<CZvGlyphDB*> HooksGlyphDatabases(vitrel::Framework* framework) {
  std::vector<CZvGlyphDB*> out;
  DataAccessMgr* access = framework != nullptr ? maco::GetDataAccessMgr(framework) : nullptr;
  if (access == nullptr) return out;
  for (CZvGlyphDB* db : {access->GetNormalGlyphDB(), access->GetCustomGlyphDB()}) {
    if (db != nullptr) out.push_back(db);
  }
  return out;
}

}  // namespace

MapViewDeviceHooks::MapViewDeviceHooks(IMapViewOwner& view) : m_view(view) {}

MapViewDeviceHooks::~MapViewDeviceHooks() = default;

// ---------------------------------------------------------------------------
// Device messages

bool MapViewDeviceHooks::onDeviceMessage(const std::shared_ptr<MapViewMessage>& message) {
  if (message == nullptr) return false;
  const int32_t opcode = message->getType();
  if (opcode < 0 || opcode > kDeviceOpcodeLast) return false;
  switch (opcode) {
    case kDeviceOpcodeFirstFrameComplete:
    case kDeviceOpcodeViewConfig:
    case kDeviceOpcodeReserved35:
    case kDeviceOpcodeDidBecomeActive:
    case kDeviceOpcodeDidBecomeInActive:
    case kDeviceOpcodeReserved39: {
      auto* device = dynamic_cast<const MapDeviceMessage*>(message.get());
      if (device == nullptr) return false;
      onMessage(*device);
      return true;
    }
    case kDeviceOpcodeSmartMapFirst:
    case kDeviceOpcodeSmartMapSecond:
    case kDeviceOpcodeSmartMapScene: {
      MapViewSmartController* smartMap = m_view.getSmartMap();
      auto* device = dynamic_cast<const MapDeviceMessage*>(message.get());
      if (smartMap == nullptr || device == nullptr) return false;
      return smartMap->takeDeviceMessage(device->getOpcode(), device->getEngineId());
    }
    default:
      return false;
  }
}

void MapViewDeviceHooks::onMessage(int32_t type, int32_t engineId) {
  // The device's pause and resume come from the host's thread; the view's
  // states change on its logic thread (the posted task carries the view's
  // life token, so it does not run once the view is gone).
  if (!m_view.isOnLogicThread() && m_view.parts().posting.messageProxy() != nullptr) {
    m_view.postTask(
        kExecutorLogical, [this, type, engineId]() { onMessage(MapDeviceMessage(type, engineId)); }, 0, nullptr);
    return;
  }
  onMessage(MapDeviceMessage(type, engineId));
}

void MapViewDeviceHooks::onMessage(const MapDeviceMessage& message) {
  const int32_t engineIdOfView = m_view.getEngineId();
  const int32_t opcode = message.getOpcode();
  if (opcode < 0 || opcode >= kViewMessageOpcodeBound || message.getEngineId() != engineIdOfView) return;
  vitrel::StateMachine* states = m_view.getStateMachine();
  switch (opcode) {
    case kDeviceOpcodeFirstFrameComplete: {
      IMapViewDeviceLink* link = getDeviceLink();
      if (m_view.deviceSide().isMainView() && !m_firstFrameFlag.load(std::memory_order_acquire)) {
        // The main view's first frame: the cloud resources are asked for,
        // and the shader package of a usable cloud shader bundle goes to
        // the shader library.
        m_view.parts().switches.requestCloudResUpdate(style_cloud::MapCloudResourceRequestParam::kReqModeExplicit);
        if (MapViewThemes* themes = m_view.parts().styling.getThemes()) themes->loadCloudShaderRes();
        if (link != nullptr && !link->isFirstFrameSeen() && m_view.isOnLogicThread()) link->markFirstFrameSeen();
      }
      const int32_t engineId = engineIdOfView;
      auto mark = [engineId](IMapViewOwner* view) {
        view->parts().deviceHooks.markFirstFrame();
        VELD_LOGI(kHooksTagMaps,
                  "[this=%p][engineid=%d]EMessageOpcodeFirstFrameComplete engineId: %d, enableLabelAnimation = true ",
                  static_cast<void*>(view), view->getEngineId(), engineId);
      };
      if (link != nullptr) {
        link->forEachDeviceView(mark);
      } else {
        mark(&m_view);
      }
      // The smart map keeps GPS positions and follows map modes from now on.
      if (MapViewSmartController* smartMap = m_view.getSmartMap()) {
        smartMap->takeDeviceMessage(kDeviceOpcodeFirstFrameComplete, engineIdOfView);
      }
      break;
    }
    case kDeviceOpcodeViewConfig: {
      // A decoded configuration; a message without one changes nothing.
      auto* configMessage = dynamic_cast<const ViewConfigMessage*>(&message);
      MapViewConfig* config = m_view.getViewConfig();
      if (configMessage != nullptr && config != nullptr) config->UpdateConfig(configMessage->getParam());
      break;
    }
    case kDeviceOpcodeDidBecomeActive: {
      if (IMapImmersive* immersive = HooksImmersiveOf(&m_view)) immersive->didBecomeActive();
      // The multi-name configuration is asked for again (its answer comes
      // later through the data service).
      if (MapViewConfig* config = m_view.getViewConfig()) config->LoadConfig(kMapConfigPoiMultiName);
      bool expected = false;
      if (states != nullptr && g_becameActiveOnce.compare_exchange_strong(expected, true)) {
        states->SetInt(vitrel::kIntStateCacheMode, kViewAppActivityActive);
      }
      VELD_LOGI(kHooksTagMaps, "[this=%p][engineid=%d]EMessageOpcodeDidBecomeActive engineID = %d ",
                static_cast<void*>(&m_view), engineIdOfView, engineIdOfView);
      m_view.parts().switches.requestCloudResUpdate(style_cloud::MapCloudResourceRequestParam::kReqModeRepeat);
      break;
    }
    case kDeviceOpcodeDidBecomeInActive:
      if (IMapImmersive* immersive = HooksImmersiveOf(&m_view)) immersive->didBecomeInactive();
      if (states != nullptr) states->SetInt(vitrel::kIntStateCacheMode, kViewAppActivityInactive);
      VELD_LOGI(kHooksTagMaps, "[this=%p][engineid=%d]EMessageOpcodeDidBecomeInActive engineID = %d ",
                static_cast<void*>(&m_view), engineIdOfView, engineIdOfView);
      // The glyph caches go to their databases while the app is away, and
      // the style's state goes with them.
      {
        const std::vector<CZvGlyphDB*> databases = HooksGlyphDatabases(m_view.GetMapEnv());
        if (!databases.empty()) {
          VELD_LOGI(kHooksTagMaps, "[this=%p][engineid=%d]EMessageOpcodeDidBecomeInActive trigger glyph savetodb %u",
                    static_cast<void*>(&m_view), engineIdOfView, static_cast<unsigned>(databases.size()));
          for (CZvGlyphDB* db : databases) db->Flush();
        }
        SaveViewStyleState(m_view.parts().styling.getMapStyle());
      }
      break;
    default:
      // 35 and 39 have no action.
      break;
  }
}

void MapViewDeviceHooks::markFirstFrame() {
  m_firstFrameFlag.store(true, std::memory_order_release);
  m_labelAnimationFlag.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Lane avoid

void MapViewDeviceHooks::createLaneAvoid() { m_laneAvoid.reset(new LaneAvoidBlock()); }

void MapViewDeviceHooks::releaseLaneAvoid(vitrel::Framework* framework) {
  if (m_laneAvoid) m_laneAvoid->release(framework);
  m_laneAvoid.reset();
}

void MapViewDeviceHooks::onLaneAvoidInfoUpdate(MsgDataLaneAvoidInfo& info) {
  if (!m_view.isOnLogicThread()) {
    VELD_LOGI(kHooksTagLaneAvoid,
              "[this=%p][engineid=%d]on Message lane avoid task lane return logicthreadId=%ld, currentId=%ld",
              static_cast<void*>(&m_view), m_view.getEngineId(), static_cast<long>(m_view.getLogicThreadId()),
              static_cast<long>(orvo_app::GetMessageThreadFactory()->currentThreadId()));
    return;
  }
  if (m_laneAvoid) m_laneAvoid->apply(m_view.GetMapEnv(), info);
}

CZvMapLaneAvoidLabelFilter* MapViewDeviceHooks::getLaneAvoidFilter() const {
  return m_laneAvoid ? m_laneAvoid->filter() : nullptr;
}

// ---------------------------------------------------------------------------
// Device events

bool MapViewDeviceHooks::postDeviceEvent(int32_t kind, const MapDeviceEventRecord& record, int32_t flags,
                                         const MapDeviceEventDone& done) {
  IMapViewDeviceLink* link = getDeviceLink();
  if (link != nullptr && link->postDeviceEvent(m_view.getDeviceId(), kind, record, flags, done)) return true;
  VELD_LOGI(kHooksTagMaps, "[this=%p][engineid=%d]no render device event channel, device event %d (number %d) dropped",
            static_cast<void*>(&m_view), m_view.getEngineId(), kind, record.number);
  return false;
}

// ---------------------------------------------------------------------------
// Background cache

bool MapViewDeviceHooks::clearBackgroundCache() {
  if (!m_view.isAlive()) return false;
  // The cache controller's level-1 caches, then the view's own frame
  // content.
  if (CZvOrvoFramework* framework = m_view.getFramework()) {
    if (CZvCacheControler* cache = framework->GetViewControlers()->GetCacheControler()) {
      cache->ResetMapCache(kHooksBackgroundCacheLevel1, kHooksBackgroundCacheClearData);
    }
  }
  m_view.parts().frameStep.dropFrameBuffers();
  m_view.RequireMapRender(kHooksReasonBackgroundCache);
  return true;
}

// ---------------------------------------------------------------------------
// Context scale

void MapViewDeviceHooks::changeContextScale(float scale) {
  MapViewViewportState& viewportState = m_view.parts().viewportState;
  const MapViewportParam viewport = viewportState.getViewport();
  VELD_LOGI(kHooksTagRes, "[this=%p][engineid=%d]View:%p Scale:%f OldScale:%f", static_cast<void*>(&m_view),
            m_view.getEngineId(), static_cast<void*>(&m_view), static_cast<double>(scale),
            static_cast<double>(viewportState.getViewportScale()));
  viewportState.setMapViewportInner(&viewport, scale);
}

// ---------------------------------------------------------------------------
// Surface size

void MapViewDeviceHooks::onSurfaceSize(int32_t engineId, const MapViewSurfaceSize& size) {
  if (engineId != m_view.getEngineId()) return;
  if (size.width <= 0 || size.height <= 0) {
    VELD_LOGE(kHooksTagMaps, "[this=%p][engineid=%d]surface size %dx%d refused", static_cast<void*>(&m_view),
              m_view.getEngineId(), size.width, size.height);
    return;
  }
  // One writer per view: the viewport changes on the view's logic queue
  // (the posted task carries the view's life token).
  if (m_view.parts().posting.messageProxy() != nullptr) {
    m_view.postTask(
        kExecutorLogical, [this, size]() { applySurfaceSize(size); }, 0, nullptr);
    return;
  }
  applySurfaceSize(size);
}

void MapViewDeviceHooks::applySurfaceSize(const MapViewSurfaceSize& size) {
  MapViewViewportState& viewportState = m_view.parts().viewportState;
  const MapViewportParam old = viewportState.getViewport();
  MapViewportParam next = old;
  const bool wholeSurface =
      (old.x == 0 && old.y == 0 && old.width == old.screenWidth && old.height == old.screenHeight) ||
      old.screenWidth <= 0 || old.screenHeight <= 0;
  if (wholeSurface) {
    next.x = 0;
    next.y = 0;
    next.width = size.width;
    next.height = size.height;
  } else {
    // A view on a part of the surface keeps its place; what would lie
    // outside the new surface is cut off (at least one pixel stays).
    next.x = std::min(std::max(old.x, 0), size.width - 1);
    next.y = std::min(std::max(old.y, 0), size.height - 1);
    next.width = std::max(1, std::min(old.width, size.width - next.x));
    next.height = std::max(1, std::min(old.height, size.height - next.y));
  }
  next.screenWidth = size.width;
  next.screenHeight = size.height;
  const float scale = size.scale > 0.0f ? size.scale : viewportState.getViewportScale();
  VELD_LOGI(kHooksTagMaps, "[this=%p][engineid=%d]surface size %dx%d -> %dx%d scale %f", static_cast<void*>(&m_view),
            m_view.getEngineId(), old.screenWidth, old.screenHeight, size.width, size.height,
            static_cast<double>(scale));
  viewportState.setMapViewportInner(&next, scale);
  m_view.RequireMapRender(kHooksReasonSurfaceSize);
}

}  // namespace veld
