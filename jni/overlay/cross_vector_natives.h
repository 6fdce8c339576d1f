// The junction view's bridge: the configuration GLCrossVector hands in as
// groups of ten ints, and the callback through which each rendered junction
// image goes back to the Java CrossVectorOverlay (imageContentResult, an int
// array of ARGB pixels and the image's width and height).
#pragma once

#include <jni.h>
#include <stdint.h>

#include "engine/overlay_facade.h"
#include "jni/values/java_ref_holders.h"

namespace orvo_jni {

// The ints of one configuration group.
inline constexpr int32_t kVectorConfigGroupSize = 10;
// The most pixels an image handed to Java may have (width x height, in 64
// bits): 4096 x 4096. A larger or negative size is refused, not copied.
inline constexpr int64_t kMaxJunctionImagePixels = int64_t{4096} * 4096;

// Fills `config` from `count` ints read as groups of ten (left, top, right,
// bottom, first colour ARGB, first size, second colour, second size, third
// colour, enabled): each whole group overwrites the record, the last one
// wins, a trailing partial group is ignored and no group keeps the
// defaults. Width and height are right - left and bottom - top (wrapping
// as 32-bit ints do).
void FillVectorConfig(const int32_t* values, int32_t count, orvo_app::VectorConfigRecord* config);

// Hands rendered junction images to a Java CrossVectorOverlay. Holds a
// global reference to the object, released with the callback's last
// owner on whatever thread that is.
class CrossVectorTextureCallback : public orvo_app::OverlayTextureCallback {
 public:
  explicit CrossVectorTextureCallback(jobject overlay) : overlay_(overlay) {}

  // Hit notices of the junction view have no Java counterpart.
  void onTexture(const void*, int32_t, int32_t) override {}
  // Copies the width x height pixels into a new Java int array and calls
  // imageContentResult on the thread's environment (attaching a native
  // thread), then frees `pixels` with free() in every case. Nothing for
  // null pixels; no Java call without an object or for a size that is
  // negative or above kMaxJunctionImagePixels.
  void onImage(uint32_t* pixels, int32_t width, int32_t height) override;

  jobject overlay() const { return overlay_.get(); }

 private:
  GlobalRefHolder overlay_;
};

}  // namespace orvo_jni
