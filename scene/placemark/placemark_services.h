// What the point placemarks read of their scene and view: the label
// textures (the label system's image list), the card factory that loads
// card images, the scene's style table with its point styles, its text
// build queue, and the text label element that a text item draws.
//
// The scene that creates point components implements the style table and
// keeps the text queue; the view implements the image list and the card
// factory over its label textures and card images.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace veld {

class ICardTemplateCache;

// A texture of the label images: whether it arrived, its size, and the
// engine texture that draws it (null while it has none).
class PlacemarkTexture {
 public:
  virtual ~PlacemarkTexture() = default;
  virtual bool isReady() const = 0;
  virtual uint16_t width() const = 0;
  virtual uint16_t height() const = 0;
  virtual vitrel::Texture* texture() const { return nullptr; }
};
using PlacemarkTexturePtr = std::shared_ptr<PlacemarkTexture>;

// What an image is asked for with.
struct PlacemarkImageRequest {
  static constexpr uint32_t kFlags = 0x1000000;
  static constexpr int32_t kType = 7;
  static constexpr int32_t kTrace = 2027;
  uint32_t flags = kFlags;
  uint64_t key = 0;
  int32_t type = kType;
  int32_t trace = kTrace;
};
// The request of the image `name` (its key the string hash of the name).
PlacemarkImageRequest MakeImageRequest(const std::string& name);

class LabelImageList {
 public:
  virtual ~LabelImageList() = default;
  virtual bool hasTexture(const std::string& name) const = 0;
  // The texture of `name` (loading it when `load` is set), or null.
  virtual PlacemarkTexturePtr getTexture(const std::string& name, const PlacemarkImageRequest& request, bool load) = 0;
};

// The view's card factory as a card entry uses it: the images a card's
// layout names, and the template cache its cards inflate through.
class CardFactory {
 public:
  virtual ~CardFactory() = default;
  // Whether the factory knows `name`; `loadable` says whether it is to be
  // loaded (images it does not load count as present).
  virtual bool findImage(const std::string& name, bool& loadable) = 0;
  // Asks for the image (asynchronously); the texture, ready or not, or null.
  virtual PlacemarkTexturePtr loadImage(const std::string& name, const PlacemarkImageRequest& request) = 0;
  virtual ICardTemplateCache* templateCache() = 0;
};

}  // namespace veld

namespace smartmap {

// A zoom range with its value: from, to, value.
struct ZoomValue {
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  double value = 0.0;
};

// A point style of the scene's style table: a card (1000), text (1001) or
// icon (1002) style. The label manager writes the card id and XML of a
// card style when it fills the template.
class CZvSmartMapCardStyle : public vitrel::RefCounted {
 public:
  static constexpr int32_t kTypeCard = 1000;
  static constexpr int32_t kTypeText = 1001;
  static constexpr int32_t kTypeIcon = 1002;
  // Styles above this level build nothing.
  static constexpr int16_t kMaxLevel = 5;
  static constexpr double kUnsetAnchor = -999999999.0;

  int16_t level = 0;
  int32_t styleType = 0;
  int32_t cardId = 0;
  std::string cardXml;
  std::string cardXmlTemplate;
  double anchor[2] = {kUnsetAnchor, kUnsetAnchor};
  bool absoluteAnchor = false;
  bool overlap = false;
  bool mapOverlap = false;
  bool cascadeCollision = false;
  std::string textureName;
  double iconScale = 1.0;
  uint32_t iconSize[2] = {0, 0};
  bool fixedSize = false;
  bool noPerspective = false;
  bool styleBuild = true;
  uint64_t orderValue = ~0ull;
  std::vector<ZoomValue> zoomTable;
  // Text fields.
  bool textFlag = false;
  double textOffset[2] = {0.0, 0.0};
  int32_t textValue = 0;
  float fontSize = 0.0f;
  float textFloat = 0.0f;
  bool textSecondFlag = false;
  int32_t fontWeightIndex = 7;
  // Text colours (0xAARRGGBB) and the border's width in pixels.
  uint32_t textColor = 0xFF000000u;
  uint32_t borderColor = 0;
  float borderWidth = 0.0f;
};
using CardStyleRef = vitrel::SmartPtr<CZvSmartMapCardStyle>;

// A style record: the styles listed for one key and state.
class CZvSmartMapStyleRecord : public vitrel::RefCounted {
 public:
  std::vector<CardStyleRef> styles;
};
using StyleRecordRef = vitrel::SmartPtr<CZvSmartMapStyleRecord>;

inline constexpr char kStyleStateNormal[] = "normal";
inline constexpr char kStyleStateCardDirect[] = "carddirect";

// The scene's style table.
class StyleSource {
 public:
  virtual ~StyleSource() = default;
  // Appends the records of `styleKey` in `state`; nothing when the key or
  // the state is absent.
  virtual void getStyleRecords(int64_t styleKey, const std::string& state, std::vector<StyleRecordRef>& out) = 0;
};

// The font weight of a weight index: 300, 100, 200, ..., 900 for 0..10,
// 700 above and below.
int32_t FontWeightOf(int32_t index);

// The text of a point's text label: its style values, its place around the
// icon (direction, anchor, alignment), its build state and its size once
// built. The scene's text build queue builds its glyphs.
class TextLabelElement : public vitrel::RefCounted {
 public:
  enum State : int32_t { kUnbuilt = 0, kLoading = 1, kBuilt = 2 };

  // Whether the text must be laid out anew for the integer zoom (the first
  // call, and every change of the zoom); remembers it.
  bool zoomChanged(int32_t zoom);
  // The key the build queue files it under: text, size and weight.
  std::string textKey() const;

  std::string text;
  int32_t fontSize = 0;
  int32_t fontWeight = 700;
  // Colours (0xAARRGGBB) and border width of the drawn text.
  uint32_t textColor = 0xFF000000u;
  uint32_t borderColor = 0;
  float borderWidth = 0.0f;
  uint64_t orderValue = ~0ull;
  int32_t textValue = 0;
  float textFloat = 0.0f;
  bool textFlag = false;
  bool textSecondFlag = false;
  double offset[2] = {0.0, 0.0};
  double anchor[2] = {-1e9, -1e9};
  int32_t direction = 0;
  int32_t alignment = 1;
  bool alignmentPending = false;
  bool shown = true;
  bool enabled = true;
  bool overlap = false;
  bool mapOverlap = false;
  bool cascadeCollision = false;
  bool absoluteAnchor = false;
  float rank = 999999.0f;
  double position[3] = {0.0, 0.0, 0.0};
  float density = 1.0f;
  std::vector<ZoomValue> zoomTable;
  State state = kUnbuilt;
  // Size of the built text and the width of its box.
  float width = 0.0f;
  float height = 0.0f;
  float boxWidth = 0.0f;

 private:
  int32_t m_zoom = -1;
};
using TextLabelElementRef = vitrel::SmartPtr<TextLabelElement>;

// The scene's queue of texts to build: an unbuilt text is marked loading
// and kept until the scene takes the queue, one text per text key (a
// second text of a waiting key stays unbuilt and is queued again later).
class TextBuildQueue {
 public:
  void add(TextLabelElement* text);
  size_t size() const { return m_pending.size(); }
  // Hands over the queued texts and empties the queue.
  std::map<std::string, TextLabelElementRef> take();

 private:
  std::map<std::string, TextLabelElementRef> m_pending;
};

}  // namespace smartmap
