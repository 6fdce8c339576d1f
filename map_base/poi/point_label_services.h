// What the point label expander asks of the label system: the view's label
// style table, the map-core label component that makes label items, and
// filling its items (icons, sub-texts, names, position, rotation or scale,
// metric code; serialised into a label record when they are finished).
//
// A view installs its label services in a framework user slot; expanders
// find them there on the expand task's worker. The services must be safe to
// call from the pool threads.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "map_base/core/effect/label_batch.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace glyph {
class RenderRS;
}

namespace vitrel {
class Texture;
}

namespace maco {

class SceneComponent;

// User slot of the framework that holds the label services.
inline constexpr int32_t kPointLabelServicesUserSlot = 6;

// A style id unpacked: bits 28-31, bits 20-27, the low 20 bits as a decimal
// number in three two-digit groups, and the raw id.
struct StyleCode {
  uint8_t top = 0;
  uint8_t category = 0;
  int32_t groups[3] = {0, 0, 0};
  uint32_t raw = 0;

  static StyleCode FromId(uint32_t id);
  // The three words a label item keeps: the raw id, the category byte and
  // the low 20 bits.
  int32_t Word(int32_t i) const;
};

// The label fields of a point feature.
struct PointLabelParameters {
  uint16_t id_a = 0;
  uint16_t id_b = 0;
  uint8_t anchor = 0;
  uint16_t priority = 0;
  uint8_t text_size = 0;
  uint8_t text_flags = 0;
};

// One name a label shows, with its language.
struct LabelName {
  std::string language;
  std::string text;
  bool operator==(const LabelName& o) const { return language == o.language && text == o.text; }
};

// The label style of one (id1, id2) pair for a label level.
class PointLabelStyle : public vitrel::RefCounted {
 public:
  PointLabelStyle() = default;
  ~PointLabelStyle() override = default;
  bool suppressed = false;
  // The style manager key and the style id (the label log shows them).
  int32_t key_a = 0;
  int32_t key_b = 0;
};

// The serialised form of a finished label item.
struct LabelRecord {
  int32_t priority = 0;
  int32_t kind = 0;
  uint32_t flags = 0;
  std::vector<LabelName> names;
  double x = 0.0;
  double y = 0.0;
};

// What a label item is made from.
struct PointLabelRequest {
  int32_t style_entry = 0;
  PointLabelParameters parameters;
  vitrel::SmartPtr<PointLabelStyle> style;
  int32_t level = 0;
  int32_t kind = 0;
  uint16_t id_a = 0;
  uint16_t id_b = 0;
  uint8_t visibility = 1;
  int32_t priority = 0;
  int32_t code_words[3] = {0, 0, 0};
};

// One entry of the label style table as cards read it: the style anchor
// (a pair in card units) and the anchor offset (pixels).
struct LabelStyleEntry {
  float anchor[2] = {0.5f, 0.5f};
  float offset[2] = {0.0f, 0.0f};
};

// Entry of the label style table that holds the cards' style anchor.
inline constexpr int32_t kCardStyleAnchorEntry = 16;

// The view's label style table.
class LabelStyleTable {
 public:
  virtual ~LabelStyleTable() = default;
  // The entry of `index`; null when the table has none.
  virtual const LabelStyleEntry* Entry(int32_t index) const {
    (void)index;
    return nullptr;
  }
  // Prepares the feature's text style; answers the style table entry.
  virtual int32_t PrepareTextStyle(int32_t style_index, uint32_t word_a, uint32_t word_b) = 0;
  // The style of (id1, id2); null when there is none.
  virtual vitrel::SmartPtr<PointLabelStyle> GetLabelStyle(uint16_t id_a, uint16_t id_b, bool highlighted, int32_t level,
                                                          bool low_device) = 0;
};

// A text of a label along a path, with its length and the two value
// lists that style it.
struct PathLabelText {
  std::string text;
  uint32_t length = 0;
  std::vector<uint32_t> first;
  std::vector<uint32_t> second;
};
using PathLabelTextMap = std::map<std::string, PathLabelText>;

// What a source of labels along paths is made from: the style key, the
// texts and tail texts, an extra value, a code and a value the component
// reads as it sees fit.
struct PathLabelSourceRequest {
  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  uint32_t extraValue = 0;
  PathLabelTextMap texts;
  PathLabelTextMap tails;
  uint32_t code = 0;
  int32_t value = 0;
};

struct PathLabelPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// What a path label layout answers: the items and, when it has an extent,
// where the path's labels stand (world units).
struct PathLabelLayout {
  std::vector<LabelRequestItem> items;
  double placement[4] = {0.0, 0.0, 0.0, 0.0};
};

// One text line of a depth-information label (a congested stretch's
// distance, duration or speed) with its label style key.
struct DepthLabelText {
  int32_t kind = 0;
  bool lineBreak = false;
  std::string text;
  uint64_t styleKey = 0;
};

// What a depth-information label is made from: the depth-info style key of
// the view's label style provider, the texts, the depth info's id, the
// label kind and count, the tile's level (as a float and as an integer),
// the caller's value, the label flags and value and the tile's data type.
struct DepthLabelRequest {
  uint64_t styleKey = 0;
  std::vector<DepthLabelText> texts;
  uint32_t depthInfoId = 0;
  int32_t kind = 0;
  int32_t count = 1;
  float level = 0.0f;
  float value = 0.0f;
  uint32_t flags = 0;
  int32_t labelValue = 0;
  int32_t dataType = 0;
  int32_t integerLevel = 0;
};

// The map-core label component of the view: it makes the label items of
// point features and fills them. The items it answers are its own; the
// expander hands them back to it for every change and keeps them only as
// base label items (grids and the label frame read them as such). Calls
// come from the expand task's workers.
class MapCoreLabelComponent {
 public:
  virtual ~MapCoreLabelComponent() = default;
  // A new label item; null when none is made.
  virtual vitrel::SmartPtr<veld::BaseLabelItem> CreateLabelItem(const PointLabelRequest& request) = 0;
  // The operations below leave an item the component did not make alone.
  virtual void SetIcons(veld::BaseLabelItem* item, const std::vector<uint16_t>& icons) = 0;
  virtual void AddSubText(veld::BaseLabelItem* item, const std::vector<LabelName>& names) = 0;
  // Main names with their languages, the level word and the foreign flag.
  virtual void SetNames(veld::BaseLabelItem* item, const std::vector<LabelName>& names, int16_t level,
                        bool foreign) = 0;
  // Position of the label in world units.
  virtual void SetPosition(veld::BaseLabelItem* item, double x, double y) = 0;
  virtual void SetRotationOrScale(veld::BaseLabelItem* item, float value) = 0;
  virtual void SetMetricCode(veld::BaseLabelItem* item, const char* code) = 0;
  // Completes the record the expander serialised from the item: its names
  // and position.
  virtual void Complete(veld::BaseLabelItem* item, LabelRecord* record) = 0;

