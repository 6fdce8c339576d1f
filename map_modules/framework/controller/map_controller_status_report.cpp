// The map status report of CZvOrvoController (getMapStatus,
// map_controller_status.h), read off the controller; declared below the
// controller, the body built on it.
#include <stdio.h>

#include <string>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_status.h"
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/frame/map_view_status.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/dyobj.h"

namespace veld {

namespace {

// Builds the report as one tree of dynamic objects, a root holding one device that holds one view,
// and serialises it to JSON at the end. The values come from three sources: the render device
// found by the view's device id, the controller's render operator, and a copy of the status record
// read from the view's status board. Each source may be absent, and its members are then left out
// while the rest is still written. The helpers turn single values and the record into members, and
// every nested object takes the same allocator as the tree it joins.
constexpr char kStatusTag[] = "maps";

using qtk::dyobj::Dyobj;

// A handle or counter as the report writes it: "%ld" text.
std::string StatusText(int64_t value) {
  // The longest 64-bit decimal, -9223372036854775808, has 20 characters, so it fits the 32-byte
  // buffer with its terminator.
  char text[kStatusHandleTextSize];
  snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return text;
}

// Goes through the signed overload, so a value with the top bit set is written as a negative
// number: the largest uint64_t gives "-1".
std::string StatusText(uint64_t value) { return StatusText(static_cast<int64_t>(value)); }

Dyobj StatusVectorObject(const MapViewStatusVector& v, qtk::dyobj::details::DyobjAllocator* allocator) {
  Dyobj out(allocator);
  out.SetMember("x", static_cast<double>(v.x));
  out.SetMember("y", static_cast<double>(v.y));
  out.SetMember("z", static_cast<double>(v.z));
  return out;
}

// Wraps a tile count in an object of its own: 12 becomes {"total":12}.
Dyobj StatusTotalObject(int32_t total, qtk::dyobj::details::DyobjAllocator* allocator) {
  Dyobj out(allocator);
  out.SetMember("total", total);
  return out;
}

// The device members that come from the view's record.
void WriteDeviceRecordMembers(const MapViewStatusRecord& r, Dyobj* device) {
  // Runs only when the record was read. The makecurrent, mc_fail_count and swapbuffer values are
  // by then the ones getMapStatus took from the render target, not those the view published.
  device->SetMember("rs_init", r.rsInit);
  device->SetMember("makecurrent", r.makeCurrent);
  device->SetMember("mc_fail_count", r.mcFailCount);
  device->SetMember("swapbuffer", r.swapBuffer);
  device->SetMember("num_batch", r.numBatch);
  device->SetMember("num_primitive", r.numPrimitive);
  device->SetMember("used_vedio_memory", r.usedVideoMemory);
  device->SetMember("render_error", r.renderError);
  device->SetMember("frame", StatusText(r.frame));
}

// Called only for a delivered record, so a view without one shows just its id and valid members.
// The allocator is taken from the view object itself, which keeps the nested objects on the
// allocator of the whole tree.
void WriteViewRecordMembers(const MapViewStatusRecord& r, Dyobj* view) {
  auto* allocator = view->Allocator();
  view->SetMember("stateProcessMap", r.stateProcessMap);
  view->SetMember("renderbegin", StatusText(r.renderBegin));
  view->SetMember("rendertime", StatusText(r.renderTime));
  view->SetMember("renderframe", StatusText(r.renderFrame));
  view->SetMember("cullbegin", StatusText(r.cullBegin));
  view->SetMember("culltime", StatusText(r.cullTime));
  view->SetMember("cullframe", StatusText(r.cullFrame));
  view->SetMember("visible", r.visible);
  view->SetMember("fw_valid", r.fwValid);
  view->SetMember("res_created", r.resCreated);
  view->SetMember("network", r.network);
  view->SetMember("mode", r.mode);
  view->SetMember("time", r.time);
  view->SetMember("state", r.state);
  view->SetMember("enter_fbo", r.enterFbo);
  view->SetMember("region_show", r.regionShow);
  view->SetMember("build_show", r.buildShow);
  view->SetMember("poi_show", r.poiShow);
  view->SetMember("label_show", r.labelShow);
  view->SetMember("road_show", r.roadShow);
  view->SetMember("road_fadein", r.roadFadeIn);
  view->SetMember("road_layout", r.roadLayout);
  view->SetMember("region_layout", r.regionLayout);
  view->SetMember("road_version", r.roadVersion);
  view->SetMember("group_version", r.groupVersion);
  view->SetMember("zoom", static_cast<double>(r.zoom));
  view->SetMember("roll", static_cast<double>(r.roll));
  view->SetMember("yaw", static_cast<double>(r.yaw));
  view->SetMember("pitch", static_cast<double>(r.pitch));
  view->SetMember("fovy", static_cast<double>(r.fovy));
  view->SetMember("aspect", static_cast<double>(r.aspect));
  view->SetMember("zn", static_cast<double>(r.zn));
  view->SetMember("zf", static_cast<double>(r.zf));
  // Each nested object is filled completely before it is attached, so the result does not depend
  // on whether SetMember copies or moves its argument.
  Dyobj bound(allocator);
  bound.SetMember("left", r.boundLeft);
  bound.SetMember("top", r.boundTop);
  bound.SetMember("width", r.boundWidth);
  bound.SetMember("height", r.boundHeight);
  view->SetMember("mapbound", bound);
  Dyobj center(allocator);
  center.SetMember("x", r.centerX);
  center.SetMember("y", r.centerY);
  center.SetMember("z", r.centerZ);
  view->SetMember("center", center);
  view->SetMember("right", StatusVectorObject(r.right, allocator));
  view->SetMember("up", StatusVectorObject(r.up, allocator));
  view->SetMember("direct", StatusVectorObject(r.direct, allocator));
  Dyobj project(allocator);
  project.SetMember("x", static_cast<double>(r.projectX));
  project.SetMember("y", static_cast<double>(r.projectY));
  view->SetMember("project", project);
  Dyobj viewport(allocator);
  // The array order is x, y, width, height: {0, 0, 1080, 1920} is written as width 1080 and height
  // 1920.
  viewport.SetMember("x", r.viewport[0]);
  viewport.SetMember("y", r.viewport[1]);
  viewport.SetMember("width", r.viewport[2]);
  viewport.SetMember("height", r.viewport[3]);
  view->SetMember("viewport", viewport);
  view->SetMember("road_tile", StatusTotalObject(r.roadTileTotal, allocator));
  view->SetMember("standard_tile", StatusTotalObject(r.standardTileTotal, allocator));
  view->SetMember("poi_tile", StatusTotalObject(r.poiTileTotal, allocator));
  view->SetMember("resolution", static_cast<double>(r.resolution));
  view->SetMember("grade", r.grade);
  view->SetMember("effect", r.effect);
}

}  // namespace

// Collects the device members first, then the view's, and nests them from the inside out. A null
// controller or view is no failure: with both null the report amounts to
// {"devices":[{"id":-1,"views":[{"id":-1,"valid":0}]}]} and the result is still true.
bool getMapStatus(CZvOrvoController* controller, IMapView* view, void* valueOut) {
  if (valueOut == nullptr) {
    MapLogReport(kStatusTag, __func__, __LINE__, "contrller business getMapStatus valueout null");
    return false;
  }
  auto* allocator = qtk::dyobj::details::SimpleAllocator::Instance();
  Dyobj root(allocator);
  Dyobj devices(allocator);
  Dyobj device(allocator);
  // -1 stands for no view, and also goes to the device lookup and the render operator below.
  const int32_t deviceId = view != nullptr ? view->getDeviceId() : -1;
  device.SetMember("id", deviceId);
  RenderDeviceWrap wrap = controller != nullptr ? controller->getDevicesManager().GetDevice(deviceId) : nullptr;
  // Keeps its default values when the device has no render target. The members below that do not
  // test the target then report those defaults.
  DeviceEglStatus egl;
  DeviceRenderTarget* target = wrap ? wrap->surface().renderTarget() : nullptr;
  if (target != nullptr) egl = target->getStatus();
  if (wrap) {
    device.SetMember("eglerror", target != nullptr ? egl.eglError : 0);
    device.SetMember("destroyFlag", wrap->identity().isBeToDestroy());
    device.SetMember("screenscale", static_cast<double>(wrap->surface().contextScale()));
    device.SetMember("ndisplay", StatusText(egl.display));
    device.SetMember("nnativewindow", StatusText(egl.window));
    device.SetMember("surfacedettachflag", wrap->identity().isSurfaceDettach() ? 1 : 0);
    device.SetMember("hasfrontfurface", egl.hasFrontSurface ? 1 : 0);
    // Only the low byte of the binding kind is reported: 0x0102 gives 2.
    device.SetMember("bind_surface_type", target != nullptr ? static_cast<int32_t>(egl.bindingKind & 0xFF) : 0);
  }
  // Does not depend on the device lookup: the pause state and frame rate are written for the
  // device id even when no device was found. Only the debug info needs the device.
  CRenderOperatorImpl* renderOperator = controller != nullptr ? controller->getRenderOperator() : nullptr;
  if (renderOperator != nullptr) {
    device.SetMember("renderpause", renderOperator->isRenderPaused(deviceId));
    device.SetMember("renderfps", renderOperator->getFps(deviceId));
    if (wrap) {
      Dyobj debug(allocator);
      WriteRenderPauseDebugInfo(wrap->frame().getRenderPauseDebugInfo(), &debug);
      device.SetMember("renderDebugInfo", debug);
    }
  }
  Dyobj views(allocator);
  Dyobj viewObject(allocator);
  viewObject.SetMember("id", view != nullptr ? view->getEngineId() : -1);
  viewObject.SetMember("valid", view != nullptr && view->isAlive() ? 1 : 0);
  // The record the view's threads last published; the context's figures
  // are the device's own.
  MapViewStatusRecord record;
  CMapView* mapView = dynamic_cast<CMapView*>(view);
  // The cast gives null for a null view or an IMapView that is not a CMapView, and the short
  // circuit then skips the read. The result decides below whether any member from the record is
  // written.
  const bool delivered = mapView != nullptr && mapView->parts().frameStep.getStatusBoard().read(&record);
  if (delivered) {
    // Replaces these three fields in the local copy only. It must come before
    // WriteDeviceRecordMembers, which writes them into the device object. Without a target they
    // become false, false and 0.
    record.makeCurrent = target != nullptr && egl.madeCurrent;
    record.swapBuffer = target != nullptr && egl.presented;
    record.mcFailCount = target != nullptr ? egl.makeCurrentFailures : 0;
    WriteViewRecordMembers(record, &viewObject);
  }
  // From here each object is complete before it joins its parent: the view its array, the array
  // the device, the device the root.
  views.Append(viewObject);
  device.SetMember("views", views);
  if (delivered) WriteDeviceRecordMembers(record, &device);
  devices.Append(device);
  root.SetMember("devices", devices);
  std::string text;
  // The text replaces whatever the caller's string held. valueOut is cast without a check, so it
  // must point to a constructed std::string.
  root.ToJson(text, false);
  *static_cast<std::string*>(valueOut) = text;
  return true;
}

}  // namespace veld
