/*
 * Calls from native code into the Java layer go through a Call, which enters the gate, takes its
 * own copy of the layer reference and leaves the gate when it goes out of scope. Within that scope
 * one cached Java method runs on the layer. Image answers arrive as a Java descriptor and are
 * turned into a shared image, while a resource request only reports whether it was handed over.
 * SetJavaLayer swaps the reference through the same gate, so a running call keeps the layer it
 * started with.
 */
#include "jni/overlay/overlay_layer_callbacks.h"

#include <string>
#include <utility>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "jni/overlay/animation_bindings.h"
#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/shared_image.h"

namespace orvo_jni {
namespace {

// JNI finds a method by its exact name and signature, so these strings, spelling included, must
// match the Java class.
CachedJavaMethod gLayerBuiltInImageMethod(kOverlayLayerClass, "getBuildInImageData",
                                          "(I)Lcom/orvo/api/maps/model/BitmapDescriptor;");
CachedJavaMethod gLayerImagedDataMethod(
    kOverlayLayerClass, "getImagedData",
    "(Lcom/orvo/api/maps/model/ImageOptions;)Lcom/orvo/api/maps/model/BitmapDescriptor;");
CachedJavaMethod gLayerResourceMethod(kOverlayLayerClass, "getOrvoResource",
                                      "(Lcom/tessarin/base/qx/tarn/OrvoAppRequestParam;)V");
CachedJavaMethod gLayerInfoWindowMethod(kOverlayLayerClass, "getInfoWindow",
                                        "(Ljava/lang/String;)Lcom/orvo/api/maps/model/BitmapDescriptor;");
CachedJavaMethod gLayerInfoContentsMethod(kOverlayLayerClass, "getInfoContents",
                                          "(Ljava/lang/String;)Lcom/orvo/api/maps/model/BitmapDescriptor;");
CachedJavaMethod gLayerUpdateOffsetTimeMethod(kOverlayLayerClass, "getInfoWindowUpdateOffsetTime",
                                              "(Ljava/lang/String;)J");
CachedJavaMethod gLayerRunLowFrameMethod(kOverlayLayerClass, "setRunLowFrame", "(Z)V");
CachedJavaMethod gLayerRedrawInfoWindowMethod(kOverlayLayerClass, "redrawInfoWindow", "()V");
CachedJavaMethod gLayerEngineIdMethod(kOverlayLayerClass, "getEngineId", "()I");

}  // namespace

// One call-back inside the gate: the Java layer as it was when the call
// began (null: none), held until the call ends.
class OverlayLayerCallbacks::Call {
 public:
  explicit Call(OverlayLayerCallbacks* owner) : owner_(owner) {
    // The test turns away an empty holder, so a call without a layer never counts as entered and
    // keeps a null environment.
    entered_ = owner_->gate_.Enter(&layer_, [](const GlobalRefHolder& held) { return !held.isNull(); });
    if (entered_) env_ = getJniEnv();
    // A weakly held layer is used through a local reference of this call;
    // a layer already collected answers as none.
    if (env_ != nullptr && layer_.isWeak()) local_ = env_->NewLocalRef(layer_.get());
  }
  // Both references are dropped before Leave, so once a waiting SetJavaLayer goes on, this call
  // holds nothing of the old layer.
  ~Call() {
    if (!entered_) return;
    if (local_ != nullptr) env_->DeleteLocalRef(local_);
    layer_.reset();
    owner_->gate_.Leave();
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // The layer and an environment, or null.
  jobject layer() const {
    // For a collected weak layer this gives null although env() does not, so code that builds Java
    // objects first tests layer(), not env().
    if (env_ == nullptr) return nullptr;
    return layer_.isWeak() ? local_ : layer_.get();
  }
  JNIEnv* env() const { return env_; }

 private:
  // Used again in the destructor, so the owner must outlive the call.
  OverlayLayerCallbacks* owner_;
  GlobalRefHolder layer_;
  JNIEnv* env_ = nullptr;
  jobject local_ = nullptr;
  // Kept apart from env_: the gate may be entered with no environment to be had, and it must still
  // be left.
  bool entered_ = false;
};

std::shared_ptr<GLOverlayImage> ImageOfBitmapDescriptor(jobject descriptor) {
  if (descriptor == nullptr) return nullptr;
  BitmapDescriptorProxy binding;
  if (!binding.bind(descriptor) || binding.mBitmap.isNull()) return nullptr;
  std::shared_ptr<SharedImage> image = importBitmap(binding.mBitmap.get());
  // An image without content counts as no image, so callers need only the null test.
  if (image == nullptr || image->empty()) return nullptr;
  return image;
}

OverlayLayerCallbacks::~OverlayLayerCallbacks() = default;

void OverlayLayerCallbacks::SetJavaLayer(std::unique_ptr<GlobalRefHolder> cell) {
  // Declared outside the lambda so that the replaced references survive the change and are
  // released after it.
  std::unique_ptr<GlobalRefHolder> old;
  GlobalRefHolder oldCopy;
  gate_.Change([&](GlobalRefHolder& layer) {
    // JavaLayerCell reads cell_ without passing the gate, so the gate alone would not keep the two
    // apart.
    std::lock_guard<std::mutex> lock(cellMutex_);
    old = std::move(cell_);
    cell_ = std::move(cell);
    oldCopy = std::move(layer);
    // A null cell leaves an empty holder in the gate, which later calls find as no layer.
    layer = cell_ != nullptr ? *cell_ : GlobalRefHolder();
  });
  // The old reference goes outside the gate.
  oldCopy.reset();
  old.reset();
}

GlobalRefHolder* OverlayLayerCallbacks::JavaLayerCell() const {
  // The lock covers reading the pointer, not the caller's use of the cell.
  std::lock_guard<std::mutex> lock(cellMutex_);
  return cell_.get();
}

int32_t OverlayLayerCallbacks::RunningCalls() const { return gate_.Running(); }

std::shared_ptr<GLOverlayImage> OverlayLayerCallbacks::GetBuiltInImage(int32_t imageId) {
  // Declared before the answer, so the answer's local reference is released first, while the call
  // is still inside the gate.
  Call call(this);
  LocalRefHolder answer;
  if (!callJava(call.env(), gLayerBuiltInImageMethod, call.layer(), &answer, static_cast<jint>(imageId))) {
    return nullptr;
  }
  return ImageOfBitmapDescriptor(answer.get());
}

std::shared_ptr<GLOverlayImage> OverlayLayerCallbacks::GetLineImage(int32_t kind) {
  // Kind 3 goes on as image id 3; kind 4 or -1 returns null without entering the gate or reaching
  // Java.
  if (kind < 0 || kind >= kGLLineImageIdCount) return nullptr;
  return GetBuiltInImage(kind);
}

std::shared_ptr<GLOverlayImage> OverlayLayerCallbacks::GetImageForRequest(const GLImageRequest& request) {
  Call call(this);
  // Tested before the options are built, so no Java object is created when there is no layer to
  // receive it.
  if (call.layer() == nullptr) return nullptr;
  ImageOptionsBinding options;
  if (!options.create()) return nullptr;
  options.type = request.type;
  options.color = request.color;
  options.rgba = JavaDoubleArrayHolder(request.rgba.data(), static_cast<int32_t>(request.rgba.size()));
  options.radius = request.radius;
  options.fontSize = request.fontSize;
  options.content = JavaStringHolder(request.content.data(), request.content.size());
  // The values set above reach the Java object only here, so this must come before the call that
  // passes it.
  options.writeAll();
  LocalRefHolder answer;
  if (!callJava(call.env(), gLayerImagedDataMethod, call.layer(), &answer, options.object.get())) return nullptr;
  return ImageOfBitmapDescriptor(answer.get());
}

// True means that Java accepted the call without throwing, not that the resource has arrived.
bool OverlayLayerCallbacks::RequestResource(const GLResourceRequest& request, uint64_t callbackHandle) {
  Call call(this);
  if (call.layer() == nullptr) return false;
  OrvoAppRequestParamProxy param;
  if (!param.create()) return false;
  param.url = JavaStringHolder(request.url.data(), request.url.size());
  param.resourceType = request.resourceType;
  param.contextId = request.contextId;
  param.expectWidth = request.expectWidth;
  param.expectHeight = request.expectHeight;
  param.writeAll();
  // A request whose callback Java did not take could never be answered.
  if (!param.generateCallback(static_cast<int64_t>(callbackHandle))) return false;
  // The answer comes later through the handle; nothing is waited for.
  return callJavaVoid(call.env(), gLayerResourceMethod, call.layer(), param.object.get());
}

// Serves both info window queries, which differ only in the Java method called. Java is told the
// overlay by the name in its options, so an overlay without options has no image.
std::shared_ptr<GLOverlayImage> OverlayLayerCallbacks::InfoImage(GLOverlay* overlay, bool wholeWindow) {
  if (overlay == nullptr || overlay->GetOptions() == nullptr) return nullptr;
  Call call(this);
  if (call.layer() == nullptr) return nullptr;
  const std::string id = overlay->GetOptions()->GetName();
  LocalRefHolder text(newJavaString(call.env(), id.data(), id.size()));
  LocalRefHolder answer;
  if (!callJava(call.env(), wholeWindow ? gLayerInfoWindowMethod : gLayerInfoContentsMethod, call.layer(), &answer,
                text.get())) {
    return nullptr;
  }
  return ImageOfBitmapDescriptor(answer.get());
}

std::shared_ptr<GLOverlayImage> OverlayLayerCallbacks::GetInfoWindow(GLOverlay* overlay) {
  return InfoImage(overlay, true);
}

std::shared_ptr<GLOverlayImage> OverlayLayerCallbacks::GetInfoContents(GLOverlay* overlay) {
  return InfoImage(overlay, false);
}

bool OverlayLayerCallbacks::GetInfoWindowUpdateOffsetTime(GLOverlay* overlay, int64_t* millis) {
  if (overlay == nullptr || overlay->GetOptions() == nullptr || millis == nullptr) return false;
  Call call(this);
  if (call.layer() == nullptr) return false;
  const std::string id = overlay->GetOptions()->GetName();
  LocalRefHolder text(newJavaString(call.env(), id.data(), id.size()));
  // A jlong because the Java method returns a long (J). It is copied out only on success, so a
  // failed call leaves the caller's value alone, while an answer of 0 still counts as success.
  jlong answer = 0;
  if (!callJava(call.env(), gLayerUpdateOffsetTimeMethod, call.layer(), &answer, text.get())) return false;
  *millis = answer;
  return true;
}

void OverlayLayerCallbacks::RequestFullFrameRate() {
  Call call(this);
  // The result is dropped: without a layer the request simply has no effect.
  setJavaLayerRunLowFrame(call.env(), call.layer(), false);
}

// Does not pass the gate itself. The caller supplies the layer and must keep the reference valid,
// as nativeRender does with the object it was called on.
bool setJavaLayerRunLowFrame(JNIEnv* env, jobject layer, bool low) {
  return callJavaVoid(env, gLayerRunLowFrameMethod, layer, low ? JNI_TRUE : JNI_FALSE);
}

void OverlayLayerCallbacks::RequestInfoWindowRedraw() {
  Call call(this);
  callJavaVoid(call.env(), gLayerRedrawInfoWindowMethod, call.layer());
}

bool OverlayLayerCallbacks::GetEngineId(int32_t* engineId) {
  if (engineId == nullptr) return false;
  Call call(this);
  // A separate jint keeps the caller's id unchanged when the call fails.
  jint id = 0;
  if (!callJava(call.env(), gLayerEngineIdMethod, call.layer(), &id)) return false;
  *engineId = id;
  return true;
}

}  // namespace orvo_jni
