/*
 * Turns a block of OBJ text, material texts and textures into one model and hands it to the
 * observer. DoParse checks the section lengths and drives an ObjReader, which lives for one call
 * and gathers textures, materials and faces in its maps. The free ReadObjText only splits the text
 * into numbers and faces; the reader's method of the same name swaps axes, rotates and scales.
 * Build then gives each distinct corner a 16-bit number, and MakeModelData writes the buffers,
 * groups and images. Until that last step, textures are only pointers into the caller's block.
 */
#include "model/obj_parser.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "model/model_log.h"
#include "model/model_names.h"
#include "model/model_parser_param.h"
#include "model/obj_text.h"
#include "qtk/geo_converter.h"
#include "qtk/tile_math.h"
#include "render/base/log.h"
#include "render/framework/scenes/parser_parameter.h"

namespace md {

namespace {

// Names after newmtl and usemtl both pass through Tokens, so a long material name is cut alike on
// both sides and still matches.
constexpr size_t kMaxTokenChars = 63;
// Normal lines need as many; further numbers on either kind of line are ignored.
constexpr size_t kPositionTokens = 3;

constexpr float kColorScale = 255.0f;
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;
// Matched as a lower-case substring: "lamp_night.png" counts as night, "Night.png" does not.
constexpr char kNightMark[] = "night";
constexpr int32_t kQuadVertices = 4;
constexpr int32_t kTriangleVertices = 3;
constexpr uint32_t kIndexAlignment = 4;

// `data` is borrowed from the block, `number` is what materials and images refer to, and `used` is
// set once a material takes the texture. Unused textures do not reach the model.
struct ObjTexture {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t number = 0;
  bool used = false;
};

// `state` tells whether `color` (alpha in the top byte, then red, green, blue) or `diffuse`
// counts. `diffuse` and `ambient` are texture numbers.
struct ObjMaterial {
  uint32_t color = 0;
  uint8_t state = kMaterialStateNone;
  uint32_t diffuse = 0;
  uint32_t ambient = 0;
};

// Zero-based entries of the three lists, never negative by the time they are stored here. Equal
// triples share one vertex in Build.
struct ObjCorner {
  int32_t position = 0;
  int32_t texcoord = 0;
  int32_t normal = 0;
};

using ObjFace = std::vector<ObjCorner>;

bool IsLineEnd(char c) { return c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool HasNight(const std::string& name) { return name.find(kNightMark) != std::string::npos; }

// Splits a text into its lines (LF, CR, form feed or NUL end a line; empty
// lines are skipped).
std::vector<std::string> SplitLines(const uint8_t* text, size_t length) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Goes one step past the text so that a last line without an end mark is kept. The length test
  // comes first, so text[length] is not read. In CR LF the LF ends an empty line, which is
  // dropped.
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || IsLineEnd(static_cast<char>(text[i]))) {
      if (i > start) lines.emplace_back(reinterpret_cast<const char*>(text) + start, i - start);
      start = i + 1;
    }
  }
  return lines;
}

// The blank-separated tokens of `line` from `from` (each cut to 63 chars).
std::vector<std::string> Tokens(const std::string& line, size_t from) {
  std::vector<std::string> tokens;
  size_t i = from;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, std::min(i - start, kMaxTokenChars)));
  }
  return tokens;
}

// Text that is no number gives 0, and what follows a leading number is ignored: "1.5x" reads as
// 1.5. Words such as "nan" and "inf" do parse, so positions still need their check for finite
// values.
float ToFloat(const std::string& token) { return strtof(token.c_str(), nullptr); }

// A corner number of a face: 1-based, or counted back from `defined` when
// negative; -1 for an empty part, -2 for a number that names nothing
// defined.
constexpr int32_t kNoCornerPart = -1;
// Kept apart from the empty part because a corner may leave out its texture coordinate or normal,
// but may not name a wrong one.
constexpr int32_t kBadCornerPart = -2;
int32_t CornerPart(const std::string& part, size_t defined) {
  if (part.empty()) return kNoCornerPart;
  char* end = nullptr;
  const long long value = strtoll(part.c_str(), &end, 10);
  // The number has to fill the whole part, so "3x" is refused, and so is 0, since counting starts
  // at 1.
  if (end == part.c_str() || *end != '\0' || value == 0) return kBadCornerPart;
  const long long count = static_cast<long long>(defined);
  // With 8 entries defined, 3 gives index 2 and -1 gives 7, while -9 gives -1 and fails the range
  // test. A number too long for strtoll is clamped to the end of its range and fails there too.
  const long long index = value > 0 ? value - 1 : count + value;
  if (index < 0 || index >= count) return kBadCornerPart;
  return static_cast<int32_t>(index);
}

