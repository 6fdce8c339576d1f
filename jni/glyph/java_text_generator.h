// Texts rendered into bitmaps with the host's fonts, text sizes before they
// are drawn, icon bitmaps by name and the SDK's map style data, all from the
// Java singleton NativeTextGenerate (com/tessarin/base/qx/tarn/bean). The
// process has one generator, made on first use (sharedJavaTextGenerator)
// and kept until the process ends. Every operation does nothing (null,
// false) without a Java generator; a Java exception is described and
// cleared and the operation goes on with null or zero results.
//
// Threads: any thread with (or able to get) a JNI environment. The style
// JSON cache is filled once, under a once flag.
#pragma once

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jni/values/java_ref_holders.h"
#include "jni/values/shared_image.h"

namespace orvo_jni {

// A text to measure or draw; width and height hold what Java wrote back.
struct TextGenerateRequest {
  std::string text;
  double width = 0.0;
  double height = 0.0;
  std::shared_ptr<SharedImage> image;  // set by generateTextBitmap
};

struct TextGenerateTextStyle {
  int32_t singleLineCharacterLimit = 0;
  int32_t textAlignment = 0;
  int32_t layoutDirection = 0;
};

// The fields of a POI's style that the generator uses.
struct PoiStyleDesc {
  int32_t fontSize = 0;
  int32_t fontColor = 0;
  int32_t fontBorderColor = 0;
  int32_t fontBgColor = 0;
  int32_t boldFont = 0;
};

class JavaTextGenerator {
 public:
  // Asks NativeTextGenerate.getInstance() for the Java generator.
  JavaTextGenerator();
  virtual ~JavaTextGenerator();
  JavaTextGenerator(const JavaTextGenerator&) = delete;
  JavaTextGenerator& operator=(const JavaTextGenerator&) = delete;

  bool hasJavaGenerator() const { return !generator_.isNull(); }

  virtual void calculateTextBoundSize(TextGenerateRequest& request, const TextGenerateTextStyle& textStyle,
                                      const PoiStyleDesc& poiStyle);
  virtual void generateTextBitmap(TextGenerateRequest& request, const TextGenerateTextStyle& textStyle,
                                  const PoiStyleDesc& poiStyle);
  // Sets `out` to the icon's image when Java has one.
  virtual void getIconBitmap(const std::string& name, std::shared_ptr<SharedImage>& out);
  // The style JSON, fetched until Java delivers a non-empty one and then
  // kept (the same address on every later call); a zero byte follows its
  // getMapStyleJsonLength() bytes. Null while there is none.
  virtual const uint8_t* getMapStyleJsonData();
  size_t getMapStyleJsonLength() const;
  // Appends the bytes of a named style file; false when Java has none.
  virtual bool getMapStyleFileData(const std::string& name, std::vector<uint8_t>& out);

 private:
  void callTextMethod(bool draw, TextGenerateRequest& request, const TextGenerateTextStyle& textStyle,
                      const PoiStyleDesc& poiStyle);

  GlobalRefHolder generator_;
  mutable std::mutex styleMutex_;
  std::unique_ptr<uint8_t[]> styleJson_;
  size_t styleJsonLength_ = 0;
};

// The process's one generator, made on the first call (one, whatever the
// number of threads that ask first).
JavaTextGenerator* sharedJavaTextGenerator();

}  // namespace orvo_jni
