/*
 * Ties one map view to the render engine's base view, so that both the engine's phase hooks and
 * the device's frame tasks drive the same member, m_mapView. Per frame, logicStep asks the frame
 * step whether there is something to render, and the render steps then draw if the flags of that
 * frame step allow it. Both paths mark the framework's frame record busy while they work. Destroy
 * ends this: it raises the live state, which stops the frame entry points, then tells the map view
 * and releases its GPU side. It has to run before the destructor, which only checks the reference
 * count.
 */
#include "map_modules/framework/view/map_base_view_impl.h"

#include <stdio.h>

#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/render_context.h"
#include "map_modules/framework/view/map_view_json_animations.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"
#include "render/framework/framework_services.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

constexpr char kBaseViewTagLifecycle[] = "lifecycle";

// Gives 0 when no thread factory is set, so the trace in Destroy can be written even then.
uint64_t BaseViewCurrentThreadId() {
  orvo_app::IMessageThreadFactory* factory = orvo_app::GetMessageThreadFactory();
  return factory != nullptr ? factory->currentThreadId() : 0;
}

}  // namespace

// Called from the constructor's initialiser list while the arguments for m_mapView are evaluated.
// The base view is complete by then, but m_mapView and m_destroyed are not, so nothing here may
// touch them. Returning self lets Init run inside that argument list, before the map view's
// constructor starts.
vitrel::BaseView* MapBaseViewImpl::StartBaseView(MapBaseViewImpl* self) {
  // The base view (constructed before its members) starts its framework
  // first: the map view registers its objects in the framework's registries.
  self->Init();
  return self;
}

MapBaseViewImpl::MapBaseViewImpl(IRenderContext* renderContext, const DeviceAttr* deviceAttr,
                                 const MapViewInitParam* initParam, MapViewResourceManager* resourceManager,
                                 IMapThreadMessageProxy* messageProxy, IRenderOperator* renderOperator,
                                 vitrel::BaseControler* controler)
    : m_mapView(StartBaseView(this), renderContext, deviceAttr, initParam, resourceManager, messageProxy,
                renderOperator, controler) {
  // The member map view lives exactly as long as this object.
  m_mapView.deviceSide().dropBaseViewReference();
  // The view's identity and rectangle.
  vitrel::ViewDescription& description = GetDescription();
  description.id = m_mapView.getEngineId();
  // The id is widened with its sign: 7 stays 7, while -1 would become 0xFFFFFFFFFFFFFFFF.
  SetViewId(static_cast<uint64_t>(static_cast<int64_t>(m_mapView.getEngineId())));
  // The view's task queues run on its logic and GL threads.
  const MapViewInitParam& param = m_mapView.getInitParam();
  // The thread ids come from the map view's own parameters rather than from the initParam pointer,
  // which may be null here. They are narrowed to 32 bits for the queues.
  GetLogicTasks()->BindOwner(static_cast<int32_t>(param.logicThreadId));
  GetRenderTasks()->BindOwner(static_cast<int32_t>(param.glThreadId));
  // The rectangle holds edges, not sizes: x = 10 and width = 100 give left 10 and right 110.
  // Without parameters it keeps the values the base view gave it.
  if (initParam != nullptr) {
    description.view_rect.left = initParam->x;
    description.view_rect.top = initParam->y;
    description.view_rect.right = initParam->x + initParam->width;
    description.view_rect.bottom = initParam->y + initParam->height;
  }
}

// The check sits in the destructor body because m_mapView is destroyed right after it, whatever
// its count. A count other than kRefCountBias means that somebody still holds a pointer about to
// dangle.
MapBaseViewImpl::~MapBaseViewImpl() {
  // Nobody may keep the member map view beyond its container.
  if (m_mapView.GetRefCount() != vitrel::kRefCountBias) {
    VELD_FATAL(kBaseViewTagLifecycle, "[this=%p]~MapBaseViewImpl: map view %p still referenced (count %d)",
               static_cast<void*>(this), static_cast<void*>(&m_mapView), m_mapView.GetRefCount());
  }
}

bool MapBaseViewImpl::isUsable() { return m_mapView.isAlive() && m_mapView.isResourcesReady(); }

