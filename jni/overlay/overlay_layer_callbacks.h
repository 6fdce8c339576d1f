// The overlay layer's call-backs into its Java layer object
// (OrvoNativeGlOverlayLayer): images for the map's vector style (built-in
// icons and symbols Java draws), resources Java fetches, the info windows
// of the pop-up, and the frame-rate and redraw requests.
//
// The layer's peer owns one of these and hands it out shared: the vector
// style keeps it weakly and the pop-up shares it, so a call holds it for
// its whole duration and a destroy cannot free it under the call.
//
// Threads: call-backs run on whatever thread calls them (the draw thread,
// the style's loaders), each with its own JNI environment, and take no lock
// of the peer. They pass through a gate: replacing or releasing the Java
// layer waits until every call running on another thread has left (a call
// on the replacing thread itself does not wait for itself), and calls that
// begin while it waits find no layer.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <memory>
#include <mutex>

#include "OrvoCommon/gl_overlay_providers.h"
#include "jni/overlay/layer_call_gate.h"
#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

inline constexpr char kOverlayLayerClass[] = "com/tessarin/base/orvo/mapcore/OrvoNativeGlOverlayLayer";

// setRunLowFrame on a Java layer; false without the layer or the method,
// or when Java throws.
bool setJavaLayerRunLowFrame(JNIEnv* env, jobject layer, bool low);

class OverlayLayerCallbacks : public GLOverlayResourceProvider, public GLInfoWindowProvider {
 public:
  OverlayLayerCallbacks() = default;
  ~OverlayLayerCallbacks() override;
  OverlayLayerCallbacks(const OverlayLayerCallbacks&) = delete;
  OverlayLayerCallbacks& operator=(const OverlayLayerCallbacks&) = delete;

  // Takes over the cell holding the Java layer (null releases the one
  // held) once no other thread is inside a call-back.
  void SetJavaLayer(std::unique_ptr<GlobalRefHolder> cell);
  // The cell held (null: none); valid until the next SetJavaLayer.
  GlobalRefHolder* JavaLayerCell() const;

  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t imageId) override;
  // The line images (kinds 0-3) are the layer's built-in images of those
  // ids (getBuildInImageData); no image for any other kind.
  std::shared_ptr<GLOverlayImage> GetLineImage(int32_t kind) override;
  // The request written into a new Java ImageOptions; an empty rgba gives
  // a Java array of length 0.
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest& request) override;
  // Hands the request to Java with the call-back handle recorded in it and
  // returns at once; false without a Java layer or when the parameter
  // object cannot be made.
  bool RequestResource(const GLResourceRequest& request, uint64_t callbackHandle) override;
  std::shared_ptr<GLOverlayImage> GetInfoWindow(GLOverlay* overlay) override;
  std::shared_ptr<GLOverlayImage> GetInfoContents(GLOverlay* overlay) override;
  // False (millis untouched) for a null overlay, one without options, or
  // without a Java layer.
  bool GetInfoWindowUpdateOffsetTime(GLOverlay* overlay, int64_t* millis) override;
  // setRunLowFrame(false) on the Java layer.
  void RequestFullFrameRate();
  // redrawInfoWindow() on the Java layer.
  void RequestInfoWindowRedraw();
  // getEngineId() of the Java layer; false without one or when Java throws.
  bool GetEngineId(int32_t* engineId);

  // How many call-backs are inside the gate now.
  int32_t RunningCalls() const;

 private:
  class Call;
  std::shared_ptr<GLOverlayImage> InfoImage(GLOverlay* overlay, bool wholeWindow);

  // The cell handed in (for JavaLayerCell); changed only inside the gate.
  mutable std::mutex cellMutex_;
  std::unique_ptr<GlobalRefHolder> cell_;
  // A copy of the cell's reference, which the calls copy again.
  LayerCallGate<GlobalRefHolder> gate_;
};

// The shared image of a Java BitmapDescriptor (null for a null descriptor,
// a null bitmap or a format that cannot be taken).
std::shared_ptr<GLOverlayImage> ImageOfBitmapDescriptor(jobject descriptor);

}  // namespace orvo_jni
