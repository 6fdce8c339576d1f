// The shape item parser and the models it reads, with the content each
// model makes. A model that lacks a value its content animates makes no
// content (logged): its content would animate nothing.
#include <string.h>

#include "lottie/layers/lottie_contents.h"
#include "lottie/lottie_json.h"
#include "lottie/lottie_log.h"

namespace orvo {
namespace lottie {

namespace {

// Value of "d" when an item has none. Only kReversedDirection is tested for, so any other number
// acts like the default.
constexpr int32_t kDefaultDirection = 2;
constexpr int32_t kReversedDirection = 3;
constexpr int32_t kGradientLinear = 1;
constexpr int32_t kMergeModeFirst = 1;
constexpr int32_t kMergeModeLast = 5;

// A missing "nm", or one that is not a string, gives an empty name and does not reject the item.
std::string Name(const cJSON* item) {
  const cJSON* nm = JsonMember(item, "nm");
  return cJSON_IsString(nm) && nm->valuestring != nullptr ? std::string(nm->valuestring) : std::string();
}

int32_t IntMember(const cJSON* item, const char* key, int32_t fallback) {
  const cJSON* member = JsonMember(item, key);
  // The fallback stands in for an absent member only; one that is present goes through JsonReadInt
  // whatever its type.
  return member != nullptr ? JsonReadInt(member) : fallback;
}

float FloatMember(const cJSON* item, const char* key, float fallback) {
  const cJSON* member = JsonMember(item, key);
  return member != nullptr ? JsonToFloat(JsonReadFloat(member)) : fallback;
}

// An absent key gives an empty reference and the parser is not called. The item is still built;
// its toContent decides later whether it can do without the value.
template <typename T>
LottieRef<T> Optional(const cJSON* item, const char* key, LottieRef<T> (*parse)(const cJSON*, const Composition*),
                      const Composition* composition) {
  const cJSON* member = JsonMember(item, key);
  return member != nullptr ? parse(member, composition) : LottieRef<T>();
}

// Logs and answers false when a value the content animates is missing.
bool Has(const void* holder, const char* kind, const char* member) {
  if (holder != nullptr) return true;
  // Callers chain these tests with short-circuit operators, so an item that lacks several values
  // logs just the first one found missing.
  LOTTIE_LOGI("%s without \"%s\" skipped", kind, member);
  return false;
}

// "d" of a stroke: {"n", "v"} entries, "o" the offset, "d" and "g" dashes.
void ReadDashes(const cJSON* item, const Composition* composition, LottieRef<AnimatableFloatValue>* offset,
                std::vector<LottieRef<AnimatableFloatValue>>* dashes) {
  const cJSON* d = JsonMember(item, "d");
  if (!cJSON_IsArray(d)) return;
  // Name and value live outside the loop, so an entry that lacks "n" or "v" takes it over from the
  // entry before: a "d" entry with value A, followed by an entry with only value B, adds both A
  // and B as dashes.
  std::string name;
  LottieRef<AnimatableFloatValue> value;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, d) {
    const cJSON* n = JsonMember(entry, "n");
    if (cJSON_IsString(n) && n->valuestring != nullptr) name = n->valuestring;
    if (const cJSON* v = JsonMember(entry, "v")) value = ParseFloatValue(v, composition);
    // The last "o" entry wins. Dashes and gaps go into one list in document order, and empty
    // values are kept out, so StrokeModel::values can pass on each pointer without a test.
    if (name == "o") {
      *offset = value;
    } else if ((name == "d" || name == "g") && value) {
      dashes->push_back(value);
    }
  }
  // A lone entry is doubled, so that a dash has a gap to go with it: a single 5 becomes 5, 5. Both
  // entries refer to the same animated value and change together.
  if (dashes->size() == 1) dashes->push_back(dashes->front());
}

// The document counts caps and joins from 1 and the style values here count from 0. An absent "lc"
// gives 0 and an absent "lj" gives 1.
int32_t ReadCap(const cJSON* item) { return IntMember(item, "lc", 1) - 1; }
int32_t ReadJoin(const cJSON* item) { return IntMember(item, "lj", 2) - 1; }

// Position and size are required. Roundness is optional and reaches the content as a null pointer
// when the document has no "r". As in the other models, toContent hands out raw pointers while the
// references stay in the model.
class RectangleShape : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const override {
    if (!Has(position.Get(), "rectangle", "p") || !Has(size.Get(), "rectangle", "s")) return nullptr;
    return std::make_unique<RectangleContent>(owner, layer, name, position.Get(), size.Get(), roundness.Get());
  }
  LottieRef<AnimatableKeyframeValue> position;
  LottieRef<AnimatablePointValue> size;
  LottieRef<AnimatableFloatValue> roundness;
};

class ShapeFill : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const override {
    if (!Has(color.Get(), "fill", "c") || !Has(opacity.Get(), "fill", "o")) return nullptr;
    return std::make_unique<FillContent>(owner, layer, name, color.Get(), opacity.Get());
  }
  int32_t fillType = 1;
  bool fillEnabled = false;
  LottieRef<AnimatableColorValue> color;
  LottieRef<AnimatableIntegerValue> opacity;
};

