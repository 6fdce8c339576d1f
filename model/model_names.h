// Names shared by the model decoders and their users: the model container's
// type name, the skeleton file extension and the segment names of the model
// container.
#pragma once

namespace md {

// Type name of the engine's model container.
inline constexpr char kModelContainerTypeName[] = "TessarinDat";
// File extension of skeleton models.
inline constexpr char kSkeletonExtension[] = ".ske";

// Segment names of the model container.
inline constexpr char kSegmentObj[] = "obj";
inline constexpr char kSegmentGltf[] = "raw_gltf";
inline constexpr char kSegmentGltfExt1[] = "raw_gltf_ext1";
inline constexpr char kSegmentGltfUv[] = "raw_gltf_uv";
inline constexpr char kSegmentFbx[] = "fbx";
inline constexpr char kSegmentGltf2[] = "gltf2";

// Model types of the segment names.
inline constexpr int kModelTypeObj = 0;
inline constexpr int kModelTypeGltf = 1;
inline constexpr int kModelTypeGltfUv = 3;

// Log module of the model decoders and its tags.
inline constexpr char kModelLogModule[] = "modeldecoder";
inline constexpr char kModelLogTagDat[] = "dat";
inline constexpr char kModelLogTagObj[] = "obj";
inline constexpr char kModelLogTagGltf[] = "gltf";
inline constexpr char kModelLogTagIbl[] = "ibl";

}  // namespace md
