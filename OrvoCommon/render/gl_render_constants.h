// The codes and texts of the SDK overlay engine's draw back end: the fields
// of a draw command, the value kinds of program inputs, the built-in program
// names and the lines the back end logs. Overlay kinds and tests use these
// names; the numbers are the ones the draw commands carry.
#pragma once

#include <stdint.h>

// Primitive of a draw command.
enum GLDrawPrimitive : int32_t {
  kGLPrimitiveTriangles = 1,
  kGLPrimitiveLineLoop = 2,
  kGLPrimitiveLines = 3,
};

// Index data of a draw command.
enum GLIndexKind : int32_t {
  kGLIndexNone = 0,
  kGLIndex16 = 1,
  kGLIndex32 = 2,
};

// Depth compare function of a draw command (0 and other values: keep the
// current one).
enum GLDepthFunction : int32_t {
  kGLDepthKeep = 0,
  kGLDepthAlways = 1,
  kGLDepthLess = 2,
  kGLDepthLessEqual = 3,
  kGLDepthGreater = 4,
  kGLDepthNotEqual = 5,
};

// Stencil compare function of a draw command.
enum GLStencilFunction : int32_t {
  kGLStencilAlways = 0,
  kGLStencilNever = 1,
  kGLStencilEqual = 2,
  kGLStencilNotEqual = 3,
};

// Stencil operation of a draw command: replace, anything else keeps.
enum GLStencilOperation : int32_t {
  kGLStencilOpKeep = 0,
  kGLStencilOpReplace = 1,
};

// Kinds of a program's vertex inputs (every one read as 32-bit floats).
enum class GLAttributeType : int32_t {
  Vec2 = 1,
  Vec3 = 2,
  Vec4 = 3,
  Float = 4,
};

// Kinds of a program's uniforms.
enum class GLUniformType : int32_t {
  Mat4 = 1,
  Vec4 = 2,
  Vec3 = 3,
  Vec2 = 4,
  Float = 5,
  Sampler2D = 6,
  SamplerCube = 7,
  Mat4Array = 8,
  Vec4Array = 9,
};

// Render back-end kind of the settings: only the GL ES one draws.
inline constexpr int32_t kGLBackendGles = 0;

// A vertex buffer name that names no buffer.
inline constexpr int32_t kGLNoVertexBuffer = -1;
// A texture's GL name while it is not loaded.
inline constexpr int32_t kGLNoTexture = -1;
// The answer of a program's integer query.
inline constexpr int32_t kGLProgramQueryNone = -1;

// Bytes of a uniform value in a draw command.
inline constexpr int32_t kGLUniformValueBytes = 64;

// Render-texture sizes closer than this are the same size.
inline constexpr double kGLRenderTextureSizeEpsilon = 1e-6;

// Faces of a cube texture.
inline constexpr int32_t kGLCubeFaces = 6;
// Bytes of one pixel the textures upload (8-bit RGBA).
inline constexpr int32_t kGLTextureBytesPerPixel = 4;

// Depth and stencil bits of a frame buffer's render buffer.
inline constexpr int32_t kGLFrameBufferDepthBits = 24;

// The built-in programs' names, compared character by character.
namespace gl_program_name {
inline constexpr char kGround[] = "GroundShader";
inline constexpr char kPolylineSingleColor[] = "polyline.singleColor";
inline constexpr char kPolylineMultiColor[] = "polyline.multiColor";
inline constexpr char kPolylineTexture[] = "polyline.texture";
inline constexpr char kMassPoints[] = "MassPoints";
inline constexpr char kPolygon[] = "PolygonShader";
inline constexpr char kPolyhedron[] = "PolyhedronShader";
inline constexpr char kGltf[] = "GltfShader";
inline constexpr char kObjModel[] = "ObjModel";
inline constexpr char kTileOverlay[] = "tileOverlayShader";
inline constexpr char kBuilding[] = "BuildingShader";
inline constexpr char kMarker[] = "markerShader";
inline constexpr char kAggregate[] = "AggregateShader";
inline constexpr char kParticle[] = "ParticleShader";
inline constexpr char kPolylineFootPrint[] = "polyline.footPrint";
inline constexpr char kTerrainOverlay[] = "TerrainOverlayShader";
inline constexpr char kSprite[] = "SpriteShader";
inline constexpr char kSimpleVertexColor[] = "SimpleVertextColorShader";
inline constexpr char kSkyBox[] = "SkyBoxOverlayShader";
inline constexpr char kImageOverlay[] = "ImageOverlayShader";
inline constexpr char kTileBuilding3D[] = "Orvo3DTileBuilding";
inline constexpr char kAssembleGltf[] = "AssembleGltfShader";
inline constexpr char kPopupOverlay[] = "PopupOverlayShader";
}  // namespace gl_program_name

// Log tags and lines of the back end. The lines the engine prints for the
// host's console go to the log at info under kGLStdoutLogTag; the two
// system-log errors go at error under their own tags.
inline constexpr char kGLStdoutLogTag[] = "stdout";
inline constexpr char kGLFrameBufferLogTag[] = "mapcore";
inline constexpr char kGLDrawCommandLogTag[] = " [MapCommon]:😭😭😭!!!,";

inline constexpr char kGLMsgMissingIndexes[] = "DrawCommond 索引数据为空，type=%d";
inline constexpr char kGLMsgNoFrameBufferTexture[] = "[FBOCon] failed to create texture";
inline constexpr char kGLMsgParseUniform[] = "GLESDrawWorker::draw error: parse uniform error, %d";
inline constexpr char kGLMsgParseAttribute[] = "GLESDrawWorker::draw error: parse attribute error, %d";
inline constexpr char kGLMsgParsePrimitive[] = "GLESDrawWorker::draw error: parse drawPrimitive error, %d";
inline constexpr char kGLMsgCreateProgramFailed[] = "glCreateProgram failed";
inline constexpr char kGLMsgVertexLog[] = "Vtx Shader compile log:%s\n";
inline constexpr char kGLMsgVertexFailed[] = "Failed to compile vtx shader:\n%s\n";
inline constexpr char kGLMsgFragmentLog[] = "Frag Shader compile log:\n%s\n";
inline constexpr char kGLMsgFragmentFailed[] = "Failed to compile frag shader:\n%s\n";
inline constexpr char kGLMsgLinkLog[] = "Program link log:\n%s \n";
inline constexpr char kGLMsgLinkFailed[] = "Failed to link program ";
inline constexpr char kGLMsgLoadTextureFailed[] = "Error: load texture failed";