// The part that solid and gradient strokes have in common. The order is read while parsing, then
// complete, then values: values does not test opacity or width itself, so toContent has to call
// complete first.
struct StrokeModel {
  LottieRef<AnimatableFloatValue> dashOffset;
  std::vector<LottieRef<AnimatableFloatValue>> dashes;
  LottieRef<AnimatableIntegerValue> opacity;
  LottieRef<AnimatableFloatValue> width;
  int32_t lineCap = kStyleCapButt;
  int32_t lineJoin = kStyleJoinRound;
  float miterLimit = 0.0f;

  void read(const cJSON* item, const Composition* composition) {
    ReadDashes(item, composition, &dashOffset, &dashes);
    opacity = Optional<AnimatableIntegerValue>(item, "o", ParseIntegerValue, composition);
    width = Optional<AnimatableFloatValue>(item, "w", ParseFloatValue, composition);
    lineCap = ReadCap(item);
    lineJoin = ReadJoin(item);
    miterLimit = FloatMember(item, "ml", 0.0f);
  }
  // The kind goes into the log line, so that a solid stroke and a gradient stroke can be told
  // apart there. Dashes and their offset are not required.
  bool complete(const char* kind) const { return Has(opacity.Get(), kind, "o") && Has(width.Get(), kind, "w"); }
  StrokeValues values() const {
    StrokeValues v;
    v.lineCap = lineCap;
    v.lineJoin = lineJoin;
    v.miterLimit = miterLimit;
    v.opacity = opacity.Get();
    v.width = width.Get();
    for (const LottieRef<AnimatableFloatValue>& dash : dashes) v.dashes.push_back(dash.Get());
    // Null when the document gave no "o" entry among the dashes.
    v.dashOffset = dashOffset.Get();
    return v;
  }
};

class ShapeStroke : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const override {
    // The shared values are tested before the color, so stroke.values() below runs only on a
    // complete model.
    if (!stroke.complete("stroke") || !Has(color.Get(), "stroke", "c")) return nullptr;
    return std::make_unique<StrokeContent>(owner, layer, name, stroke.values(), color.Get());
  }
  StrokeModel stroke;
  LottieRef<AnimatableColorValue> color;
};

class GradientStroke : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const override {
    // A gradient needs its two end points as well as its colors. A "g" without "k" leaves colors
    // empty in ReadGradient and is logged here as a missing "g".
    if (!stroke.complete("gradient stroke") || !Has(colors.Get(), "gradient stroke", "g") ||
        !Has(start.Get(), "gradient stroke", "s") || !Has(end.Get(), "gradient stroke", "e")) {
      return nullptr;
    }
    return std::make_unique<GradientStrokeContent>(owner, layer, name, stroke.values(), radial, colors.Get(),
                                                   start.Get(), end.Get());
  }
  bool radial = false;
  LottieRef<AnimatablePointValue> start;
  LottieRef<AnimatablePointValue> end;
  StrokeModel stroke;
  LottieRef<AnimatableGradientColorValue> colors;
};

