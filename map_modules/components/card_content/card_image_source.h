// Card image sources as the card resource manager reads them: image keys,
// the colour text of tinted vector images, local sprite references
// ("...?iconName=<name>&v=<mode>&scale=<n>&x=&y=&w=&h=") and their cells in
// a sprite sheet, the scale of sprite images by density, and the
// readiness sets of a card's images. Outside text: every number is
// range-checked before it indexes anything.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace veld {

// The 64-bit key of an image source (with the manager's key namespace
// when not empty).
uint64_t MakeCardImageKey(const std::string& source, const std::string& keyNamespace);

// The colour text of a vector (svg) image request: a nonzero tint gives
// "#RRGGBBAA" (the tint's bytes from the most significant down); else a
// gradient triple (direction, colour 1, colour 2) with a nonzero colour
// gives "linear-gradient(<direction>, #..., #...)"; else empty.
std::string CardSvgColorText(uint32_t tint, const int32_t* gradientTriple);

// Gradient directions of the colour text.
inline constexpr int32_t kCardGradientToLeft = 1;
inline constexpr int32_t kCardGradientToRight = 2;
inline constexpr int32_t kCardGradientToBottom = 3;

// The scale of a sprite image: its own scale / density for densities of 2
// and above, else 0.
float CardSpriteScale(int32_t infoScale, float density);

// A parsed local sprite reference.
struct CardSpriteRequest {
  std::string iconName;
  bool gridMode = true;
  int64_t index = 0;  // grid mode: the file name's number minus 1
  int32_t scale = 0;
  int32_t x = 0, y = 0, w = 0, h = 0;  // rectangle mode
};

// False without "iconName".
bool ParseCardSpriteRequest(const std::string& source, CardSpriteRequest* out);

// One entry of a sprite table.
struct CardSpriteSheet {
  std::string source;
  int32_t sheetWidth = 0;
  int32_t sheetHeight = 0;
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
};

// The cell a request names: width and height in pixels and the uv
// rectangle {uMin, uMax, vMin, vMax}.
struct CardSpriteCell {
  int32_t width = 0;
  int32_t height = 0;
  float uv[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int64_t row = 0;
  int64_t column = 0;
};

// False for a sheet without a positive size, a grid request without a
// positive cell size or an index outside the sheet's cells, or a
// rectangle outside the sheet.
bool ComputeCardSpriteCell(const CardSpriteSheet& sheet, const CardSpriteRequest& request, CardSpriteCell* out);

// The "#ninepatch" part of a source: the text before it and whether it
// was there.
std::string CardStripNinePatch(const std::string& source, bool* hadNinePatch);

// The compression value of a texture request for a view's
// "image-compression" attribute: true (1) 0, false (2) 1, unset 2.
int32_t CardImageCompressionValue(int32_t attribute);

// The scale of a background image of pixel ratio R on a card of density D
// and scale C, at screen density S: true with the image scale (and the
// card's background ratio, which keeps `ratio` otherwise) when the image
// is scaled, false when it is not.
bool CardBackgroundScale(float cardDensity, float screenDensity, float cardScale, float pixelRatio, float* ratio,
                         float* scale);

// The size of an image view's image for a texture of w x h and pixel ratio
// k on a card of density D, with the factor F: f x w / F by f x h / F,
// f = 1 for D <= 0, D / k for k >= 2, else D / 2 (truncated). False for an
// empty texture or a factor that is not positive.
bool CardImageViewSize(float cardDensity, float pixelRatio, float factor, uint32_t width, uint32_t height,
                       uint32_t out[2]);

// A set of sources waiting for their images; a set without entries is all
// ready. The all-ready answer is cached until an entry is added or marked
// not ready.
class MapCardReadySet {
 public:
  void add(const std::string& source);
  void markReady(const std::string& source);
  void remove(const std::string& source);
  bool contains(const std::string& source) const { return m_entries.count(source) != 0; }
  bool isReady(const std::string& source) const {
    auto it = m_entries.find(source);
    return it != m_entries.end() && it->second;
  }
  bool isAllReady();
  void clear();
  size_t size() const { return m_entries.size(); }
  // Appends the sources not ready yet.
  void collectPending(std::vector<std::string>* out) const;

 private:
  std::unordered_map<std::string, bool> m_entries;
  bool m_allReady = true;
};

}  // namespace veld
