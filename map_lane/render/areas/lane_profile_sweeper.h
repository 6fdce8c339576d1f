// LRHDProfileSweeper: raised edge bodies (kerbs, kerb bands) swept along a
// 3-d polyline: every stripe of a cross-section profile becomes one render
// element whose vertices are the profile's points placed in the frame of
// each polyline point. Made on the stack for one run.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_lane/render/lane_element_records.h"
#include "map_lane/render/lane_mesh_helpers.h"
#include "map_lane/render/lane_profile.h"

namespace lane {

class LRHDCreator;
class LRHDAreaElementBuilder;

// The band profile of a kerb transition is this share of the road width.
inline constexpr float kLaneSweepBandWidthShare = 0.1015f;
// Code 5 runs use the kerb profile moved out by this.
inline constexpr float kLaneSweepReversedKerbOffset = 0.01f;
inline constexpr uint32_t kLaneSweepMainKey = 71012;
inline constexpr uint32_t kLaneSweepSubKey = 20;
// Draw kinds of swept elements.
inline constexpr uint32_t kLaneSweepDrawKindPair = 3;
inline constexpr uint32_t kLaneSweepDrawKindOwned = 8;
inline constexpr uint32_t kLaneSweepDrawKindCap = 13;

// One polyline prepared for a sweep.
struct LaneSweepPath {
  std::vector<LaneVec3f> points;
  std::vector<LaneSweepFrame> frames;
  std::vector<double> distances;
  std::vector<float> fades;
};

// How a stripe's elements are keyed, layered and textured.
struct LaneSweepStyle {
  uint32_t mainKey = kLaneSweepMainKey;
  uint32_t subKey = kLaneSweepSubKey;
  uint32_t elementType = 0;
  float layer = 0.0f;
  // Texture v starts here (metres along the path over the texture length).
  float textureOffset = 0.0f;
  // u across: the stripe's running values over the last one, or the
  // values as they are (profiles whose values are texture coordinates).
  bool normaliseAcross = true;
  // A v for every vertex instead of the length along the path.
  bool fixedAlong = false;
  float along = 0.0f;
  // The draw kind of strips without an owner (0: single-profile strips
  // keep theirs, blended strips take 3).
  uint32_t drawKind = 0;
};

class LRHDProfileSweeper {
 public:
  using Points = std::vector<LaneFloat3>;
  using Fades = std::vector<float>;

  LRHDProfileSweeper(LRHDCreator& creator, const LRHDAreaElementBuilder* owner);

  // Sweeps the profiles of a run code along `points` (side 1 keeps the
  // profiles, side 0 mirrors them); progress goes from `start` to `end`.
  void SweepRunProfile(const Points& points, const Fades& fades, int32_t side, float start, float end, uint64_t linkId,
                       int32_t code);
  // One element per stripe of `profile`.
  void EmitProfileStrips(const LaneSweepPath& path, const LaneProfile& profile, float start, float end, uint64_t linkId,
                         const LaneSweepStyle& style, bool winding);
  // One element per stripe, blended from profile B to profile A along the
  // path (start transition) or from A to B (end transition).
  void EmitPairStrips(const LaneSweepPath& path, const LaneProfile& a, const LaneProfile& b, float start, float end,
                      uint64_t linkId, const LaneSweepStyle& style, bool startTransition, bool winding);

  // The kerb and its lowered profile along a kerb run, blended when a
  // transition is asked for, closed by end caps.
  void SweepKerbProfilePair(const Points& points, const Fades& fades, int32_t side, float start, float end,
                            uint64_t linkId, bool startTransition, bool endTransition);
  // The caps of the first stripe of `profile` at both ends of the path;
  // the end cap turned the other way when `reverseEnd`.
  void EmitEndCaps(const LaneSweepPath& path, const LaneProfile& profile, const LaneSweepStyle& style, uint64_t linkId,
                   bool reverseStart, bool reverseEnd, uint32_t drawKind = kLaneSweepDrawKindCap);

  // The element type of a run code under the owner.
  int32_t ElementTypeOf(int32_t code) const;

  // Fills the path's lengths and frames; false (nothing to sweep) for a
  // path shorter than 1e-4.
  static bool PreparePath(LaneSweepPath& path, bool closed);
  // The vertices, textures and indexes of one stripe along `path`; with
  // `blend` its points move from `blend` (t = 0) to `stripe` (t = 1), or
  // the other way with `reverseBlend`. False for stripes or paths that
  // make no triangle.
  static bool StripeMesh(const LaneSweepPath& path, const LaneProfileStripe& stripe, const LaneProfileStripe* blend,
                         bool reverseBlend, const LaneSweepStyle& style, bool winding,
                         std::vector<LaneFloat3>& positions, std::vector<LaneFloat4>& textures,
                         std::vector<uint32_t>& indexes);
  // Submits every stripe of `profile` along `path` as a plain element of
  // `id`; a `drawKind` other than 0 is set on each element made.
  static void SubmitPlainStripes(LRHDCreator& creator, const LaneSweepPath& path, const LaneProfile& profile,
                                 const LaneSweepStyle& style, uint64_t id, uint32_t drawKind);

  uint32_t styleMainKey = 0;
  uint32_t styleSubKey = 0;
  int32_t elementType = 28;
  float profileScale[2] = {5.0f, 5.0f};
  float reserve = 3.0f;
  uint8_t fadeFlag = 0;
  uint8_t startRamp = 0;
  uint8_t endRamp = 0;
  uint8_t steepRamp = 0;

 private:
  LaneElementRecord* SubmitStripe(const LaneSweepPath& path, std::vector<LaneFloat3>& positions,
                                  std::vector<LaneFloat4>& textures, const std::vector<uint32_t>& indexes,
                                  const LaneSweepStyle& style, const LaneProfileStripe& stripe, uint64_t linkId,
                                  float start, float end);

  LRHDCreator& m_creator;
  const LRHDAreaElementBuilder* m_owner;
  std::vector<LaneFloat3> m_positions;
  std::vector<LaneFloat4> m_textures;
  std::vector<uint32_t> m_indexes;
};

}  // namespace lane