// The face's corners ("v", "v/t", "v/t/n" or "v//n" each); false when one
// names nothing.
bool ReadCorners(const std::vector<std::string>& tokens, const ObjText& text, std::vector<ObjTextCorner>* out) {
  for (const std::string& token : tokens) {
    ObjTextCorner corner;
    const size_t a = token.find('/');
    // The counts are those reached so far in the text, so a corner can only name what stands above
    // its line, and negative numbers count back from there. Without a slash `a` is npos and the
    // whole token is the position.
    corner.position = CornerPart(token.substr(0, a), text.positions.size() / 3);
    if (a != std::string::npos) {
      // In "5//7" the part between the slashes is empty: the texture coordinate becomes -1 and the
      // normal index 6, if that many are defined.
      const size_t b = token.find('/', a + 1);
      corner.texcoord = CornerPart(token.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1),
                                   text.texcoords.size() / 2);
      if (b != std::string::npos) corner.normal = CornerPart(token.substr(b + 1), text.normals.size() / 3);
    }
    // The position is required, so either negative mark fails it. Corners added before a bad one
    // stay in `out`, so the caller has to drop the face as a whole.
    if (corner.position < 0 || corner.texcoord == kBadCornerPart || corner.normal == kBadCornerPart) return false;
    out->push_back(corner);
  }
  return true;
}

}  // namespace

// Reads the text in one pass from top to bottom and replaces what `out` held. Vertex lines with
// too few numbers go to the bad-line lists for the caller to judge; lines of an unknown kind are
// skipped.
void ReadObjText(const char* text, size_t length, ObjText* out) {
  *out = ObjText();
  // Applies to faces until the next usemtl line. It is empty before the first one and after a
  // usemtl without a name.
  std::string material;
  for (const std::string& line : SplitLines(reinterpret_cast<const uint8_t*>(text), length)) {
    const char first = line[0];
    const char second = line.size() > 1 ? line[1] : '\0';
    if (first == 'v' && IsBlank(second)) {
      std::vector<std::string> tokens = Tokens(line, 1);
      if (tokens.size() < kPositionTokens) {
        out->badPositionLines.push_back(line);
        continue;
      }
      for (size_t i = 0; i < kPositionTokens; ++i) out->positions.push_back(ToFloat(tokens[i]));
    } else if (first == 'v' && second == 'n') {
      const std::vector<std::string> tokens = Tokens(line, 2);
      if (tokens.size() < kPositionTokens) {
        out->badNormalLines.push_back(line);
        continue;
      }
      for (size_t i = 0; i < kPositionTokens; ++i) out->normals.push_back(ToFloat(tokens[i]));
    } else if (first == 'v' && second == 't') {
      const std::vector<std::string> tokens = Tokens(line, 2);
      // vt u [v [w]]: v is 0 when it is left out.
      if (tokens.empty()) {
        out->badTexcoordLines.push_back(line);
        continue;
      }
      out->texcoords.push_back(ToFloat(tokens[0]));
      // Flips the vertical direction: v 0.25 is stored as 0.75, and a missing v as 1.
      out->texcoords.push_back(1.0f - (tokens.size() > 1 ? ToFloat(tokens[1]) : 0.0f));
    } else if ((first == 'f' || first == 'l' || first == 'p') && (IsBlank(second) || second == '\0')) {
      // Set before the corners are checked, so it stays true even when the faces are then dropped.
      out->hasFaceLines = true;
      ObjTextFace face;
      face.material = material;
      // Faces that name numbers the text does not have are dropped.
      if (ReadCorners(Tokens(line, 1), *out, &face.corners)) out->faces.push_back(std::move(face));
    } else if (line.compare(0, 6, "usemtl") == 0) {
      const std::vector<std::string> tokens = Tokens(line, 6);
      material = tokens.empty() ? std::string() : tokens[0];
    }
  }
}

