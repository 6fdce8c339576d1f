// The glyph engine's font loader and break iterators on the SDK's Java
// glyph host (package com/tessarin/base/qx/tarn/glyph): JavaFontLoader asks
// the static methods of GlyphLoader for glyph metrics, glyph rasters and
// font metrics, each request in the glyph engine's byte form
// (glyph/engine/glyph_request_bytes.h), and reads the Java answers
// (GlyphMetrics, GlyphRaster, FontMetrics); JavaBreakIterator walks the
// break positions that a Java GlyphBreakIterator answers (kind 1 line
// breaks, kind 2 characters). The classes and their members are cached at
// library load and released at unload.
//
// Threads: the loader and the factory keep no state; any thread may call
// them with its own environment (native threads are attached on first use).
// An iterator belongs to the thread that made it (its Java object is a local
// reference of that thread). The class caches are written only at load and
// unload.
#pragma once

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "glyph/engine/glyph_records.h"
#include "glyph/text/break_iterators.h"

namespace orvo_jni {

// Fill and empty the class caches (called by the load and unload entries).
// A class that cannot be found (or an exception pending before its look-up)
// leaves that class uncached and its calls failing; the exception is
// cleared. All four return 0.
int cacheGlyphClasses(JNIEnv* env);
int cacheBreakIteratorClass(JNIEnv* env);
int releaseGlyphClasses(JNIEnv* env);
int releaseBreakIteratorClass(JNIEnv* env);

// Whether the load found the glyph classes (GlyphLoader with its answers)
// and the break-iterator class.
bool glyphClassesCached();
bool breakIteratorClassCached();

class JavaFontLoader : public glyph::FontLoader {
 public:
  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) override;
  // A raster answer without a bitmap buffer succeeds and leaves the raster's
  // bitmap as it was; an empty buffer, or pixels that do not fill the
  // answered size, fail.
  bool loadGlyphRaster(const glyph::GlyphDataRequest& request, glyph::GlyphRasterData& raster) override;
  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) override;
  // The Java host shapes a letter with its run (Font.layoutGlyphVector in
  // the run's direction): the requests of joining letters carry the run.
  bool shapesInContext() const override { return true; }
  // Each request in order into the entry of its position (the list resized
  // to the requests; `index` set); true whatever the single results.
  bool loadGlyphMetricsBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                             std::vector<glyph::GlyphMetrics>& metrics) override;
  bool loadGlyphRasterBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                            std::vector<glyph::GlyphRasterData>& rasters) override;
  bool loadFontMetricsBatch(const std::vector<glyph::FontMetricsRequest>& requests,
                            std::vector<glyph::FontMetrics>& metrics) override;

  // The glyph engine's creator.
  static glyph::FontLoader* Create();
};

class JavaBreakIterator : public glyph::BreakIterator {
 public:
  // kind 1 line breaks, 2 characters; the Java object is made at once (none
  // without a loaded library: the iterator then has no breaks).
  explicit JavaBreakIterator(int32_t kind);
  ~JavaBreakIterator() override;
  JavaBreakIterator(const JavaBreakIterator&) = delete;
  JavaBreakIterator& operator=(const JavaBreakIterator&) = delete;

  // Appends the Java answer's positions to the breaks; nothing for a null
  // or empty text or while a Java exception is pending.
  void setText(const uint16_t* units, size_t count) override;
  // 0 (the first position answered is never given by next).
  int32_t first() override;
  // The next answered position, -1 at the end.
  int32_t next() override;

  int32_t kind() const { return kind_; }

 private:
  int32_t kind_;
  std::vector<int32_t> breaks_;
  size_t index_ = 0;
  jobject javaIterator_ = nullptr;  // local reference of the creating thread
};

class JavaBreakIteratorFactory : public glyph::BreakIteractorFactory {
 public:
  std::unique_ptr<glyph::BreakIterator> createLineBreakIterator() override;
  std::unique_ptr<glyph::BreakIterator> createCharacterIterator() override;
};

// Registers the Java font loader's creator (no destructor function) and one
// process-wide JavaBreakIteratorFactory with the glyph engine, once per
// process however many threads ask at once; later calls do nothing.
void registerJavaGlyphHost();

// The request bytes that the loader sends (exposed for tests).
std::vector<uint8_t> glyphRequestBytes(const glyph::GlyphDataRequest& request);
std::vector<uint8_t> fontMetricsRequestBytes(const glyph::FontMetricsRequest& request);

}  // namespace orvo_jni
