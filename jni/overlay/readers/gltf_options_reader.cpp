#include "jni/overlay/readers/gltf_options_reader.h"

#include <math.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/model/gltf_overlay.h"
#include "app/geo_conversions.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/overlay_kind_bindings.h"
#include "jni/overlay/property_call_args.h"
#include "jni/overlay/readers/bound_options_reader.inc"
#include "jni/values/jni_runtime.h"
#include "jni/values/sdk_utils.h"
#include "jni/values/shared_image.h"

namespace orvo_jni {

template class BoundOptionsReader<GLTFOverlayOptionsBinding, GLTFOverlayOptions, GLOverlay>;

namespace {

// The bytes of a Java byte[] in one block ("" for null or when the VM
// refuses them, its exception cleared).
std::string GltfBytesOf(JNIEnv* env, jobject array) {
  std::string bytes;
  appendJavaBytes(env, static_cast<jbyteArray>(array), &bytes);
  return bytes;
}

// The model bytes, copied straight into the buffer the options keep (an
// empty buffer for null or when the VM refuses them).
std::shared_ptr<const GLByteString> GltfModelOf(JNIEnv* env, jobject array) {
  const jsize length = javaByteArrayLength(env, static_cast<jbyteArray>(array));
  if (length <= 0) return std::make_shared<const GLByteString>();
  auto bytes = std::make_shared<GLByteString>(static_cast<size_t>(length));
  if (!copyJavaBytes(env, static_cast<jbyteArray>(array), length, bytes->data())) {
    return std::make_shared<const GLByteString>();
  }
  return bytes;
}

}  // namespace

GLTFOverlayOptionsReader::GLTFOverlayOptionsReader() : BoundOptionsReader(orvo_common::kTypeGltf) {}

void GLTFOverlayOptionsReader::ReadBound(GLTFOverlayOptionsBinding& java, GLTFOverlayOptions* gltf,
                                         GLOverlay* /*overlay*/) {
  JNIEnv* env = getJniEnv();

  const LatLngValue position = LatLngValueOf(java.mLatLng);
  const orvo_app::P20Point world = orvo_app::LonLatToP20(position.latitude, position.longitude);
  // A position Java could not place keeps the model where it is.
  if (std::isfinite(world.x) && std::isfinite(world.y))
    gltf->SetPosition(position.latitude, position.longitude, world.x, world.y);
  gltf->SetRotation(java.mXDegree, java.mYDegree, java.mZDegree);
  gltf->SetAltitude(java.mAltitude);
  gltf->SetScale(java.mScale);
  gltf->SetModelData(GltfModelOf(env, java.mModelData.get()));
  gltf->SetAnimationIndex(java.currentAnimationIndex);
  gltf->SetZoomRange(java.maxZoom, java.minZoom);
  gltf->SetGlbFormat(java.isGlbFormat != 0);
  gltf->SetZIndex(TruncToInt32(java.zIndex));

  // The size is taken once; a null element is an empty name with no bytes.
  forEachListElement<GLTFResourceItermBinding>(
      env, java.mUriResources.get(), [&](const GLTFResourceItermBinding& resource, int32_t) {
        gltf->AddResource(resource.name.str(), GltfBytesOf(env, resource.data.get()));
      });

  if (!java.infoWindowView.isNull()) {
    std::vector<orvo_common::ImageRef> images;
    orvo_common::ImageRef image = importBitmap(java.infoWindowView.mBitmap.get());
    // An image that cannot be taken is an empty reference in the list.
    images.push_back(image && !image->empty() ? std::move(image) : nullptr);
    gltf->SetInfoWindowImages(std::move(images));
  }
}

namespace {

jobject TapClick(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  if (layer == nullptr) return nullptr;
  const std::string name = PropertyCallId(id);
  auto table = layer->LockTable();
  auto passes = layer->LockPasses();
  GLOverlay* overlay = layer->FindOverlay(name);
  auto* options = dynamic_cast<GLTFOverlayOptions*>(overlay != nullptr ? overlay->GetOptions() : nullptr);
  if (options != nullptr && options->TypeCode() == orvo_common::kTypeGltf) options->FlipTapState();
  return nullptr;
}

jobject IsAnimated(jobject* id, jobject*, NativeGlOverlayLayer* layer) {
  if (layer == nullptr) return nullptr;
  const std::string name = PropertyCallId(id);
  bool stopped = false;
  {
    auto table = layer->LockTable();
    auto passes = layer->LockPasses();
    auto* model = dynamic_cast<GLTFOverlay*>(layer->FindOverlay(name));
    if (model == nullptr || model->GetOptions() == nullptr || model->GetOptions()->TypeCode() != orvo_common::kTypeGltf)
      return nullptr;
    stopped = model->IsSettled();
  }
  return PropertyBooleanResult(!stopped);
}

}  // namespace

void ModelPropertyModule::RegisterHandlers(PropertyHandlerMap& map) const {
  InsertAbsent(map, {{"tapClick", TapClick}, {"isAnimated", IsAnimated}});
}

}  // namespace orvo_jni