namespace {

// The low byte of a colour value in 0..1 scaled to 255 and truncated; values
// beyond the 32-bit range saturate first, NaN counts as 0.
uint32_t ColorByte(float value) {
  const float scaled = value * kColorScale;
  int32_t whole = 0;
  // Casting a float outside the int32_t range is undefined, so both ends are handled before the
  // cast. The maximum rounds up to 2^31 as a float, hence the >=. NaN fails both comparisons and
  // is caught last. An ordinary 0.5 gives 127.5, cut to 127.
  if (scaled >= static_cast<float>(std::numeric_limits<int32_t>::max())) {
    whole = std::numeric_limits<int32_t>::max();
  } else if (scaled <= static_cast<float>(std::numeric_limits<int32_t>::min())) {
    whole = std::numeric_limits<int32_t>::min();
  } else if (!std::isnan(scaled)) {
    whole = static_cast<int32_t>(scaled);
  }
  return static_cast<uint32_t>(whole) & 0xFF;
}

// Little-endian, put together byte by byte, so `p` needs no alignment: 01 02 00 00 gives 513. The
// caller has to make sure that four bytes are there.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// One record of the material or texture section: a length byte, the name, a 32-bit size, then the
// data. `data` points into the section and is not owned.
struct Entry {
  std::string name;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// The named entries of a section; false when an entry reaches past its end.
bool ReadEntries(const uint8_t* section, uint32_t length, std::vector<Entry>* entries) {
  size_t at = 0;
  while (at < length) {
    const size_t name_length = section[at];
    // `at` is below `length` here, so the subtraction cannot wrap. Once this test passes, data_at
    // is at most `length`, which keeps the next subtraction from wrapping as well.
    if (length - at < 1 + name_length + 4) return false;
    Entry entry;
    entry.name.assign(reinterpret_cast<const char*>(section) + at + 1, name_length);
    entry.size = ReadU32(section + at + 1 + name_length);
    const size_t data_at = at + 1 + name_length + 4;
    if (entry.size > length - data_at) return false;
    entry.data = section + data_at;
    entries->push_back(entry);
    // A 5-character name with 10 bytes of data takes 1 + 5 + 4 + 10 = 20 bytes, so the next record
    // starts 20 further on.
    at = data_at + entry.size;
  }
  return true;
}

// Holds one model while it is read and built. The calls go in this order: ReadTextures,
// ReadMaterials, ReadObjText, Build, MakeModelData, as each uses what the earlier ones stored. The
// options and the block must outlive the reader, which keeps a reference to the first and pointers
// into the second.
class ObjReader {
 public:
  ObjReader(const void* owner, const ModelParserParam& options) : owner_(owner), options_(options) { Place(); }

  bool ReadTextures(const uint8_t* section, uint32_t length);
  bool ReadMaterials(const uint8_t* section, uint32_t length);
  void ReadObjText(const uint8_t* text, uint32_t length);
  bool HasNormals() const { return !normals_.empty(); }
  // A position line whose numbers are not finite (after the scaling to
  // world units) was read.
  bool HasNonFinitePosition() const { return non_finite_position_; }
  // A position or normal line with fewer than three numbers, or a texture
  // coordinate line without one, was read.
  bool HasMalformedPosition() const { return malformed_position_; }
  // Builds the vertices and groups; false when the model needs more vertex
  // numbers than 16 bits hold.
  bool Build();
  std::unique_ptr<GModelData> MakeModelData();

 private:
  // The rotation and the tile offset of the placement options.
  void Place();
  void ReadMtlText(const Entry& entry, std::map<int32_t, ObjMaterial>* materials);
  int32_t MaterialId(const std::string& name, bool create);

