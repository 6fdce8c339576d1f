// The light-culling compute pass of the built-in library: one work group per
// cluster of the clustered-lighting grid tests every light sphere against
// the cluster's six planes and writes the numbers of the lights inside into
// the cluster's slice of the index list (unused entries stay -1).
#include "render/shading/builtin_technique_library.h"

namespace vitrel {
// clang-format off
namespace {

// Buffers, shared state and the algorithm; WORK_GROUP_SIZE_X is the number
// of threads of a group (the group is one row of threads).
//
// Every plane's normal points out of the cluster (a light is outside when
// its centre lies more than its range beyond one plane), the depth
// boundaries too: the boundaries run from far to near, so a slice spans
// z_end <= z <= z_begin and the tests are z - z_begin and z_end - z.
//
// Reads and writes are kept inside the bound buffers: the light count is
// limited to the records the light buffer holds, the slice index to the ten
// depth boundaries, and index writes to the index list's length.
#define COMPUTE_FX_BODY                                                                          \
  "struct LightRecord {\n"                                                                       \
  "  vec4 fp_light_pos_inv_radius;\n"                                                            \
  "  vec4 fp_light_direction_attenuation;\n"                                                     \
  "  vec4 fp_light_color_energy;\n"                                                              \
  "  vec4 fp_light_params;\n"                                                                    \
  "  int fp_light_mask;\n"                                                                       \
  "  int fp_light_type;\n"                                                                       \
  "  int fp_ligth_state;\n"                                                                      \
  "};\n"                                                                                         \
  "layout(std430, binding = 0) readonly buffer GlobalLightsInfo {\n"                             \
  "  LightRecord fp_global_lights[];\n"                                                          \
  "} _lights;\n"                                                                                 \
  "layout(std430, binding = 1) buffer LightIndexForCluster {\n"                                  \
  "  int fp_light_indexs[];\n"                                                                   \
  "} _indices;\n"                                                                                \
  "layout(std430, binding = 2) readonly buffer ClusterInfo {\n"                                  \
  "  uint fp_cluster_size_x;\n"                                                                  \
  "  uint fp_cluster_size_y;\n"                                                                  \
  "  uint fp_cluster_size_z;\n"                                                                  \
  "  float fp_z_divide_array[10];\n"                                                             \
  "  uint fp_cluster_max_light_num;\n"                                                           \
  "  uint fp_cluster_global_light_num;\n"                                                        \
  "  float fp_cluster_tan_half_fovy;\n"                                                          \
  "  float fp_cluster_tan_half_fovy_aspect;\n"                                                   \
  "  float fp_cluster_z_near;\n"                                                                 \
  "  float fp_cluster_z_far;\n"                                                                  \
  "  vec2 fp_cluster_projection_center;\n"                                                       \
  "} _cluster;\n"                                                                                \
  "shared vec4 group_planes[6];\n"                                                               \
  "shared uint group_write_index;\n"                                                             \
  "shared uint group_batches;\n"                                                                 \
  "shared uint group_light_counter;\n"                                                           \
  "void main() {\n"                                                                              \
  "  uint cluster_x = gl_WorkGroupID.x;\n"                                                       \
  "  uint cluster_y = gl_WorkGroupID.y;\n"                                                       \
  "  uint slice = gl_WorkGroupID.z;\n"                                                           \
  "  uint thread = gl_LocalInvocationIndex;\n"                                                   \
  "  uint max_lights = _cluster.fp_cluster_max_light_num;\n"                                     \
  "  uint light_count = min(_cluster.fp_cluster_global_light_num, uint(_lights.fp_global_lights.length()));\n" \
  "  uint index_length = uint(_indices.fp_light_indexs.length());\n"                             \
  "  if (thread == 0u) {\n"                                                                      \
  "    group_batches = light_count / uint(WORK_GROUP_SIZE_X);\n"                                 \
  "    group_light_counter = 0u;\n"                                                              \
  "    float z_begin = _cluster.fp_z_divide_array[min(slice, 9u)];\n"                            \
  "    float z_end = _cluster.fp_z_divide_array[min(slice + 1u, 9u)];\n"                         \
  "    float height = 2.0 * _cluster.fp_cluster_tan_half_fovy * z_begin;\n"                      \
  "    float width = 2.0 * _cluster.fp_cluster_tan_half_fovy_aspect * z_begin;\n"                \
  "    vec2 centre = _cluster.fp_cluster_projection_center;\n"                                   \
  "    vec3 origin = vec3(-width * centre.x, height * (1.0 - centre.y), z_begin);\n"             \
  "    vec3 step_x = vec3(width / float(gl_NumWorkGroups.x), 0.0, 0.0);\n"                       \
  "    vec3 step_y = vec3(0.0, -height / float(gl_NumWorkGroups.y), 0.0);\n"                     \
  "    float fx = float(cluster_x);\n"                                                           \
  "    float fy = float(cluster_y);\n"                                                           \
  "    vec3 upper_left = origin + step_x * fx + step_y * fy;\n"                                  \
  "    vec3 lower_left = origin + step_x * fx + step_y * (fy + 1.0);\n"                          \
  "    vec3 upper_right = origin + step_x * (fx + 1.0) + step_y * fy;\n"                         \
  "    vec3 lower_right = origin + step_x * (fx + 1.0) + step_y * (fy + 1.0);\n"                 \
  "    group_planes[0] = vec4(normalize(cross(lower_left, upper_left)), 0.0);\n"                 \
  "    group_planes[1] = vec4(normalize(cross(upper_right, lower_right)), 0.0);\n"               \
  "    group_planes[2] = vec4(normalize(cross(upper_left, upper_right)), 0.0);\n"                \
  "    group_planes[3] = vec4(normalize(cross(lower_right, lower_left)), 0.0);\n"                \
  "    group_planes[4] = vec4(0.0, 0.0, 1.0, -z_begin);\n"                                      \
  "    group_planes[5] = vec4(0.0, 0.0, -1.0, z_end);\n"                                         \
  "    uint cluster = slice * _cluster.fp_cluster_size_x * _cluster.fp_cluster_size_y\n"         \
  "                 + cluster_y * _cluster.fp_cluster_size_x + cluster_x;\n"                     \
  "    group_write_index = cluster * max_lights;\n"                                              \
  "    for (uint k = 0u; k < max_lights; ++k) {\n"                                               \
  "      uint at = group_write_index + k;\n"                                                     \
  "      if (at < index_length) _indices.fp_light_indexs[at] = -1;\n"                            \
  "    }\n"                                                                                      \
  "  }\n"                                                                                        \
  "  memoryBarrierShared();\n"                                                                   \
  "  memoryBarrierBuffer();\n"                                                                   \
  "  barrier();\n"                                                                               \
  "  for (uint k = 0u; k <= group_batches; ++k) {\n"                                             \
  "    uint i = k * uint(WORK_GROUP_SIZE_X) + thread;\n"                                         \
  "    if (i >= light_count) break;\n"                                                           \
  "    vec4 sphere = _lights.fp_global_lights[i].fp_light_pos_inv_radius;\n"                     \
  "    float radius = 1.0 / sphere.w;\n"                                                         \
  "    bool outside = false;\n"                                                                  \
  "    for (int p = 0; p < 6; ++p) {\n"                                                          \
  "      if (dot(group_planes[p].xyz, sphere.xyz) + group_planes[p].w > radius) outside = true;\n" \
  "    }\n"                                                                                      \
  "    if (outside) continue;\n"                                                                 \
  "    uint slot = atomicAdd(group_light_counter, 1u);\n"                                        \
  "    if (slot >= max_lights) break;\n"                                                         \
  "    uint at = group_write_index + slot;\n"                                                    \
  "    if (at < index_length) _indices.fp_light_indexs[at] = int(i);\n"                          \
  "  }\n"                                                                                        \
  "}\n"

// Level 3: the group size written out in the layout.
const char kComputeCullingText3[] =
    "#version 310 es\n"
    "layout(local_size_x = 128, local_size_y = 1, local_size_z = 1) in;\n"
    "#define WORK_GROUP_SIZE_X 128\n" COMPUTE_FX_BODY;

// Level 2: the same algorithm with the group size as defines.
const char kComputeCullingText2[] =
    "#version 310 es\n"
    "#define WORK_GROUP_SIZE_X 128\n"
    "#define WORK_GROUP_SIZE_Y 1\n"
    "#define WORK_GROUP_SIZE_Z 1\n"
    "layout(local_size_x = WORK_GROUP_SIZE_X, local_size_y = WORK_GROUP_SIZE_Y, local_size_z = WORK_GROUP_SIZE_Z) in;\n"
    COMPUTE_FX_BODY;

#undef COMPUTE_FX_BODY

// Storage buffers: the offset field is the least byte size each expects
// (one light record, one index, the whole cluster record).
const GeneratedParamMember kComputeCullingMembers[] = {
    {kShaderParamBuffer, "GlobalLightsInfo", "_lights", 1, 80, nullptr, 0},
    {kShaderParamBuffer, "LightIndexForCluster", "_indices", 1, 4, nullptr, 1},
    {kShaderParamBuffer, "ClusterInfo", "_cluster", 1, 88, nullptr, 2},
};

// Both texts come from one body, so a change to a buffer or to the algorithm reaches level 2 and
// level 3 together, and the member table has to follow it. The last number of each member equals
// the binding in the body: 0, 1, 2. The byte sizes follow std430. A light record is four vec4 and
// three ints, 76 bytes, padded to 80 because its vec4 members align the struct to 16. In the
// cluster record fp_cluster_z_far ends at byte 76, so the vec2 after it starts at 80 and ends at
// 88. Whoever fills the buffers must keep both gaps.
const GeneratedStageDesc kComputeCullingStage = {
    "VITREL_FP_CULLING_LIGHT_COMP", "FP_CULLING_LIGHT_COMP", kBuiltinStageTag, nullptr, 0, {nullptr, 0},
    {nullptr, 0}, {0, kComputeCullingMembers, 3}, {0, nullptr, 0}, kComputeCullingText2, kComputeCullingText3};

// The size {128, 1, 1} must equal local_size and WORK_GROUP_SIZE_X, since each thread steps
// through the lights in strides of that number. With 300 lights group_batches is 2: thread 43
// tests lights 43, 171 and 299, and thread 44 stops on reaching 300. Thread 0 alone sets the
// planes, the counter and the -1 entries. Without the barrier the others could read unset shared
// values, or have their indices wiped afterwards. atomicAdd gives each hit its own slot, so the
// order of indices within a cluster is not fixed, and hits beyond max_lights are dropped.
const GeneratedComputeDesc kComputeCullingPass = {"COMP_FP_CULLING_LIGHT", &kComputeCullingStage, {128, 1, 1}};

}  // namespace

// The body divides the view by gl_NumWorkGroups but numbers clusters by fp_cluster_size_x and
// fp_cluster_size_y, so the x and y dispatch counts must equal those two fields. On a 16 by 8 grid
// with 32 lights per cluster, group (3, 2, 1) is cluster 1 * 128 + 2 * 16 + 3 = 163 and its
// entries start at index 5216. The ten depth boundaries enclose nine slices, 0 to 8. The extern is
// needed because a const at namespace scope otherwise has internal linkage; the descriptions
// themselves stay private to this unit and are reached through this pointer.
extern const GeneratedComputeDesc* const kBuiltinLightCullingPass = &kComputeCullingPass;
// clang-format on

}  // namespace vitrel