class GradientFill : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const override {
    if (!Has(colors.Get(), "gradient fill", "g") || !Has(opacity.Get(), "gradient fill", "o") ||
        !Has(start.Get(), "gradient fill", "s") || !Has(end.Get(), "gradient fill", "e")) {
      return nullptr;
    }
    return std::make_unique<GradientFillContent>(owner, layer, radial, colors.Get(), opacity.Get(), start.Get(),
                                                 end.Get());
  }
  bool radial = false;
  int32_t fillType = 1;
  LottieRef<AnimatableGradientColorValue> colors;
  LottieRef<AnimatableIntegerValue> opacity;
  LottieRef<AnimatablePointValue> start;
  LottieRef<AnimatablePointValue> end;
};

class ShapePath : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const override {
    if (!Has(shape.Get(), "shape path", "ks")) return nullptr;
    return std::make_unique<ShapeContent>(owner, layer, name, shape.Get());
  }
  int32_t index = 0;
  LottieRef<AnimatableShapeValue> shape;
};

class EllipseShape : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const override {
    if (!Has(position.Get(), "ellipse", "p") || !Has(size.Get(), "ellipse", "s")) return nullptr;
    return std::make_unique<EllipseContent>(owner, layer, name, position.Get(), size.Get(), reversed);
  }
  LottieRef<AnimatableKeyframeValue> position;
  LottieRef<AnimatablePointValue> size;
  bool reversed = false;
};

class PolystarShape : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const override {
    // A type other than star or polygon gives no content, and this case is not logged. The number
    // comes unchanged from "sy", so this is where it is checked.
    if (type != kPolystarStar && type != kPolystarPolygon) return nullptr;
    if (!Has(points.Get(), "polystar", "pt") || !Has(position.Get(), "polystar", "p") ||
        !Has(outerRadius.Get(), "polystar", "or")) {
      return nullptr;
    }
    // Only a star has inner points, so a polygon may lack "ir" and passes a null inner radius on.
    if (type == kPolystarStar && !Has(innerRadius.Get(), "star", "ir")) return nullptr;
    PolystarValues v;
    v.type = type;
    v.points = points.Get();
    v.position = position.Get();
    // Rotation and the two roundness values are not tested above and may be null in the values
    // handed over.
    v.rotation = rotation.Get();
    v.innerRadius = innerRadius.Get();
    v.outerRadius = outerRadius.Get();
    v.innerRoundness = innerRoundness.Get();
    v.outerRoundness = outerRoundness.Get();
    return std::make_unique<PolystarContent>(owner, layer, name, v);
  }
  int32_t type = kPolystarStar;
  LottieRef<AnimatableFloatValue> points;
  LottieRef<AnimatableKeyframeValue> position;
  LottieRef<AnimatableFloatValue> rotation;
  LottieRef<AnimatableFloatValue> innerRadius;
  LottieRef<AnimatableFloatValue> outerRadius;
  LottieRef<AnimatableFloatValue> innerRoundness;
  LottieRef<AnimatableFloatValue> outerRoundness;
};

class ShapeTrimPath : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl* owner, BaseLayer* layer) const override {
    (void)owner;
    // All three values are required, even an offset that would stay at 0: a trim without "o" makes
    // no content.
    if (!Has(start.Get(), "trim path", "s") || !Has(end.Get(), "trim path", "e") ||
        !Has(offset.Get(), "trim path", "o")) {
      return nullptr;
    }
    return std::make_unique<TrimPathContent>(layer, name, type, start.Get(), end.Get(), offset.Get());
  }
  int32_t type = kTrimSimultaneously;
  LottieRef<AnimatableFloatValue> start;
  LottieRef<AnimatableFloatValue> end;
  LottieRef<AnimatableFloatValue> offset;
};

