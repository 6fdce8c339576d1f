/*
 * Poses a glTF model for each frame by turning node records into the matrices stored on the
 * primitive records. Control runs from the frame stepper into Animate, which samples keyframes
 * into node translations, rotations and scales, and then recomputes mesh transforms and joint
 * matrices from the parent links. The matrices on the primitives are copies, so a change to a node
 * shows only after UpdateMeshTransforms and UpdateJointMatrices have run again. The nodes, the
 * primitives and the playback clock are shared state without a lock here.
 */
#include "OrvoCommon/model/gltf_scene.h"

#include <math.h>

#include <algorithm>
#include <set>

#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"
#include "platform/log.h"

namespace {

GLTFMatrix Multiply(const GLTFMatrix& a, const GLTFMatrix& b) {
  GLTFMatrix out{};
  GLMatrixArray::Multiply(out.data(), 0, a.data(), 0, b.data(), 0);
  return out;
}

void LogChannelType() { platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, "%s", kGltfMsgChannelType); }

}  // namespace

GLTFMatrix IdentityMatrix() {
  GLTFMatrix m{};
  GLMatrixArray::SetIdentity(m.data(), 0);
  return m;
}

GLTFMatrix QuatToMatrix(float x, float y, float z, float w) {
  const GLTFQuat q = QuatNormalize({x, y, z, w});
  x = q[0];
  y = q[1];
  z = q[2];
  w = q[3];
  // Written column by column. A quarter turn about z, (0, 0, 0.7071, 0.7071), gives the first
  // column 0, 1, 0, so x turns into y. An all-zero quaternion passes through the normalisation
  // unchanged and yields the identity.
  return {1 - 2 * y * y - 2 * z * z,
          2 * x * y + 2 * w * z,
          2 * x * z - 2 * w * y,
          0,
          2 * x * y - 2 * w * z,
          1 - 2 * x * x - 2 * z * z,
          2 * y * z + 2 * w * x,
          0,
          2 * x * z + 2 * w * y,
          2 * y * z - 2 * w * x,
          1 - 2 * x * x - 2 * y * y,
          0,
          0,
          0,
          0,
          1};
}

