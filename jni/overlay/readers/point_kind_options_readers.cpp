/*
 * Copies the bound Java options of mass points, navigate arrows and 3D models into their native
 * options and overlay objects. Each ReadBound gets the already bound Java fields and writes look
 * and visibility on every read. Heavier data is treated apart: the mass-point items and the model
 * data are taken only while a boolean in the Java object is set, and that boolean is then written
 * back as false through WriteJavaBooleanField. Arrow points have no such flag and are projected
 * again on each read with a non-null list. Positions that cannot be projected are dropped, not
 * replaced.
 */
#include "jni/overlay/readers/point_kind_options_readers.h"

#include <math.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/model/obj_model_overlay.h"
#include "app/geo_conversions.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/overlay_kind_bindings.h"
#include "jni/overlay/readers/bound_options_reader.inc"
#include "jni/overlay/readers/level20_world.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/sdk_utils.h"
#include "jni/values/shared_image.h"

namespace orvo_jni {

// The explicit instantiations make this translation unit emit the base's members for the three
// type triples. The binding structs are only forward-declared in the readers' header and are
// complete here through the includes above.
template class BoundOptionsReader<MultiPointOverlayOptionsBinding, GLMultiPointOptions, GLMultiPointOverlay>;
template class BoundOptionsReader<NavigateArrowOptionsBinding, GLOverlayOptions, GLNavigateArrowOverlay>;
template class BoundOptionsReader<GL3DModelOptionsBinding, GL3DModelOptions, GLObjModelOverlay>;

MultiPointOptionsReader::MultiPointOptionsReader() : BoundOptionsReader(orvo_common::kTypeMultiPoint) {}

void MultiPointOptionsReader::ReadBound(MultiPointOverlayOptionsBinding& java, GLMultiPointOptions* pointOptions,
                                        GLMultiPointOverlay* points) {
  // A null descriptor clears the texture.
  points->SetImage(java.bitmapDescriptor.isNull() ? nullptr : importBitmap(java.bitmapDescriptor.mBitmap.get()));
  points->SetAnchor(java.anchorU, java.anchorV);
  points->SetHidden(java.enable == 0);

  // Texture, anchor and visibility above are applied on every read, the items only under the flag.
  // A set flag with a null list returns before the write-back, so the flag stays set in Java for a
  // later read.
  if (java.multiPointItemsUpdated == 0 || java.multiPointItems.isNull()) return;
  // The size is taken once; a null element is an item with empty texts at
  // (0, 0), so that indexes stay the Java list's positions.
  std::vector<GLMultiPointItem> items;
  forEachListElement<MultiPointItemBinding>(getJniEnv(), java.multiPointItems.get(),
                                            [&](MultiPointItemBinding& item, int32_t i) {
                                              double x = 0.0, y = 0.0;
                                              // An item Java could not place is left out.
                                              if (!WorldPointOf(LatLngValueOf(item.latLng), &x, &y)) return;
                                              GLMultiPointItem native;
                                              native.x = x;
                                              native.y = y;
                                              native.customerId = item.customerId.str();
                                              native.title = item.title.str();
                                              native.snippet = item.snippet.str();
                                              // The index is the position in the Java list, not in
                                              // `items`. If the second of three items cannot be
                                              // placed, the native items carry the indexes 0 and
                                              // 2.
                                              native.index = i;
                                              items.push_back(std::move(native));
                                            });
  // Without the write-back the next read would convert the whole list again.
  WriteJavaBooleanField<MultiPointOverlayOptionsBinding>(java.object.get(), "multiPointItemsUpdated", false);
  pointOptions->SetItems(std::move(items));
}

NavigateArrowOptionsReader::NavigateArrowOptionsReader() : BoundOptionsReader(orvo_common::kTypeNavigateArrow) {}

// Look and visibility are handed over before the point list is looked at, so they take effect even
// when the list is null.
void NavigateArrowOptionsReader::ReadBound(NavigateArrowOptionsBinding& java, GLOverlayOptions* options,
                                           GLNavigateArrowOverlay* arrow) {
  options->SetZIndex(TruncToInt32(java.zIndex));
  arrow->Set3D(java.is3DModel != 0);
  arrow->SetTopColor(java.topColor);
  arrow->SetSideColor(java.sideColor);
  arrow->SetWidth(java.width);
  arrow->SetHidden(java.isVisible == 0);
  // The line takes the top colour as well, as floats. The cast keeps the bits of Java's signed
  // int: opaque blue arrives as -16776961 and becomes 0xFF0000FF.
  RgbaFloats line;
  ArgbToRgbaFloats(static_cast<uint32_t>(java.topColor), line);
  arrow->SetLineColor(line.r, line.g, line.b, line.a);

  // A null list keeps the points the options have, while an empty one goes on and sets zero
  // points.
  if (java.points.isNull()) return;
  // One element at a time, the size taken once; a null element is (0, 0).
  std::vector<LatLngValue> points;
  ReadLatLngList(java.points.get(), &points);
  std::vector<double> world;
  world.reserve(points.size() * orvo_common::kDoublesPerPoint);
  for (const LatLngValue& p : points) {
    double x = 0.0, y = 0.0;
    if (!WorldPointOf(p, &x, &y)) continue;
    world.push_back(x);
    world.push_back(y);
  }
  // The count is in points, not doubles. With four Java points of which one cannot be placed,
  // `world` holds six doubles and the count is 3.
  options->SetPoints(world.data(), static_cast<int32_t>(world.size() / orvo_common::kDoublesPerPoint), true);
}

GL3DModelOptionsReader::GL3DModelOptionsReader() : BoundOptionsReader(orvo_common::kTypeModel) {}

void GL3DModelOptionsReader::ReadBound(GL3DModelOptionsBinding& java, GL3DModelOptions* modelOptions,
                                       GLObjModelOverlay* model) {
  // A null descriptor still goes through importBitmap, with a null bitmap, whereas the mass-point
  // reader passes nullptr straight on.
  modelOptions->SetTexture(java.bitmapDescriptor.isNull() ? importBitmap(nullptr)
                                                          : importBitmap(java.bitmapDescriptor.mBitmap.get()));
  const LatLngValue position = LatLngValueOf(java.latLng);
  const orvo_app::P20Point world = orvo_app::LonLatToP20(position.latitude, position.longitude);
  // A position Java could not place keeps the model where it is.
  if (std::isfinite(world.x) && std::isfinite(world.y))
    modelOptions->SetPosition(position.latitude, position.longitude, world.x, world.y);
  modelOptions->SetRotation(java.rotate);
  modelOptions->SetFixedLength(java.fixedLength);
  modelOptions->SetAltitude(java.altitude);
  modelOptions->SetZIndex(java.zIndex);

  model->SetFixedDisplaySizeEnabled(java.fixedDisplaySizeEnabled != 0);
  model->SetFixedDisplaySize(java.fixedDisplaySizeX, java.fixedDisplaySizeY);
  model->SetHidden(java.visibile == 0);

  // The model data is copied into a shared, immutable string, and the flag is cleared only after
  // the options have received it. While the flag is false the string is not fetched at all.
  if (java.isModeltUpdate != 0) {
    modelOptions->SetModelData(std::make_shared<const std::string>(java.modelData.str()));
    WriteJavaBooleanField<GL3DModelOptionsBinding>(java.object.get(), "isModeltUpdate", false);
  }
}

}  // namespace orvo_jni