// Read and inert: merge paths and repeaters change nothing in the drawing.
class MergePaths : public ShapeItem {
 public:
  std::unique_ptr<Content> toContent(LottieAnimationImpl*, BaseLayer*) const override { return nullptr; }
  // Stays within kMergeModeFirst to kMergeModeLast, since ParseKnown replaces other numbers before
  // it stores them.
  int32_t mode = kMergeModeFirst;
};

class Repeater : public ShapeItem {
 public:
  // Null is a normal answer of toContent, here and for incomplete models, so whoever collects the
  // contents has to expect it.
  std::unique_ptr<Content> toContent(LottieAnimationImpl*, BaseLayer*) const override { return nullptr; }
  LottieRef<AnimatableFloatValue> copies;
  LottieRef<AnimatableFloatValue> offset;
  LottieRef<AnimatableTransform> transform;
};

// Makes an item and gives two handles to it: the raw pointer, through which the caller fills the
// fields of the concrete type, and the reference, which keeps the item alive meanwhile. The caller
// has to hold on to the reference until it has built the one it returns.
template <typename T>
LottieRef<T> NewItem(T** raw, const cJSON* item) {
  LottieRef<T> ref = LottieRef<T>::Make(raw);
  (*raw)->name = Name(item);
  return ref;
}

LottieRef<AnimatableGradientColorValue> ReadGradient(const cJSON* item, const Composition* composition) {
  const cJSON* g = JsonMember(item, "g");
  const cJSON* k = JsonMember(g, "k");
  // Without stops there is nothing to animate, so the reference stays empty and toContent later
  // drops the fill or stroke.
  if (g == nullptr || k == nullptr) return LottieRef<AnimatableGradientColorValue>();
  const cJSON* p = JsonMember(g, "p");
  // The stop count "p" is optional. Without it the parser is told that the count is unknown.
  return ParseGradientColorValue(k, composition, p != nullptr ? JsonReadInt(p) : kUnknownStopCount);
}

