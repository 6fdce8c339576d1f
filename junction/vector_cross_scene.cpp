/*
 * Takes a junction data buffer from the host, checks it, and turns it into a laid-out view with
 * camera matrices, arrow width and a trimmed route. SetVectorData is the main path: it makes the
 * data service on first use, hands it the buffer, fits a pitched or top-down camera and builds
 * only once the scale proves usable. The layout, hit-test and coordinate calls then work through
 * that same service and answer with a neutral result while there is none. A nonzero style flag
 * must have arrived through UpdateState first, or the buffer is refused. The mutex is recursive
 * and is held across each whole call that reaches the service from outside.
 */
#include "junction/vector_cross_scene.h"

#include <dirent.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include "app/scoped_statistics_event.h"
#include "app/statistics_service.h"
#include "junction/cross_geometry_ops.h"
#include "junction/cross_log.h"
#include "junction/cross_render_object_kinds.h"
#include "junction/cross_result_codes.h"
#include "junction/junction_buffer.h"
#include "render/framework/framework.h"
#include "render/system/render_system.h"
#include "style/service/style_resource_utils.h"

namespace {

// A scale whose magnitude is at or below this counts as zero: SetVectorData then returns
// kCrossResultZeroScale and skips Build, although the matrices and widths have already been
// written to the caller's records.
constexpr double kZeroScale = 1e-8;

}  // namespace

bool CrossResourceDirectoryValid(const char* path) {
  // Null and empty are ruled out first, so access is never handed a null pointer.
  if (path == nullptr || path[0] == '\0' || access(path, F_OK) != 0) return false;
  std::string dir(path, strnlen(path, kCrossPathMax));
  // The size test keeps the root path "/" intact; "/res/" becomes "/res".
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (struct dirent* entry = readdir(d)) {
    // The dot test skips "." and "..", which readdir reports even for an empty directory, and
    // hidden files too, so a directory holding only hidden files counts as empty.
    if (entry->d_name[0] != '.') {
      found = true;
      break;
    }
  }
  // The loop is left by break rather than by return so that the directory handle is closed on both
  // outcomes.
  closedir(d);
  return found;
}

CZvVectorCrossScene::CZvVectorCrossScene() {}

CZvVectorCrossScene::~CZvVectorCrossScene() {
  // The service is destroyed here, while the scene's other members still exist.
  service_.reset();
  resourcePath_.clear();
}

bool CZvVectorCrossScene::Initialize(vitrel::Framework* framework) {
  // A repeated call keeps the framework of the first one, even if a different pointer is passed.
  if (initialised_) return true;
  framework_ = framework;
  traceId_ = kVectorCrossTraceId;
  vitrel::RenderSystem* renderSystem = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  // Without a render system only the trace registration is skipped; the scene still counts as
  // initialised.
  if (renderSystem != nullptr) renderSystem->SetGraphTraceInfo(static_cast<uint16_t>(traceId_), kVectorCrossTraceName);
  initialised_ = true;
  return true;
}

void CZvVectorCrossScene::UpdateState(int32_t type, void* data) {
  if (type != kCrossSceneOpStyleFlag) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (data != nullptr) {
    styleFlag_ = *static_cast<const uint8_t*>(data);
    CROSS_LOGI(kCrossLogTagScene, "[this=%p]vector style data flag : %d", static_cast<void*>(this), styleFlag_);
  }
  orvo_app::IStatisticsService* stats = orvo_app::GetStatisticsService();
  if (stats != nullptr && stats->isEnabled(kCrossStatisticsMainType, kCrossStatisticsSubType)) {
    orvo_app::ScopedStatisticsEvent event(stats, kCrossStatisticsMainType, kCrossStatisticsSubType);
    event.addInt("hasStyle", styleFlag_);
  }
}

// Runs with mutex_ held by SetCrossState. The stored path ends up either empty or one that was
// valid when it was set.
void CZvVectorCrossScene::SetResourcePath(const char* path) {
  if (path == nullptr) {
    resourcePath_.clear();
    return;
  }
  // An unchanged path is not checked on disk again.
  if (resourcePath_ == path) return;
  if (CrossResourceDirectoryValid(path)) {
    resourcePath_ = path;
  } else {
    resourcePath_.clear();
  }
}

int32_t CZvVectorCrossScene::SetCrossState(int32_t type, void* data) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Handled before the service lookup, so the path can be set before any service exists.
  if (type == kCrossSceneStateResourcePath) {
    SetResourcePath(static_cast<const char*>(data));
    return 0;
  }
  CrossRoadsMapSvc* service = GetService();
  // Commands that arrive before the first service is made are dropped, not queued, and the result
  // is still 0.
  if (service == nullptr) return 0;
  if (type == kCrossSceneStateClear) {
    service->ClearCross();
  } else {
    // The type decides how data is read: as characters for the resource path, as int32_t here. The
    // caller must pass a pointer that matches.
    service->SetState(type, static_cast<const int32_t*>(data));
  }
  return 0;
}