  // A depth-information label of a traffic tile; null when the component
  // makes none (no style for the request's key, or no depth labels).
  virtual vitrel::SmartPtr<veld::BaseLabelItem> CreateDepthLabel(const DepthLabelRequest& request) {
    (void)request;
    return vitrel::SmartPtr<veld::BaseLabelItem>();
  }
  // The view's integer level changed: a depth label this component made
  // shows at `level`. Logic thread.
  virtual void UpdateDepthLabel(veld::BaseLabelItem* item, int32_t level) {
    (void)item;
    (void)level;
  }

  // Labels along paths (the lane texts): a label source for a style and
  // its texts, then the layout of the source along a path of world points
  // at a data level. A component that draws no path labels answers null
  // and false, and the path gets no label.
  virtual vitrel::SmartPtr<vitrel::RefCounted> CreatePathLabelSource(const PathLabelSourceRequest& request) {
    (void)request;
    return vitrel::SmartPtr<vitrel::RefCounted>();
  }
  virtual bool LayoutPathLabel(vitrel::RefCounted* source, const std::vector<PathLabelPoint>& path, int32_t dataLevel,
                               PathLabelLayout& layout) {
    (void)source;
    (void)path;
    (void)dataLevel;
    (void)layout;
    return false;
  }
};

// What label cards ask of the view's user parameters.
class LabelViewParameters {
 public:
  virtual ~LabelViewParameters() = default;
  // Whether a height entry exists for the view's data keys at or above
  // float parameter 99, together with boolean state 145.
  virtual bool HasElevation() const = 0;
  // The first focus entry of the view's data keys and float parameter 99:
  // lower bound, value, upper bound. False when there is none.
  virtual bool GetFocusRange(int32_t& lower, int32_t& value, int32_t& upper) const = 0;
  // The view's sky line in screen pixels: the plain one and the one of
  // the projected sky (negative when there is none). False without a sky
  // line; cards above it are not drawn.
  virtual bool GetSkyLine(float& first, float& second) const {
    (void)first;
    (void)second;
    return false;
  }
  // The scale curve of cards over the screen height: points (x, y) with x
  // the card's screen y over the viewport height. False without a curve.
  virtual bool GetScreenHeightScaleCurve(std::vector<float>& xs, std::vector<float>& ys) const {
    (void)xs;
    (void)ys;
    return false;
  }
  // Whether the map data asks cards to rebuild after a style change, with
  // its refresh counter.
  virtual bool GetStyleRefresh(int32_t& counter) const {
    (void)counter;
    return false;
  }
};

// Behaviour-log channels of the view's event tracker.
inline constexpr int32_t kLabelEventChannelDefault = 1;
inline constexpr int32_t kLabelEventChannelFlagged = 4;

// One behaviour-log record of a label: the event id and the POI.
struct LabelEventRecord {
  std::string eventId;
  std::string poiId;
  int64_t timeMs = 0;
};

class LabelEventChannel {
 public:
  virtual ~LabelEventChannel() = default;
  // Appends a record; true when the channel is due for flushing.
  virtual bool Append(const LabelEventRecord& record) = 0;
  virtual void Flush() = 0;
};

// The view's event tracker as labels use it.
class LabelEventTracker {
 public:
  virtual ~LabelEventTracker() = default;
  // The channel of `kind` (1 and 4 are used); null when there is none.
  virtual LabelEventChannel* GetChannel(int32_t kind) = 0;
};

// The icon images of label cards: the view's textures by icon URI.
// Logic thread (the label frame).
class CardIconSource {
 public:
  virtual ~CardIconSource() = default;
  // The texture of the icon at `uri` once its image is on the GPU; null
  // while it loads, after a failure and for an empty URI. A first call
  // starts the load.
  virtual vitrel::SmartPtr<vitrel::Texture> CardIcon(const std::string& uri) = 0;
};

// The label services of a view; every member may be null (not offered).
struct PointLabelServices {
  LabelStyleTable* styles = nullptr;
  MapCoreLabelComponent* labels = nullptr;
  LabelViewParameters* parameters = nullptr;
  LabelEventTracker* events = nullptr;
  // The view's glyph raster renderer of the card glyph engine (engine
  // kCardTextGlyphEngine): label cards draw their names through it. The
  // view keeps it alive while its labels draw; without it cards draw no
  // text.
  glyph::RenderRS* cardText = nullptr;
  // The view's card icon textures; without them cards draw no icon.
  CardIconSource* icons = nullptr;
  // The view's occlusion tester for the frame being laid out (found once
  // per frame after the cull, dropped after the layout); null outside it.
  SceneComponent* occlusion = nullptr;
};

// The glyph engine whose context lays out card names and whose raster
// renderer draws them.
inline constexpr int32_t kCardTextGlyphEngine = 1;

PointLabelServices* GetPointLabelServices(const vitrel::Framework* framework);
bool SetPointLabelServices(vitrel::Framework* framework, PointLabelServices* services);

}  // namespace maco