void MapBaseViewImpl::Destroy() {
  // The atomic exchange lets one caller through, even if two arrive together. The other returns at
  // once, possibly while the teardown is still running.
  if (m_destroyed.exchange(true, std::memory_order_acq_rel)) return;
  // Raised before any teardown step, so that logicStep and the render steps turn away new frames.
  // A non-zero state set earlier is kept.
  if (getLiveState() == 0) setLiveState(1);

  // The map view learns that destruction begins (isAlive turns false).
  m_mapView.parts().deviceHooks.onDestroyBegin();
  VELD_LOGI(kBaseViewTagLifecycle, "[this=%p]CTaskExcuteInRenderTypeDestroyMapView mapView=%p, isRenderFinishe=%d",
            static_cast<void*>(this), static_cast<void*>(&m_mapView), 1);
  // The render context lets go of what it keeps for the view.
  if (IRenderContext* context = m_mapView.parts().renderContext)
    context->onMapViewDestroy(&m_mapView.parts().metrics.deviceAttr);
  // Both ids are copied before the release, for the log and trace lines that follow it.
  const int32_t deviceId = m_mapView.getDeviceId();
  const int32_t engineId = m_mapView.getEngineId();
  // The view's GPU side.
  m_mapView.parts().jsonAnimations.detachAll(&m_mapView);
  // Comes after the JSON animations are detached from the view, and needs the GL context to be
  // current.
  m_mapView.destroyResource();
  VELD_LOGI(kBaseViewTagLifecycle,
            "[this=%p][stage destroy 2-1-1] CTaskExecuteInLogicalTypeDestroyMapView begin deviceid=%d mapView=%p "
            "engineid=%d",
            static_cast<void*>(this), deviceId, static_cast<void*>(&m_mapView), engineId);
  char trace[kLifecycleTraceRecordSize];
  // snprintf cuts the text to the record size, and the casts match the %lu and %ld formats.
  snprintf(trace, sizeof trace, "DestroyInLogical deviceId=%d,engineId=%d,threadId=%lu,time=%ld", deviceId, engineId,
           static_cast<unsigned long>(BaseViewCurrentThreadId()), static_cast<long>(qtk::WallClockMillis()));
  RecordLifecycleTrace(3, trace);
  VELD_LOGI(kBaseViewTagLifecycle,
            "[this=%p]2--3, CTaskExecuteInLogicalTypeDestroyMapView logicaldone end deviceid=%d engineid=%d",
            static_cast<void*>(this), deviceId, engineId);
}

// ---------------------------------------------------------------------------
// Frame entry points

bool MapBaseViewImpl::logicStep() {
  if (getLiveState() != 0) return false;
  vitrel::FrameRecord& frame = GetFramework()->GetFrameRecord();
  // Busy is stored before the view is examined, and idle is stored whether or not it was usable.
  // An early return between the two stores would leave the record busy.
  frame.logic_status.store(vitrel::kFrameStatusBusy, std::memory_order_release);
  const bool result = isUsable() && m_mapView.parts().frameStep.CanRender(true);
  frame.logic_status.store(vitrel::kFrameStatusIdle, std::memory_order_release);
  return result;
}

void MapBaseViewImpl::renderStepWith(bool alternative) {
  if (getLiveState() != 0) return;
  vitrel::FrameRecord& frame = GetFramework()->GetFrameRecord();
  frame.render_status.store(vitrel::kFrameStatusBusy, std::memory_order_release);
  MapViewFrameStep& frameStep = m_mapView.parts().frameStep;
  // All three conditions must hold, otherwise the frame is skipped as a whole: beginRender and
  // endOfFrame run as a pair or not at all.
  if (isUsable() && frameStep.getCanRenderFlag() && frameStep.getRenderEnabledFlag()) {
    frameStep.beginRender(kMapRenderArg);
    if (alternative) {
      frameStep.renderNakedEye(kMapRenderArg);
    } else {
      m_mapView.deviceSide().Render(kMapRenderArg);
    }
    frameStep.endOfFrame(kMapRenderArg);
  }
  frame.render_status.store(vitrel::kFrameStatusIdle, std::memory_order_release);
}

void MapBaseViewImpl::renderStep() { renderStepWith(false); }

void MapBaseViewImpl::renderStepAlt() { renderStepWith(true); }

// ---------------------------------------------------------------------------
// Base view hooks

void MapBaseViewImpl::OnReclaimMemory() {
  if (!isUsable()) return;
  m_mapView.parts().frameStep.ReclaimMemory();
  // The frame step reclaims first, then the framework's list, if there is one, with a budget of
  // 30.
  if (vitrel::ReclaimList* list = GetFramework()->GetReclaimList()) list->Reclaim(kReclaimBudgetMs);
}

void MapBaseViewImpl::OnTrimMemory() {
  if (!isUsable()) return;
  if (vitrel::RenderSystem* renderSystem = GetFramework()->GetRenderSystem()) {
    renderSystem->ReclaimResources(kReclaimBudgetMs);
  }
}

void MapBaseViewImpl::OnCulling(int32_t argument) {
  if (isUsable()) m_mapView.parts().frameStep.Culling(argument);
}

void MapBaseViewImpl::OnLogic(int32_t argument) {
  // CanRender is asked with false here and with true in logicStep. The frame is committed only if
  // it agrees.
  if (isUsable() && m_mapView.parts().frameStep.CanRender(false)) m_mapView.parts().frameStep.commitFrame(argument);
}

void MapBaseViewImpl::OnPreRender(int32_t argument) {
  if (isUsable()) m_mapView.parts().frameStep.beginRender(argument);
}

void MapBaseViewImpl::OnRender(int32_t argument) {
  (void)argument;
  if (!isUsable()) return;
  // Views of irregular shape are blended here instead of rendered.
  if (m_mapView.getInitParam().supportIrregularShape) {
    m_mapView.deviceSide().Blend();
  } else {
    m_mapView.deviceSide().Render(kMapRenderArg);
  }
}

void MapBaseViewImpl::OnPostRender(int32_t argument) {
  (void)argument;
  if (isUsable()) m_mapView.parts().frameStep.endOfFrame(kEndOfFrameArg);
}

void MapBaseViewImpl::OnFinish() { m_mapView.deviceSide().Blend(); }

}  // namespace veld