  const void* owner_;
  const ModelParserParam& options_;
  std::vector<float> positions_;  // placed, 3 per position
  bool non_finite_position_ = false;
  bool malformed_position_ = false;
  // These start values mean no turn and no offset, which is what stays when the model is not
  // placed on the map.
  float sin_ = 0.0f;
  float cos_ = 1.0f;
  float offset_[2] = {0.0f, 0.0f};
  std::vector<float> normals_;
  std::vector<float> texcoords_;
  // Shared by the day and night texts, so a name has the same id in both and a group finds both
  // its materials with one number.
  std::map<std::string, int32_t> material_ids_;
  // Keyed by material id; 0 collects faces whose material is unnamed or unknown. The order of the
  // map becomes the order of the groups.
  std::map<int32_t, std::vector<ObjFace>> faces_;
  std::map<int32_t, ObjMaterial> day_;
  std::map<int32_t, ObjMaterial> night_;
  std::map<std::string, ObjTexture> textures_;
  // Starts inside out, so the first position sets both ends of the box.
  float box_min_[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  float box_max_[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  // Built model.
  bool textured_ = false;
  // The place of a corner in this list is the number that the group indexes use.
  std::vector<ObjCorner> vertices_;
  struct Group {
    int32_t material = 0;
    std::vector<uint16_t> indexes;
  };
  std::vector<Group> groups_;
};

// The rotation is set before the anchor is checked, so a model with an unusable anchor is still
// turned, only not moved.
void ObjReader::Place() {
  if (!options_.place_on_map) return;
  const double radians = static_cast<double>(options_.rotation_degrees) * veld::kDegToRad;
  sin_ = static_cast<float>(sin(radians));
  cos_ = static_cast<float>(cos(radians));
  const double lon = options_.anchor_longitude;
  const double lat = options_.anchor_latitude;
  if (options_.anchor_tile_level > kObjMaxAnchorTileLevel || !veld::IsValidLonLat(lon, lat)) {
    MD_LOGI(kModelLogModule, kModelLogTagObj, "[this=%p]anchor (%f, %f) level %d: no tile offset", owner_, lon, lat,
            options_.anchor_tile_level);
    return;
  }
  int32_t column = 0;
  int32_t row = 0;
  qtk::geo::TileOfLonLat(options_.anchor_tile_level, lat, lon, column, row);
  const qtk::geo::GeoBounds tile = qtk::geo::TileBounds(column, row, options_.anchor_tile_level);
  double anchor_x = 0.0, anchor_y = 0.0, corner_x = 0.0, corner_y = 0.0;
  veld::LonLatToPixel20(lon, lat, anchor_x, anchor_y);
  veld::LonLatToPixel20(tile.west, tile.north, corner_x, corner_y);
  // Distance from the north-west corner of the tile to the anchor. It is taken in double and
  // narrowed afterwards, so that the float rounding falls on the small difference and not on two
  // map-wide values.
  offset_[0] = static_cast<float>(anchor_x - corner_x);
  offset_[1] = static_cast<float>(anchor_y - corner_y);
}

bool ObjReader::ReadTextures(const uint8_t* section, uint32_t length) {
  std::vector<Entry> entries;
  if (!ReadEntries(section, length, &entries)) return false;
  uint32_t number = kObjFirstTextureNumber;
  for (const Entry& entry : entries) {
    // An empty entry makes no texture but still uses up a number, so a number depends only on the
    // place in the section. When a name repeats, the later entry with data replaces the earlier
    // one.
    if (entry.size != 0) textures_[entry.name] = ObjTexture{entry.data, entry.size, number, false};
    ++number;
  }
  return true;
}

bool ObjReader::ReadMaterials(const uint8_t* section, uint32_t length) {
  std::vector<Entry> entries;
  if (!ReadEntries(section, length, &entries)) return false;
  const int32_t selection = options_.day_night_selection;
  // A single entry is not read as text. Instead textures are assigned directly to material 0, and
  // since no material ids exist then, each face ends up under 0 too.
  if (entries.size() == 1) {
    for (auto& [name, texture] : textures_) {
      const bool night = HasNight(name);
      // Passes over the kind that was not selected; a selection above kNightMaterialsOnly takes
      // neither kind.
      if (night ? selection == kDayMaterialsOnly || selection > kNightMaterialsOnly
                : selection == kNightMaterialsOnly || selection > kNightMaterialsOnly) {
        continue;
      }
      ObjMaterial& material = (night ? night_ : day_)[0];
      // The map is sorted by name, so of "a.png" and "b.png" the first becomes the day texture and
      // the second stays unused.
      if (material.state != kMaterialStateTexture) {
        material.state = kMaterialStateTexture;
        material.diffuse = texture.number;
        texture.used = true;
      }
    }
    return true;
  }
  for (const Entry& entry : entries) {
    const bool night = HasNight(entry.name);
    if (selection > kNightMaterialsOnly) continue;
    if (night && selection == kDayMaterialsOnly) continue;
    if (!night && selection == kNightMaterialsOnly) continue;
    ReadMtlText(entry, night ? &night_ : &day_);
  }
  return true;
}

// Ids start at 1, which leaves 0 for faces without a known material. With `create` false an
// unknown name gives 0 and is not stored.
int32_t ObjReader::MaterialId(const std::string& name, bool create) {
  auto found = material_ids_.find(name);
  if (found != material_ids_.end()) return found->second;
  if (!create) return 0;
  const int32_t id = static_cast<int32_t>(material_ids_.size()) + 1;
  material_ids_[name] = id;
  return id;
}

// Properties before the first newmtl have no material to go to and are skipped. `current` stays
// valid while materials are added, as std::map does not move its elements. A repeated name goes on
// filling the same material.
void ObjReader::ReadMtlText(const Entry& entry, std::map<int32_t, ObjMaterial>* materials) {
  ObjMaterial* current = nullptr;
  for (const std::string& raw : SplitLines(entry.data, entry.size)) {
    size_t start = 0;
    while (start < raw.size() && IsBlank(raw[start])) ++start;
    const std::string line = raw.substr(start);
    if (line.size() < 2) continue;
    const size_t blank = line.find_first_of(" \t");
    const std::vector<std::string> args = blank == std::string::npos ? std::vector<std::string>() : Tokens(line, blank);
    if (line[0] == 'n' && line[1] == 'e') {
      if (args.empty()) continue;
      current = &(*materials)[MaterialId(args[0], true)];
    } else if ((line[0] == 'K' || line[0] == 'k') && line[1] == 'd') {
      if (current == nullptr || args.size() < 3) continue;
      const uint32_t r = ColorByte(ToFloat(args[0]));
      const uint32_t g = ColorByte(ToFloat(args[1]));
      const uint32_t b = ColorByte(ToFloat(args[2]));
      // "Kd 1 0.5 0" gives 0xFFFF7F00.
      current->color = kOpaqueAlpha + (r << 16) + (g << 8) + b;
      // A texture outranks a colour whichever line comes first: here the colour is stored but a
      // texture state is kept.
      if (current->state == kMaterialStateNone) current->state = kMaterialStateColor;
    } else if (line.compare(0, 6, "map_Kd") == 0 || line.compare(0, 6, "map_Ka") == 0) {
      if (current == nullptr || args.empty()) continue;
      auto texture = textures_.find(args[0]);
      if (texture == textures_.end()) continue;
      if (line[5] == 'd') {
        // The first map_Kd that names a known texture wins; a later one does not even mark its
        // texture as used.
        if (current->state == kMaterialStateTexture) continue;
        current->state = kMaterialStateTexture;
        current->diffuse = texture->second.number;
      } else {
        current->ambient = texture->second.number;
      }
      texture->second.used = true;
    }
  }
}

// Needs the material ids to be complete, because faces look up their material without creating
// one.
void ObjReader::ReadObjText(const uint8_t* text, uint32_t length) {
  ObjText read;
  md::ReadObjText(reinterpret_cast<const char*>(text), length, &read);
  // A line that defined nothing would make later faces name other
  // vertices: it fails the model.
  malformed_position_ =
      !read.badPositionLines.empty() || !read.badNormalLines.empty() || !read.badTexcoordLines.empty();
  for (size_t v = 0; v + 2 < read.positions.size(); v += 3) {
    // The third number of the file becomes y and the second becomes the height z. Turned by 90
    // degrees and not scaled, "v 1 5 0" ends as x 0, y 1, z 5.
    const float a = read.positions[v];
    const float b = read.positions[v + 2];
    float z = read.positions[v + 1];
    // Turned about the vertical axis, then scaled and moved by the tile
    // offset.
    float x = a * cos_ - b * sin_;
    float y = a * sin_ + b * cos_;
    if (options_.scale_to_world) {
      // The tile offset is in world units, so it is added after the scaling and only together with
      // it.
      x = x * kObjWorldUnitsPerMetre + offset_[0];
      y = y * kObjWorldUnitsPerMetre + offset_[1];
      z *= kObjWorldUnitsPerMetre;
    }
    const float p[3] = {x, y, z};
    // Tested on the final values, since a finite number can still overflow in the scaling.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) non_finite_position_ = true;
    for (int i = 0; i < 3; ++i) {
      positions_.push_back(p[i]);
      box_min_[i] = std::min(box_min_[i], p[i]);
      box_max_[i] = std::max(box_max_[i], p[i]);
    }
  }
  // The same swap of second and third number as for positions, to keep both in the same axes.
  for (size_t n = 0; n + 2 < read.normals.size(); n += 3) {
    normals_.push_back(read.normals[n]);
    normals_.push_back(read.normals[n + 2]);
    normals_.push_back(read.normals[n + 1]);
  }
  texcoords_ = std::move(read.texcoords);
  for (const ObjTextFace& face : read.faces) {
    ObjFace corners;
    for (const ObjTextCorner& c : face.corners) {
      // A part left out takes the first entry of its list.
      corners.push_back({c.position, std::max(c.texcoord, 0), std::max(c.normal, 0)});
    }
    faces_[face.material.empty() ? 0 : MaterialId(face.material, false)].push_back(std::move(corners));
  }
}

bool ObjReader::Build() {
  bool any_used = false;
  for (const auto& entry : textures_) any_used = any_used || entry.second.used;
  // Texture coordinates are written only when the text has some and a material uses a texture.
  textured_ = !texcoords_.empty() && any_used;
  // Spans all groups: the same triple gets the same number wherever in the model it turns up.
  std::map<std::tuple<int32_t, int32_t, int32_t>, uint16_t> numbers;
  for (const auto& [material, faces] : faces_) {
    // A group that is too small is left out before its corners can take vertex numbers.
    if (static_cast<int32_t>(faces.size()) < kObjMinGroupFaces) continue;
    Group group;
    group.material = material;
    for (const ObjFace& face : faces) {
      std::vector<uint16_t> corners;
      for (const ObjCorner& c : face) {
        const auto key = std::make_tuple(c.position, c.texcoord, c.normal);
        auto found = numbers.find(key);
        if (found == numbers.end()) {
          // Tested before the insert, so the limit is what keeps the cast to 16 bits from
          // wrapping.
          if (vertices_.size() >= static_cast<size_t>(kObjMaxVertices)) return false;
          found = numbers.emplace(key, static_cast<uint16_t>(vertices_.size())).first;
          vertices_.push_back(c);
        }
        corners.push_back(found->second);
      }
      // The corners have their vertex numbers by now, so a face that adds no triangles still
      // counts towards the vertex limit.
      if (corners.size() == kTriangleVertices) {
        group.indexes.insert(group.indexes.end(), corners.begin(), corners.end());
      } else if (corners.size() == kQuadVertices) {
        // Cut along the diagonal from corner 0 to corner 2, with the winding kept: 0 1 2 3 gives 0
        // 1 2 and 0 2 3.
        const uint16_t quad[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
        group.indexes.insert(group.indexes.end(), quad, quad + 6);
      }
      // Faces of fewer than three corners, and of more than four (no
      // polygon triangulator is installed), add nothing.
    }
    groups_.push_back(std::move(group));
  }
  return true;
}

// Leaves the outputs as they are for an id that the map lacks, so the caller's start values stand.
// `ambient` may be null and is written only for a textured material.
void FillMaterial(const std::map<int32_t, ObjMaterial>& map, int32_t id, uint8_t* state, uint32_t* value,
                  uint32_t* ambient) {
  auto found = map.find(id);
  if (found == map.end()) return;
  *state = found->second.state;
  if (*state == kMaterialStateTexture) {
    *value = found->second.diffuse;
    if (ambient != nullptr) *ambient = found->second.ambient;
  } else if (*state == kMaterialStateColor) {
    *value = found->second.color;
  }
}

// Copies vertices, indexes and texture bytes, so the result depends on neither the reader nor the
// block.
std::unique_ptr<GModelData> ObjReader::MakeModelData() {
  auto model = std::make_unique<GModelData>();
  model->textured = textured_;
  GModelObject object;
  for (int i = 0; i < 3; ++i) {
    object.max[i] = box_max_[i];
    object.min[i] = box_min_[i];
  }
  // Without groups the model has its bounds but no buffers and no images.
  if (!groups_.empty()) {
    const size_t count = vertices_.size();
    const size_t floats = count * static_cast<size_t>(textured_ ? kModelFloatsTextured : kModelFloatsPlain);
    std::vector<float> data(floats, 0.0f);
    for (size_t v = 0; v < count; ++v) {
      const ObjCorner& c = vertices_[v];
      for (size_t k = 0; k < 3; ++k) {
        // The buffer holds all positions, then all normals, then all texture coordinates. With 100
        // vertices the normals start at float 300 and the texture coordinates at float 600.
        data[v * 3 + k] = positions_[static_cast<size_t>(c.position) * 3 + k];
        const size_t n = static_cast<size_t>(c.normal) * 3 + k;
        data[count * 3 + v * 3 + k] = n < normals_.size() ? normals_[n] : 0.0f;
      }
      if (textured_) {
        for (size_t k = 0; k < 2; ++k) {
          const size_t t = static_cast<size_t>(c.texcoord) * 2 + k;
          data[count * 6 + v * 2 + k] = t < texcoords_.size() ? texcoords_[t] : 0.0f;
        }
      }
    }
    const size_t vertex_bytes = floats * sizeof(float);
    model->vertex.vertex_data = std::make_unique<uint8_t[]>(vertex_bytes);
    // Groups of faces without corners leave no vertices: nothing to copy
    // (and data.data() may be null).
    if (vertex_bytes != 0) memcpy(model->vertex.vertex_data.get(), data.data(), vertex_bytes);
    model->vertex.vertex_size = static_cast<int32_t>(vertex_bytes);
    model->vertex.vertex_count = static_cast<int32_t>(count);

    size_t index_count = 0;
    for (const Group& g : groups_) index_count += g.indexes.size();
    // Rounded up to a multiple of 4: 9 indexes take 18 bytes and become 20, with zeros as padding.
    const size_t index_bytes =
        (index_count * sizeof(uint16_t) + kIndexAlignment - 1) / kIndexAlignment * kIndexAlignment;
    // One byte is allocated even without indexes, while index_size then still says 0.
    model->vertex.index_data = std::make_unique<uint8_t[]>(index_bytes == 0 ? 1 : index_bytes);
    memset(model->vertex.index_data.get(), 0, index_bytes);
    model->vertex.index_size = static_cast<int32_t>(index_bytes);
    size_t offset = 0;
    for (const Group& g : groups_) {
      GModelGroup record;
      uint8_t day_state = kMaterialStateNone;
      uint8_t night_state = kMaterialStateNone;
      FillMaterial(day_, g.material, &day_state, &record.day_value, nullptr);
      FillMaterial(night_, g.material, &night_state, &record.night_value, &record.night_ambient);
      // Day state in the low four bits, night state in the high four: day 2 and night 1 give 0x12.
      record.flags = static_cast<uint8_t>((day_state & 0xF) | (night_state & 0xF) << 4);
      record.index_count = static_cast<int32_t>(g.indexes.size());
      // Counted in bytes, not in indexes: after a first group of 6 indexes the next one starts at
      // 12.
      record.index_offset = static_cast<int32_t>(offset);
      // A group whose faces all have fewer than three or more than four
      // corners has no indexes (and g.indexes.data() may be null).
      if (!g.indexes.empty()) {
        memcpy(model->vertex.index_data.get() + offset, g.indexes.data(), g.indexes.size() * sizeof(uint16_t));
      }
      offset += g.indexes.size() * sizeof(uint16_t);
      object.groups.push_back(record);
    }
    object.vertex_count = static_cast<int32_t>(count);
    if (textured_) {
      for (const auto& [name, texture] : textures_) {
        if (!texture.used) continue;
        GModelImage image;
        // The same number that the groups carry as their day, night or ambient value, which ties
        // the image to them.
        image.image_id = texture.number;
        image.byte_size = static_cast<int32_t>(texture.size);
        image.bytes = std::make_unique<uint8_t[]>(texture.size);
        memcpy(image.bytes.get(), texture.data, texture.size);
        image.night = HasNight(name);
        model->texture_bytes += image.byte_size;
        model->images.push_back(std::move(image));
      }
    }
  }
  model->objects.push_back(std::move(object));
  return model;
}

}  // namespace

ObjParser::~ObjParser() = default;

// The block holds three parts, each after its own 32-bit length: OBJ text, materials, textures.
// Success returns the caller's own options pointer, not a new object; failure returns null.
void* ObjParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr || param->bytes == nullptr || param->byte_count < kObjMinBlockLength ||
      param->auxiliary == nullptr) {
    return nullptr;
  }
  auto* options = static_cast<ModelParserParam*>(param->auxiliary);
  const uint8_t* block = param->bytes;
  // The sums below are in 64 bits, so three 32-bit lengths cannot wrap them.
  const uint64_t n = static_cast<uint64_t>(param->byte_count);
  const uint64_t obj_len = ReadU32(block);
  // The 8 covers this length field and the next one, which is read only after the test.
  if (n < obj_len + 8) {
    MD_REPORT(kModelLogModule, kModelLogTagObj, "[this=%p]error_normal:3dObj wrong objLen.", static_cast<void*>(this));
    return nullptr;
  }
  const uint64_t mtl_len = ReadU32(block + 4 + obj_len);
  if (n < obj_len + mtl_len + 12) {
    MD_REPORT(kModelLogModule, kModelLogTagObj, "[this=%p]error_normal:3dObj wrong mtlLen.", static_cast<void*>(this));
    return nullptr;
  }
  // With lengths 100, 50 and 200 the length fields are at 0, 104 and 158, the textures begin at
  // 162 and the block needs 362 bytes.
  const uint64_t tex_len = ReadU32(block + 8 + obj_len + mtl_len);
  if (n < obj_len + mtl_len + tex_len + 12) {
    MD_REPORT(kModelLogModule, kModelLogTagObj, "[this=%p]error_normal:3dObj wrong texLen.", static_cast<void*>(this));
    return nullptr;
  }
  ObjReader reader(this, *options);
  // Textures come first although they are last in the block, because the materials look them up by
  // name.
  if (!reader.ReadTextures(block + 12 + obj_len + mtl_len, static_cast<uint32_t>(tex_len)) ||
      !reader.ReadMaterials(block + 8 + obj_len, static_cast<uint32_t>(mtl_len))) {
    MD_REPORT(kModelLogModule, kModelLogTagObj, "[this=%p]error_normal:3dObj wrong obj offset.",
              static_cast<void*>(this));
    return nullptr;
  }
  reader.ReadObjText(block + 4, static_cast<uint32_t>(obj_len));
  if (reader.HasMalformedPosition()) {
    // Later faces would name other vertices than the file means.
    MD_REPORT(kModelLogModule, kModelLogTagObj, "[this=%p]error_normal:3dObj vertex line malformed.",
              static_cast<void*>(this));
    return nullptr;
  }
  if (reader.HasNonFinitePosition()) {
    // Its bounds would be infinite.
    MD_REPORT(kModelLogModule, kModelLogTagObj, "[this=%p]error_normal:3dObj position not finite.",
              static_cast<void*>(this));
    return nullptr;
  }
  // A corner that leaves out its normal takes the first one, so there has to be at least one.
  if (!reader.HasNormals()) {
    MD_REPORT(kModelLogModule, kModelLogTagObj, "[this=%p]error_normal:3dObj lost normal data.",
              static_cast<void*>(this));
    return nullptr;
  }
  if (!reader.Build()) {
    MD_REPORT(kModelLogModule, kModelLogTagObj, "[this=%p]error_normal:3dObj too many vertices.",
              static_cast<void*>(this));
    return nullptr;
  }
  std::unique_ptr<GModelData> model = reader.MakeModelData();
  MD_LOGI(kModelLogModule, kModelLogTagObj, "[this=%p]after pVertexBuffer=%p, uVertexSize=%d, m_ob=%p",
          static_cast<void*>(this), static_cast<void*>(model->vertex.vertex_data.get()), model->vertex.vertex_count,
          static_cast<void*>(observer_));
  // The model is destroyed when this method returns, so the observer has to take over what it
  // needs during the call. Its refusal fails the parse.
  if (observer_ == nullptr || !observer_->OnModelDataList(model.get(), 1)) {
    MD_REPORT(kModelLogModule, kModelLogTagObj, "[this=%p]bRet=false", static_cast<void*>(this));
    return nullptr;
  }
  return options;
}

}  // namespace md
