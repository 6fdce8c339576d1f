/*
 * Turns a Java PolylineOptions into a PolylineRecord and applies that record to the native line.
 * ReadPolylineOptions binds the Java object and its update flags, copies the flagged lists, then
 * the plain values, and finally the points. For each list the record carries its own updated mark,
 * true only when the Java flag was set and there was data to take. Read checks the native types
 * first, fills a fresh record and calls ApplyPolylineRecord only if the reading succeeded.
 */
#include "jni/overlay/readers/polyline_options_reader.h"

#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "jni/overlay/overlay_option_bindings.h"

namespace orvo_jni {

namespace {

// A null descriptor gives an empty pair. The bitmap goes into a GlobalRefHolder because a JNI
// local reference ends with its holder or the native call, while the record has to keep the bitmap
// beyond that.
TexturePair TextureOf(const BitmapDescriptorProxy& descriptor) {
  TexturePair texture;
  if (descriptor.isNull()) return texture;
  texture.bitmap = GlobalRefHolder(descriptor.mBitmap.get());
  texture.id = descriptor.mId.str();
  return texture;
}

}  // namespace

bool ReadPolylineOptions(jobject javaOptions, PolylineRecord* record) {
  if (javaOptions == nullptr || record == nullptr) return false;
  PolylineOptionsBinding java;
  if (!java.bind(javaOptions)) return false;
  // A missing flags object reads all false.
  PolylineUpdateFlagsBinding flags;
  if (!java.updateFlags.isNull()) flags.bind(java.updateFlags.get());

  record->customIndexesUpdated = false;
  // The Java flag alone is not enough: with a null array the record reports no update. The values
  // are copied because the element pointer belongs to the binding, which ends with this function.
  if (flags.isCustomIndexesUpdated != 0 && java.jniCustomIndexes.elements() != nullptr) {
    const jint* values = java.jniCustomIndexes.elements();
    record->customIndexes.assign(values, values + java.jniCustomIndexes.length());
    record->customIndexesUpdated = true;
  }

  record->customTextureListUpdated = false;
  if (flags.isCustomTextureListUpdated != 0 && !java.customTextureList.isNull()) {
    const jobject list = java.customTextureList.get();
    // The size is asked again before each element, so a list that shrinks meanwhile ends the loop
    // early.
    for (int32_t i = 0; i < JavaListSize(list); ++i) {
      // One element (and its bitmap's local reference) alive at a time.
      LocalRefHolder element = JavaListGet(list, i);
      // Skipped nulls leave no gap: A, null, B become entries 0 and 1.
      if (element.isNull()) continue;
      BitmapDescriptorProxy descriptor;
      descriptor.bind(element.get());
      // Entries are appended without clearing first, so the record must come in with an empty
      // list, as the one in Read does.
      record->customTextureList.push_back(TextureOf(descriptor));
    }
    // Set even when no element was usable, so an empty Java list counts as an update to no
    // textures.
    record->customTextureListUpdated = true;
  }

  record->colorValuesUpdated = false;
  if (flags.isColorValuesUpdated != 0 && java.jniColorValues.elements() != nullptr) {
    const jint* values = java.jniColorValues.elements();
    record->colorValues.assign(values, values + java.jniColorValues.length());
    record->colorValuesUpdated = true;
  }

  record->color = static_cast<uint32_t>(java.color);
  record->width = java.width;
  record->zIndex = java.zIndex;
  record->visible = java.isVisible != 0;
  record->customTexture = TextureOf(java.customTexture);
  record->useTexture = java.isUseTexture != 0;
  record->geodesic = java.isGeodesic != 0;
  record->dottedLine = java.isDottedLine != 0;
  record->gradient = java.isGradient != 0;
  record->dottedLineType = java.dottedLineType;
  record->lineJoinType = java.nLineJoinType;
  record->lineCapType = java.nLineCapType;
  record->transparency = java.transparency;
  record->aboveMaskLayer = java.isAboveMaskLayer != 0;
  record->shownRatio = java.shownRatio;
  record->shownRangeBegin = java.shownRangeBegin;
  record->shownRangeEnd = java.shownRangeEnd;
  record->footPrintGap = java.footPrintGap;
  // Only the marks for footprint and erase depend on the flags; their textures and values are
  // copied on every read.
  record->footPrintUpdated = flags.footPrintBDUpdate != 0;
  record->footPrintTexture = TextureOf(java.footPrintTexture);
  record->eraseUpdated = flags.eraseUpdate != 0;
  record->eraseTexture = TextureOf(java.eraseTexture);
  record->shownPolylineRangeBegin = java.shownPolylineRangeBegin;
  record->shownPolylineRangeEnd = java.shownPolylineRangeEnd;
  record->eraseColor = static_cast<uint32_t>(java.eraseColor);
  record->eraseVisible = java.eraseVisible != 0;
  record->showPolylineRangeEnable = java.showPolylineRangeEnable != 0;
  record->useEngine = java.useEngine != 0;
  record->reducePoint = java.reducePoint != 0;

  record->pointsUpdated = false;
  if (flags.isPointsUpdated != 0 && !java.points.isNull()) {
    // Cleared first, so a flagged empty list gives an updated record with no points.
    record->points.clear();
    ReadLatLngList(java.points.get(), &record->points);
    record->pointsUpdated = true;
  }
  return true;
}

PolylineOptionsReader::PolylineOptionsReader() : LineOptionsReaderBase(orvo_common::kTypePolyline) {}

void PolylineOptionsReader::Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) {
  // The casts also give null for null pointers, so one test covers missing and foreign objects
  // before Java is touched.
  auto* lineOptions = dynamic_cast<GLPolylineOptions*>(options);
  auto* line = dynamic_cast<GLPolylineOverlay*>(overlay);
  if (lineOptions == nullptr || line == nullptr) return;
  PolylineRecord record;
  // The defaults of a record that nothing filled would clear the points
  // the overlay has: a null Java object hands nothing over.
  if (!ReadPolylineOptions(javaOptions != nullptr ? *javaOptions : nullptr, &record)) return;
  ApplyPolylineRecord(record, lineOptions, line);
}

}  // namespace orvo_jni