void CZvVectorCrossScene::SetResourceReader(CrossResourceReader reader) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A service that already exists keeps the image source it was given, while GetResourceTexture
  // uses the new reader from its next call.
  reader_ = std::move(reader);
}

vitrel::SmartPtr<vitrel::Texture> CZvVectorCrossScene::GetResourceTexture(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CrossRoadsMapSvc* service = GetService();
  if (service == nullptr || framework_ == nullptr) return nullptr;
  return GetResourceFileTexture(framework_->GetRenderSystem(), &service->GetResources(), reader_, name);
}

int32_t CZvVectorCrossScene::HitTest(const int32_t rect[4]) {
  // Equal edges pass, so a single point such as {5, 5, 5, 5} is still tested.
  if (rect == nullptr || rect[0] > rect[2] || rect[1] > rect[3]) return kCrossHitNone;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CrossRoadsMapSvc* service = GetService();
  if (service == nullptr) return kCrossHitNone;
  return service->HitTest(CrossRect{static_cast<double>(rect[0]), static_cast<double>(rect[1]),
                                    static_cast<double>(rect[2]), static_cast<double>(rect[3])});
}

void CZvVectorCrossScene::ClearCross() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (CrossRoadsMapSvc* service = GetService()) service->ClearCross();
}

bool CZvVectorCrossScene::ToLocal(const double point[3], int32_t sourceLevel, int32_t out[3]) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CrossRoadsMapSvc* service = GetService();
  // On false, out is left untouched.
  if (service == nullptr) return false;
  service->ToLocal(point[0], point[1], point[2], sourceLevel, out);
  return true;
}

bool CZvVectorCrossScene::LayoutCross(vitrel::LayoutParameter* layout) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CrossRoadsMapSvc* service = GetService();
  return service != nullptr && service->LayoutCross(layout);
}

bool CZvVectorCrossScene::LayoutLabels(vitrel::LayoutParameter* layout) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CrossRoadsMapSvc* service = GetService();
  return service != nullptr && service->LayoutLabels(traceId_, layout);
}

void CZvVectorCrossScene::UpdateArrowWidth(VectorCrossOverlayData* overlay, const CrossViewParams* params) const {
  const CrossRoadsMapSvc* service = GetService();
  // With a line width of 10 and a scale of 2 the arrow is 20 wide, or 30 when the widening
  // applies. Without a service the scale counts as 1.
  float width = params->naviLineWidth * (service != nullptr ? service->GetScale() : 1.0f);
  if (params->pitched != 0 && overlay->arrowWidening != 0 && params->routeLinePresent == 0)
    width *= kCrossArrowWidening;
  overlay->guideArrowWidth = width;
}

// Takes no lock itself; SetVectorData calls it with mutex_ held. It reads guideArrowWidth, so
// UpdateArrowWidth must have run. The leading :: in the call picks the free function, which this
// member's name would otherwise hide.
void CZvVectorCrossScene::TrimRouteToView(VectorCrossOverlayData* overlay, const vitrel::Vector3f& eye,
                                          const vitrel::Vector3f& target, float fov, float aspect, float height,
                                          float pitch) {
  CrossRoadsMapSvc* service = GetService();
  if (service == nullptr || overlay == nullptr) return;
  ::TrimRouteToView(&overlay->routePoints, eye, target, fov, aspect, height, pitch, service->GetScale(),
                    overlay->guideArrowWidth);
}

