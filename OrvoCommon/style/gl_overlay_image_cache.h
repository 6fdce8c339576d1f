// The images a container's overlays ask for, each made once: by id (the
// layer's line images 0-3 and built-in images from 4), by icon name (from
// the host's text and image service) and by the description of a drawn
// point symbol. Entries are kept for the container's life; an empty answer
// is not remembered. Used on the overlay engine's thread only.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_providers.h"

// A text the host measures or draws: width and height receive the measured
// size (pixels), bitmap the RGBA picture of the text.
struct GLHostTextBlock {
  std::string text;
  double width = 0.0;
  double height = 0.0;
  std::shared_ptr<GLOverlayImage> bitmap;
};

// How the host lays a text out.
struct GLHostTextStyle {
  int32_t singleLineCharaterLimit = 0;
  int32_t textAlignment = 0;  // 0 centred, 1 left-aligned, 2 right-aligned
  int32_t layoutDirection = 0;
};

// The font of a text (colours 0xAARRGGBB).
struct GLHostPoiStyleDesc {
  int32_t fontSize = 0;
  uint32_t fontColor = 0;
  uint32_t fontBorderColor = 0;
  uint32_t fontBgColor = 0;
  int32_t boldFont = 0;
};

// The host's text and image service: icons by name, style files, text
// sizes and text bitmaps (the Java NativeTextGenerate's getIconBitmap,
// getMapStyleFileData, calculateTextBoundSize and generateTextBitmap).
// Any thread.
class GLHostIconSource {
 public:
  virtual ~GLHostIconSource() = default;
  virtual std::shared_ptr<GLOverlayImage> GetIconImage(const std::string& name) = 0;
  // Fills the block's width and height; a host without text leaves them.
  virtual void CalculateTextBoundSize(GLHostTextBlock* block, const GLHostTextStyle& style,
                                      const GLHostPoiStyleDesc& font) {
    (void)block;
    (void)style;
    (void)font;
  }
  // Fills the block's size and bitmap; a host without text leaves them.
  virtual void GenerateTextBitmap(GLHostTextBlock* block, const GLHostTextStyle& style,
                                  const GLHostPoiStyleDesc& font) {
    (void)block;
    (void)style;
    (void)font;
  }
  // Appends the bytes of a named style file (getMapStyleFileData); false
  // when the host has none.
  virtual bool GetStyleFileData(const std::string& name, std::vector<uint8_t>* out) {
    (void)name;
    (void)out;
    return false;
  }
};

// The process-wide host service, installed by the JNI layer once the Java
// side is up; null until then.
void SetGLHostIconSource(std::shared_ptr<GLHostIconSource> source);
std::shared_ptr<GLHostIconSource> GetGLHostIconSource();

// Ids below this are line images (GLOverlayResourceProvider::GetLineImage
// kinds); the rest are built-in images.
inline constexpr int32_t kGLLineImageIdCount = 4;

class GLOverlayImageCache {
 public:
  // `style` gives the layer's resource provider; it outlives the cache.
  explicit GLOverlayImageCache(GLOverlayVectorStyle* style) : style_(style) {}
  GLOverlayImageCache(const GLOverlayImageCache&) = delete;
  GLOverlayImageCache& operator=(const GLOverlayImageCache&) = delete;

  std::shared_ptr<GLOverlayImage> GetImageById(int32_t id);
  // Asks the host only while a resource provider is installed.
  std::shared_ptr<GLOverlayImage> GetImageByName(const std::string& name);
  std::shared_ptr<GLOverlayImage> GetImageForSymbol(const GLImageRequest& symbol);

  // The key two equal symbol descriptions share.
  static std::string SymbolKey(const GLImageRequest& symbol);

 private:
  std::shared_ptr<GLOverlayResourceProvider> Provider() const;

  GLOverlayVectorStyle* const style_;
  std::map<int32_t, std::shared_ptr<GLOverlayImage>> byId_;
  std::map<std::string, std::shared_ptr<GLOverlayImage>> byName_;
  std::map<std::string, std::shared_ptr<GLOverlayImage>> bySymbol_;
};