// Picks the model by the type code and fills it from the item's members. Missing members do not
// fail the parse; they leave empty references that toContent tests. Each branch returns a base
// reference made from the raw pointer, and it exists before the local one is released, so the item
// survives the return.
ShapeItemRef ParseKnown(const Composition* c, const cJSON* item, const std::string& ty, int32_t direction) {
  if (ty == "gr") {
    ShapeGroup* g = nullptr;
    LottieRef<ShapeGroup> ref = NewItem(&g, item);
    // Groups nest: parseList calls parse for each child, which comes back here, so the recursion
    // goes as deep as the document's groups. A group without an "it" array is still returned, with
    // no items.
    g->items = ShapeItemParser::parseList(c, JsonMember(item, "it"));
    return ShapeItemRef(ref.Get());
  }
  if (ty == "st") {
    ShapeStroke* s = nullptr;
    LottieRef<ShapeStroke> ref = NewItem(&s, item);
    // Covers the dashes, opacity, width, cap, join and miter limit; what remains is the color.
    s->stroke.read(item, c);
    s->color = Optional<AnimatableColorValue>(item, "c", ParseColorValue, c);
    return ShapeItemRef(ref.Get());
  }
  if (ty == "gs") {
    GradientStroke* s = nullptr;
    LottieRef<GradientStroke> ref = NewItem(&s, item);
    s->colors = ReadGradient(item, c);
    s->stroke.read(item, c);
    // Only type 1 is linear. An absent "t" counts as linear too, and any other number makes the
    // gradient radial.
    s->radial = IntMember(item, "t", kGradientLinear) != kGradientLinear;
    s->start = Optional<AnimatablePointValue>(item, "s", ParsePointValue, c);
    s->end = Optional<AnimatablePointValue>(item, "e", ParsePointValue, c);
    return ShapeItemRef(ref.Get());
  }
  if (ty == "fl") {
    ShapeFill* f = nullptr;
    LottieRef<ShapeFill> ref = NewItem(&f, item);
    f->fillType = IntMember(item, "r", 1);
    f->fillEnabled = cJSON_IsTrue(JsonMember(item, "fillEnabled"));
    f->color = Optional<AnimatableColorValue>(item, "c", ParseColorValue, c);
    f->opacity = Optional<AnimatableIntegerValue>(item, "o", ParseIntegerValue, c);
    return ShapeItemRef(ref.Get());
  }
  if (ty == "gf") {
    GradientFill* f = nullptr;
    LottieRef<GradientFill> ref = NewItem(&f, item);
    f->colors = ReadGradient(item, c);
    f->opacity = Optional<AnimatableIntegerValue>(item, "o", ParseIntegerValue, c);
    f->radial = IntMember(item, "t", kGradientLinear) != kGradientLinear;
    f->start = Optional<AnimatablePointValue>(item, "s", ParsePointValue, c);
    f->end = Optional<AnimatablePointValue>(item, "e", ParsePointValue, c);
    f->fillType = IntMember(item, "r", 1);
    return ShapeItemRef(ref.Get());
  }
  if (ty == "tr") {
    TransformItem* t = nullptr;
    LottieRef<TransformItem> ref = NewItem(&t, item);
    // The transform's members lie directly in this item, so the item itself is parsed. A repeater
    // keeps them one level down, under "tr".
    t->transform = AnimatableTransform::Parse(c, item);
    return ShapeItemRef(ref.Get());
  }
  if (ty == "sh") {
    ShapePath* s = nullptr;
    LottieRef<ShapePath> ref = NewItem(&s, item);
    s->index = IntMember(item, "ind", 0);
    s->shape = Optional<AnimatableShapeValue>(item, "ks", ParseShapeValue, c);
    return ShapeItemRef(ref.Get());
  }
  if (ty == "el") {
    EllipseShape* e = nullptr;
    LottieRef<EllipseShape> ref = NewItem(&e, item);
    // ReadPosition takes the composition first, so it does not fit the parser signature that
    // Optional expects, and the test for an absent member is written out.
    e->position = JsonMember(item, "p") != nullptr ? ReadPosition(c, JsonMember(item, "p"))
                                                   : LottieRef<AnimatableKeyframeValue>();
    e->size = Optional<AnimatablePointValue>(item, "s", ParsePointValue, c);
    // True for "d" equal to 3 only; an absent "d" arrives as 2 and leaves the ellipse in its
    // normal direction.
    e->reversed = direction == kReversedDirection;
    return ShapeItemRef(ref.Get());
  }
  if (ty == "rc") {
    RectangleShape* r = nullptr;
    LottieRef<RectangleShape> ref = NewItem(&r, item);
    r->position = JsonMember(item, "p") != nullptr ? ReadPosition(c, JsonMember(item, "p"))
                                                   : LottieRef<AnimatableKeyframeValue>();
    r->size = Optional<AnimatablePointValue>(item, "s", ParsePointValue, c);
    r->roundness = Optional<AnimatableFloatValue>(item, "r", ParseFloatValue, c);
    return ShapeItemRef(ref.Get());
  }
  if (ty == "tm") {
    ShapeTrimPath* t = nullptr;
    LottieRef<ShapeTrimPath> ref = NewItem(&t, item);
    // Counted from 1 in the document and from 0 here: "m" 2 gives 1, and an absent "m" gives 0.
    t->type = IntMember(item, "m", 1) - 1;
    t->start = Optional<AnimatableFloatValue>(item, "s", ParseFloatValue, c);
    t->end = Optional<AnimatableFloatValue>(item, "e", ParseFloatValue, c);
    t->offset = Optional<AnimatableFloatValue>(item, "o", ParseFloatValue, c);
    return ShapeItemRef(ref.Get());
  }
  if (ty == "sr") {
    PolystarShape* s = nullptr;
    LottieRef<PolystarShape> ref = NewItem(&s, item);
    // Stored as the document gives it, without the shift by one used for the trim type.
    s->type = IntMember(item, "sy", kPolystarStar);
    s->points = Optional<AnimatableFloatValue>(item, "pt", ParseFloatValue, c);
    s->rotation = Optional<AnimatableFloatValue>(item, "r", ParseFloatValue, c);
    s->innerRadius = Optional<AnimatableFloatValue>(item, "ir", ParseFloatValue, c);
    s->innerRoundness = Optional<AnimatableFloatValue>(item, "is", ParseFloatValue, c);
    s->position = JsonMember(item, "p") != nullptr ? ReadPosition(c, JsonMember(item, "p"))
                                                   : LottieRef<AnimatableKeyframeValue>();
    s->outerRadius = Optional<AnimatableFloatValue>(item, "or", ParseFloatValue, c);
    s->outerRoundness = Optional<AnimatableFloatValue>(item, "os", ParseFloatValue, c);
    return ShapeItemRef(ref.Get());
  }
  if (ty == "mm") {
    MergePaths* m = nullptr;
    LottieRef<MergePaths> ref = NewItem(&m, item);
    const int32_t mode = IntMember(item, "mm", kMergeModeFirst);
    // Numbers outside 1 to 5 fall back to the first mode: both 0 and 7 become 1.
    m->mode = mode >= kMergeModeFirst && mode <= kMergeModeLast ? mode : kMergeModeFirst;
    return ShapeItemRef(ref.Get());
  }
  if (ty == "rp") {
    Repeater* r = nullptr;
    LottieRef<Repeater> ref = NewItem(&r, item);
    r->copies = Optional<AnimatableFloatValue>(item, "c", ParseFloatValue, c);
    r->offset = Optional<AnimatableFloatValue>(item, "o", ParseFloatValue, c);
    // Without "tr" the transform stays an empty reference.
    if (const cJSON* tr = JsonMember(item, "tr")) r->transform = AnimatableTransform::Parse(c, tr);
    return ShapeItemRef(ref.Get());
  }
  // An unknown type code gives an empty reference, which parseList leaves out, so the items around
  // it still load.
  return ShapeItemRef();
}

}  // namespace

