// The junction view's map-core scene (scene type "vmcross", id 10 in the
// default configuration): it checks each junction data buffer (cloud
// resources, the vector flag, the style flag), creates the junction data
// service on first use, hands it the buffer, fits the camera and writes the
// widths and matrices back into the caller's two records.
//
// The host thread hands buffers over while the logic thread lays the
// junction out: the data calls, the layout calls and the state commands
// hold the scene's mutex (and inside it the service's), so a buffer is
// taken, fitted and built as one step.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>

#include "junction/cross_resource_files.h"
#include "junction/cross_roads_map_svc.h"
#include "junction/vector_cross_types.h"
#include "map_base/core/config/map_core_scene.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

// The scene-node id of the junction scene.
inline constexpr int32_t kVectorCrossSceneId = 10;
// GPU trace id and name of the junction view.
inline constexpr int32_t kVectorCrossTraceId = 21;
inline constexpr char kVectorCrossTraceName[] = "map.vectorcross";
// The scene operation that carries the vector style flag.
inline constexpr int32_t kCrossSceneOpStyleFlag = 15;
// Resource kind of the cloud resource directory.
inline constexpr int32_t kCrossCloudResourceKind = 1;
// Characters of a directory path that are used.
inline constexpr size_t kCrossPathMax = 255;
// Pitched arrows without a route line are this much wider.
inline constexpr float kCrossArrowWidening = 1.5f;

// True when `path` exists, opens as a directory and holds an entry whose
// name does not begin with '.'.
bool CrossResourceDirectoryValid(const char* path);

class CZvVectorCrossScene : public maco::MapCoreScene {
 public:
  CZvVectorCrossScene();
  ~CZvVectorCrossScene() override;

  // Registers the trace id; true.
  bool Initialize(vitrel::Framework* framework) override;
  // Operation 15: the byte at `data` becomes the style flag (when given);
  // the "hasStyle" statistics event is recorded either way.
  void UpdateState(int32_t type, void* data) override;

  // 0, or a code of cross_result_codes.h.
  int32_t SetVectorData(const uint8_t* data, int32_t length, VectorCrossOverlayData* overlay, CrossViewParams* params);
  bool LayoutCross(vitrel::LayoutParameter* layout);
  bool LayoutLabels(vitrel::LayoutParameter* layout);
  // 5 clears the service, 4 sets the resource path, others go to the
  // service; 0.
  int32_t SetCrossState(int32_t type, void* data);
  // Empties the data service, when there is one.
  void ClearCross();
  // The service's local coordinates of a point; false without a service.
  bool ToLocal(const double point[3], int32_t sourceLevel, int32_t out[3]);

  uint8_t GetAttributeFlag() const { return attributeFlag_; }
  void SetRefreshFlag(uint8_t flag) { refreshFlag_ = flag; }
  uint8_t GetRefreshFlag() const { return refreshFlag_; }
  uint8_t GetStyleFlag() const { return styleFlag_; }
  CrossRoadsMapSvc* GetService() const {
    return service_ && service_->GetKind() == kCrossServiceKindJunction ? static_cast<CrossRoadsMapSvc*>(service_.get())
                                                                        : nullptr;
  }
  int32_t GetTraceId() const { return traceId_; }
  const std::string& GetResourcePath() const { return resourcePath_; }
  // The view's resource files (resource group 10): the provider images of
  // the services made from now on, and the named images of
  // GetResourceTexture.
  void SetResourceReader(CrossResourceReader reader);
  // The texture of the named image of the view's files, made once per
  // service; null without a service or such a file.
  vitrel::SmartPtr<vitrel::Texture> GetResourceTexture(const std::string& name);
  // The service's hit test of the rectangle (left, top, right, bottom);
  // kCrossHitNone without a service or for an inverted rectangle.
  int32_t HitTest(const int32_t rect[4]);
  // The glide's clock of services made from now on (tests).
  void SetClock(CrossClock clock) { clock_ = std::move(clock); }

  // Shortens the route to the visible ground of the pitched camera.
  void TrimRouteToView(VectorCrossOverlayData* overlay, const vitrel::Vector3f& eye, const vitrel::Vector3f& target,
                       float fov, float aspect, float height, float pitch);

 private:
  void SetResourcePath(const char* path);
  void UpdateArrowWidth(VectorCrossOverlayData* overlay, const CrossViewParams* params) const;

  int32_t sceneId_ = kVectorCrossSceneId;
  vitrel::Framework* framework_ = nullptr;
  bool initialised_ = false;
  int32_t traceId_ = -1;
  std::recursive_mutex mutex_;
  std::unique_ptr<CrossRoadsMapSvcBase> service_;
  uint8_t attributeFlag_ = 1;
  uint8_t refreshFlag_ = 0;
  uint8_t styleFlag_ = 0;
  std::string resourcePath_;
  bool resourcePathVerified_ = false;
  CrossClock clock_;
  CrossResourceReader reader_;
};