int32_t CZvVectorCrossScene::SetVectorData(const uint8_t* data, int32_t length, VectorCrossOverlayData* overlay,
                                           CrossViewParams* params) {
  if (data == nullptr || length <= 0 || overlay == nullptr || params == nullptr) return kCrossResultNoData;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // 1. Cloud resources, until they were found once.
  if (!resourcePathVerified_) {
    // Once a valid directory has been found, the lookup is not repeated for this scene. Until then
    // each failure also clears the current junction, which the later refusals in this method do
    // not do themselves.
    const std::string path = CCustomResPathManager::Instance().GetCusResPath(kCrossCloudResourceKind);
    if (!path.empty() && CrossResourceDirectoryValid(path.c_str())) {
      resourcePathVerified_ = true;
    } else {
      if (CrossRoadsMapSvc* service = GetService()) service->ClearCross();
      CROSS_LOGI(kCrossLogTagScene, "[this=%p]The path of cloud resource is empty or invalid!!!",
                 static_cast<void*>(this));
      return kCrossResultNoResources;
    }
  }
  // 2. The vector flag.
  if (!svc::JunctionBufferHasVectorFlag(data, static_cast<uint32_t>(length))) return kCrossResultNoVectorFlag;
  // 3. The service.
  if (!service_ || service_->GetKind() != kCrossServiceKindJunction) {
    // The old service is released before its replacement is built, so the two never coexist. This
    // step precedes the style check, so a buffer refused for style still leaves a service that can
    // take state commands.
    service_.reset();
    auto made = std::make_unique<CrossRoadsMapSvc>(framework_, traceId_, clock_);
    made->SetState(kCrossSvcStateSceneId, &sceneId_);
    if (reader_) made->GetResources().SetImageSource(CrossImageSourceFromFiles(reader_));
    service_ = std::move(made);
  }
  CrossRoadsMapSvc* service = GetService();
  // 4. Style.
  if (styleFlag_ == 0) return kCrossResultNoStyle;
  // 5. Inputs.
  attributeFlag_ = overlay->attr.isDay;
  // The area is copied before the service gets params, and the width and height for the camera fit
  // are taken from it below.
  params->areaRect.xmin = overlay->attr.minX;
  params->areaRect.ymin = overlay->attr.minY;
  params->areaRect.xmax = overlay->attr.maxX;
  params->areaRect.ymax = overlay->attr.maxY;
  // 6. Data.
  const int32_t code = service->SetCrossDataBuf(data, static_cast<uint32_t>(length), overlay, params);
  // On failure the refresh flag, camera outputs and matrices keep their earlier values, but
  // areaRect and the attribute flag have already changed.
  if (code != kCrossResultOk) return code;
  refreshFlag_ = 0;
  // 8. Camera.
  double rect[4];
  params->FittedRect(rect);
  const int32_t w = params->areaRect.xmax - params->areaRect.xmin;
  const int32_t h = params->areaRect.ymax - params->areaRect.ymin;
  if (params->pitched != 0) {
    vitrel::Vector3f eye, target;
    CrossCameraRecord& record = service->GetCameraRecord();
    service->FitPitchedCamera(*params, rect, w, h, &record, params->mapAngle, &eye, &target);
    // Placed after the fit, because the width uses the service's scale, and before the trim, which
    // reads the width.
    UpdateArrowWidth(overlay, params);
    // The height test keeps the aspect ratio finite; 800 by 400 gives 2. The record's field of
    // view is in degrees and is converted to radians for the trim.
    if (params->showType != kCrossShowKeys && h != 0) {
      TrimRouteToView(overlay, eye, target, static_cast<float>(record.fov * kCrossDegToRad),
                      static_cast<float>(w) / static_cast<float>(h), record.height, record.pitch);
    }
  } else {
    service->FitTopDownCamera(*params, rect, w, h, params->topDownFov, params->mapAngle);
    UpdateArrowWidth(overlay, params);
  }
  // 9. Outputs.
  params->unitsPerPixel = service->GetUnitsPerPixel();
  overlay->outputScale = service->GetSecondScale();
  memcpy(params->viewMatrix, service->GetViewMatrix(), sizeof(params->viewMatrix));
  memcpy(params->projectionMatrix, service->GetProjectionMatrix(), sizeof(params->projectionMatrix));
  // 10. Orthographic matrix.
  int32_t p1[3], p2[3];
  // The corners are paired crosswise: for rect {10, 20, 110, 70}, p1 comes from (10, 70) and p2
  // from (110, 20). The far plane is taken from the fitted projection, so this must follow the
  // camera step.
  service->ToLocal(rect[0], rect[3], 0.0, -1, p1);
  service->ToLocal(rect[2], rect[1], 0.0, -1, p2);
  MakeCrossOrthoMatrix(static_cast<float>(p1[0]), static_cast<float>(p2[0]), static_cast<float>(p1[1]),
                       static_cast<float>(p2[1]), 0.0f, ProjectionFarPlane(service->GetProjectionMatrix()),
                       overlay->orthoMatrix);
  // 11. Scale.
  if (fabs(service->GetScale()) <= kZeroScale) return kCrossResultZeroScale;
  // 12. Build.
  service->Build(overlay, params);
  CROSS_LOGI(kCrossLogTagScene, "[this=%p]Guide Arrow Width = %f, Navi Line Width = %f", static_cast<void*>(this),
             overlay->guideArrowWidth, params->naviLineWidth);
  return kCrossResultOk;
}