ShapeItemRef ShapeItemParser::parse(const Composition* composition, const cJSON* item) {
  if (!cJSON_IsObject(item)) return ShapeItemRef();
  // Read for every item, though only the ellipse uses it. On strokes the same key holds the dash
  // array, which ReadDashes reads on its own.
  const int32_t direction = IntMember(item, "d", kDefaultDirection);
  const cJSON* ty = JsonMember(item, "ty");
  // The string test has to come before ParseKnown, which builds a std::string from valuestring; a
  // null pointer must not get there.
  if (!cJSON_IsString(ty) || ty->valuestring == nullptr) return ShapeItemRef();
  return ParseKnown(composition, item, ty->valuestring, direction);
}

// Keeps the document's order and drops elements that give no item, so an index in the result need
// not match the one in the array: four elements with an unknown second one give three items.
// Anything but an array gives an empty list.
std::vector<ShapeItemRef> ShapeItemParser::parseList(const Composition* composition, const cJSON* array) {
  std::vector<ShapeItemRef> items;
  if (!cJSON_IsArray(array)) return items;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, array) {
    ShapeItemRef item = parse(composition, element);
    if (item) items.push_back(std::move(item));
  }
  return items;
}

std::unique_ptr<Content> ShapeGroup::toContent(LottieAnimationImpl* owner, BaseLayer* layer) const {
  // A group makes its content without any test, even with no items, and hands over the whole model
  // instead of single values.
  return std::make_unique<ContentGroup>(owner, layer, *this);
}

}  // namespace lottie
}  // namespace orvo