float QuatDot(const GLTFQuat& a, const GLTFQuat& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

GLTFQuat QuatNormalize(const GLTFQuat& q) {
  const float length = sqrtf(QuatDot(q, q));
  // The negated test also catches a NaN length, so neither case reaches the division.
  if (!(length > 0.0f)) return q;
  return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

GLTFQuat QuatSlerp(const GLTFQuat& q0, GLTFQuat q1, float f) {
  float d = QuatDot(q0, q1);
  if (d < 0.0f) {  // the shorter arc
    for (float& v : q1) v = -v;
    d = -d;
  }
  // Near-equal quaternions make sinTheta approach 0, and rounding may push d above 1, where acosf
  // gives NaN; this branch keeps both away from the code below. The linear blend shortens the
  // result, hence the normalisation.
  if (d > kGltfSlerpLinearDot) {
    GLTFQuat out{};
    for (int i = 0; i < 4; ++i) out[i] = q0[i] + (q1[i] - q0[i]) * f;
    return QuatNormalize(out);
  }
  const float theta = acosf(d);
  const float sinTheta = sinf(theta);
  // Equals sin((1 - f) * theta) / sinTheta, the usual weight of q0. With d = 0 and f = 0.5 both
  // weights are 0.7071. The result has unit length only if both inputs do.
  const float a = cosf(f * theta) - d * sinf(f * theta) / sinTheta;
  const float b = sinf(f * theta) / sinTheta;
  return {q0[0] * a + q1[0] * b, q0[1] * a + q1[1] * b, q0[2] * a + q1[2] * b, q0[3] * a + q1[3] * b};
}

// Because the operations post-multiply, a point is scaled first, then rotated, then translated,
// and last taken through the node's own matrix. A member of an unexpected size is skipped and
// counts as identity.
GLTFMatrix NodeLocalMatrix(const GLTFNodeRecord& node) {
  GLTFMatrix m = IdentityMatrix();
  if (node.matrix.size() == 16) {
    GLTFMatrix values{};
    for (size_t i = 0; i < 16; ++i) values[i] = static_cast<float>(node.matrix[i]);
    m = Multiply(m, values);
  }
  if (node.translation.size() == 3) {
    GLMatrixArray::Translate(m.data(), 0, static_cast<float>(node.translation[0]),
                             static_cast<float>(node.translation[1]), static_cast<float>(node.translation[2]));
  }
  if (node.rotation.size() == 4) {
    m = Multiply(m, QuatToMatrix(static_cast<float>(node.rotation[0]), static_cast<float>(node.rotation[1]),
                                 static_cast<float>(node.rotation[2]), static_cast<float>(node.rotation[3])));
  }
  if (node.scale.size() == 3) {
    GLMatrixArray::Scale(m.data(), 0, static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                         static_cast<float>(node.scale[2]));
  }
  return m;
}

GLTFNodeRecord& GLTFScene::Node(int32_t index) {
  auto it = nodes_.find(index);
  if (it != nodes_.end()) return it->second;
  // Inserting into a std::map leaves references to other elements valid, so callers may hold one
  // node while looking up another.
  return nodes_.emplace(index, GLTFNodeRecord{}).first->second;
}

GLTFMatrix GLTFScene::GlobalTransform(int32_t index) {
  GLTFMatrix m = NodeLocalMatrix(Node(index));
  std::set<int32_t> passed = {index};
  int32_t parent = Node(index).parent;
  // The insert fails on a node already passed, which ends a cyclic parent chain instead of looping
  // forever.
  while (parent != -1 && passed.insert(parent).second) {
    m = Multiply(NodeLocalMatrix(Node(parent)), m);
    parent = Node(parent).parent;
  }
  return m;
}

// The cached globals hold only as long as no node moves, so callers make a fresh map for each
// pass.
GLTFMatrix GLTFScene::KnownGlobalTransform(int32_t index, std::map<int32_t, GLTFMatrix>* known) {
  auto found = known->find(index);
  if (found != known->end()) return found->second;
  // The chain up to the root or to a node whose global is known.
  std::vector<int32_t> chain = {index};
  std::set<int32_t> passed = {index};
  const GLTFMatrix* above = nullptr;
  for (int32_t parent = Node(index).parent; parent != -1; parent = Node(parent).parent) {
    auto k = known->find(parent);
    if (k != known->end()) {
      // Points into the map; it is copied into m before anything is added there.
      above = &k->second;
      break;
    }
    // A cycle: each node once, as GlobalTransform counts them.
    if (!passed.insert(parent).second) return GlobalTransform(index);
    chain.push_back(parent);
  }
  GLTFMatrix m = above != nullptr ? *above : IdentityMatrix();
  // Runs from the topmost unknown node down, so each prefix product is itself a global worth
  // keeping. For the chain 5, 2, 0 with 0 as root, this stores the globals of 0, then 2, then 5.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    m = Multiply(m, NodeLocalMatrix(Node(*it)));
    known->emplace(*it, m);
  }
  return m;
}

template <typename Visit>
void GLTFScene::WalkSubtree(int32_t index, Visit visit) {
  // Each node once, children in order; a child seen before (a cycle or a
  // shared child) is not walked again.
  std::set<int32_t> seen;
  std::vector<int32_t> stack = {index};
  while (!stack.empty()) {
    const int32_t k = stack.back();
    stack.pop_back();
    // Checked on popping, since a child shared by two parents can be on the stack twice.
    if (!seen.insert(k).second) continue;
    visit(k);
    const std::vector<int32_t> children = Node(k).children;
    // Pushed in reverse so that the first child is popped first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

void GLTFScene::UpdateMeshTransforms(int32_t index) {
  std::map<int32_t, GLTFMatrix> known;
  WalkSubtree(index, [this, &known](int32_t k) {
    const int32_t mesh = Node(k).mesh;
    if (mesh < 0) return;
    const GLTFMatrix global = KnownGlobalTransform(k, &known);
    for (GLTFPrimitiveRecord& record : primitives_) {
      // If several nodes in the subtree hold the same mesh, the last one visited wins.
      if (record.meshIndex == mesh) record.nodeTransform.assign(global.begin(), global.end());
    }
  });
}

void GLTFScene::UpdateJointMatrices(int32_t index) {
  std::map<int32_t, GLTFMatrix> known;
  WalkSubtree(index, [this, &known](int32_t k) {
    const int32_t mesh = Node(k).mesh;
    const int32_t skin = Node(k).skin;
    // A node without a mesh or with a skin index out of range leaves the joint matrices as they
    // were.
    if (mesh < 0 || skin < 0 || static_cast<size_t>(skin) >= skins_.size()) return;
    const GLTFSkinRecord& record = skins_[static_cast<size_t>(skin)];
    // 65537 joints would count as 1, and exactly 65536 as 0.
    const size_t count = record.joints.size() % kGltfJointCountModulus;
    std::vector<GLTFMatrix> matrices;
    matrices.reserve(count);
    for (size_t j = 0; j < count; ++j) {
      const GLTFMatrix inverseBind =
          j < record.inverseBindMatrices.size() ? record.inverseBindMatrices[j] : IdentityMatrix();
      // The inverse bind matrix acts on a vertex first, taking it into the joint's space, and the
      // joint's global then places it. Joints may lie outside the walked subtree, as their globals
      // are found by climbing parents.
      matrices.push_back(Multiply(KnownGlobalTransform(record.joints[j], &known), inverseBind));
    }
    for (GLTFPrimitiveRecord& primitive : primitives_) {
      if (primitive.meshIndex == mesh) primitive.jointMatrices = matrices;
    }
  });
}

std::shared_ptr<GLTexture> GLTFScene::GetTexture(int32_t index, const std::function<void(GLTFTextureEntry&)>& upload) {
  auto it = textures_.find(index);
  if (it == textures_.end()) return nullptr;
  // If the upload leaves the texture null, null is returned and the next call tries again.
  if (it->second.texture == nullptr && upload) upload(it->second);
  return it->second.texture;
}

bool GLTFScene::HasPlayableAnimation() const {
  return !animations_.empty() && animationIndex_ >= 0 && static_cast<size_t>(animationIndex_) < animations_.size();
}

// Writes the value at time t into the target node. Outside the key range, or with fewer than two
// keys, the node keeps its last pose. With keys at 1 s and 3 s, t = 1.5 gives f = 0.25, so a
// translation going from 0 to 8 becomes 2.
void GLTFScene::ApplyChannel(const GLTFChannelRecord& channel, const GLTFSamplerRecord& sampler, float t) {
  const size_t keys = sampler.keyTimes.size();
  for (size_t i = 0; i + 1 < keys; ++i) {
    const float t0 = sampler.keyTimes[i];
    const float t1 = sampler.keyTimes[i + 1];
    if (!(t >= t0 && t <= t1)) continue;
    const float f = std::max(t - t0, 0.0f) / (t1 - t0);
    // Two keys at the same time give 0 / 0, a NaN that fails this test and skips the pair.
    if (!(f <= 1.0f)) continue;
    const std::array<float, 4>& v0 = sampler.keyValues[i];
    const std::array<float, 4>& v1 = sampler.keyValues[i + 1];
    GLTFNodeRecord& node = Node(channel.targetNode);
    const bool vector = channel.path == kGltfPathTranslation || channel.path == kGltfPathScale;
    std::vector<double>* target = channel.path == kGltfPathTranslation ? &node.translation : &node.scale;
    if (sampler.interpolation == kGltfInterpolationLinear) {
      if (channel.path == kGltfPathRotation) {
        const GLTFQuat q = QuatSlerp(v0, v1, f);
        node.rotation.assign(q.begin(), q.end());
      } else if (vector) {
        target->assign({v0[0] + (v1[0] - v0[0]) * f, v0[1] + (v1[1] - v0[1]) * f, v0[2] + (v1[2] - v0[2]) * f});
      } else {
        LogChannelType();
      }
    } else if (sampler.interpolation == kGltfInterpolationStep) {
      if (channel.path == kGltfPathRotation) {
        node.rotation.assign(v0.begin(), v0.end());
      } else if (vector) {
        // A step holds the earlier key. The loop goes on after a match, so at t exactly on an
        // inner key the following interval writes last and that key's own value stands.
        target->assign({v0[0], v0[1], v0[2]});
      }
    } else {
      LogChannelType();
    }
  }
}

void GLTFScene::Animate(double elapsedMs) {
  if (!HasPlayableAnimation()) return;
  // The clock counts seconds and is not reset when the animation index changes.
  clock_ += elapsedMs / 1000.0;
  const GLTFAnimationRecord& animation = animations_[static_cast<size_t>(animationIndex_)];
  // Wraps the clock so playback loops: with a length of 2 s, a clock of 5.5 gives 1.5. A length of
  // 0 gives NaN, which matches no key interval, so the nodes keep their pose.
  const float t = fmodf(static_cast<float>(clock_), animation.endTime - animation.startTime);
  for (const GLTFChannelRecord& channel : animation.channels) {
    if (channel.sampler < 0 || static_cast<size_t>(channel.sampler) >= animation.samplers.size()) continue;
    const GLTFSamplerRecord& sampler = animation.samplers[static_cast<size_t>(channel.sampler)];
    // ApplyChannel indexes the values by key time position, so fewer values than times would read
    // past the end.
    if (sampler.keyTimes.size() > sampler.keyValues.size()) continue;
    ApplyChannel(channel, sampler, t);
  }
  // The meshes under the moved nodes once all channels moved them.
  std::set<int32_t> moved;
  for (const GLTFChannelRecord& channel : animation.channels) {
    if (moved.insert(channel.targetNode).second) UpdateMeshTransforms(channel.targetNode);
  }
  // Starts from the roots because a moved joint can deform a mesh held elsewhere in the tree, not
  // just below the moved node.
  for (int32_t root : roots_) UpdateJointMatrices(root);
}

void GltfFrameStepper::Step(GLTFScene& scene, int32_t animationIndex, int64_t nowMs) {
  // Needed for models without a playable animation, since Animate returns early for them and would
  // never fill the joint matrices.
  if (!posed) {
    // The rest pose of the skins until an animation moves them.
    for (int32_t root : scene.roots()) scene.UpdateJointMatrices(root);
    posed = true;
  }
  // Zero stands for no frame yet, so the first frame advances by 0 ms yet still samples the
  // animation at the scene's current clock.
  if (lastFrameMs == 0) lastFrameMs = nowMs;
  scene.SetAnimationIndex(animationIndex);
  scene.Animate(static_cast<double>(nowMs - lastFrameMs));
  lastFrameMs = nowMs;
}
