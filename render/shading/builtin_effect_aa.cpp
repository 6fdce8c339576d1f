// Anti-aliasing, upscaling and raindrop techniques of the built-in library:
// FXAA 3.11 (quality preset 15, luma from green), the FSR 1.0 edge-adaptive
// upsampling (EASU) and contrast-adaptive sharpening (RCAS) passes, and the
// animated raindrops on glass that refract the scene.
#include "render/shading/builtin_technique_library.h"

namespace vitrel {
// clang-format off
namespace {

// Shared opening of the four fragment shaders. The compiler joins it with the string literals that
// follow, so it has to come first in each text: GLSL ES accepts the #version directive only at the
// start of the source. Each line needs its \n, because a preprocessor directive ends at the line
// break. Floats default to highp here, and only vTexCoord is lowered to mediump.
#define AA_FX_HEAD                \
  "#version 300 es\n"             \
  "precision highp float;\n"      \
  "in mediump vec2 vTexCoord;\n"  \
  "layout(location = 0) out vec4 oFragColor;\n"

// Pixels with little contrast return unchanged, and a positive fxaaQualityEdgeThresholdMin makes
// flat ones leave before the division by range. Second differences then choose a horizontal or
// vertical edge. For a vertical one lumaN and lumaS are overwritten with west and east, so the
// later code serves both cases; lumaNS and lumaWE must be summed before that. The search walks
// both ways along the edge, and the nearer end sets the shift: distances of 2 and 6 pixels give
// 0.5 - 2 / 8 = 0.25 pixel across the edge, if that end has a good span. Alpha stays that of the
// centre pixel.
const char kAaFxaaText[] = AA_FX_HEAD
    "uniform highp sampler2D g_texSampler1;\n"
    "uniform vec2 fxaaQualityRcpFrame;\n"
    "uniform float fxaaQualitySubpix;\n"
    "uniform float fxaaQualityEdgeThreshold;\n"
    "uniform float fxaaQualityEdgeThresholdMin;\n"
    // Search steps after the first (1.0) one.
    "const float kSteps[7] = float[7](1.5, 2.0, 2.0, 2.0, 2.0, 4.0, 12.0);\n"
    "float lumaAt(vec2 p) { return textureLod(g_texSampler1, p, 0.0).g; }\n"
    "float lumaOff(vec2 p, vec2 o) { return lumaAt(p + o * fxaaQualityRcpFrame); }\n"
    "void main() {\n"
    "  vec2 posM = vTexCoord;\n"
    "  vec4 rgbyM = textureLod(g_texSampler1, posM, 0.0);\n"
    "  float lumaM = rgbyM.g;\n"
    "  float lumaS = lumaOff(posM, vec2(0.0, 1.0));\n"
    "  float lumaE = lumaOff(posM, vec2(1.0, 0.0));\n"
    "  float lumaN = lumaOff(posM, vec2(0.0, -1.0));\n"
    "  float lumaW = lumaOff(posM, vec2(-1.0, 0.0));\n"
    "  float rangeMax = max(max(lumaN, lumaW), max(lumaE, max(lumaS, lumaM)));\n"
    "  float rangeMin = min(min(lumaN, lumaW), min(lumaE, min(lumaS, lumaM)));\n"
    "  float range = rangeMax - rangeMin;\n"
    "  if (range < max(fxaaQualityEdgeThresholdMin, rangeMax * fxaaQualityEdgeThreshold)) {\n"
    "    oFragColor = rgbyM;\n"
    "    return;\n"
    "  }\n"
    "  float lumaNW = lumaOff(posM, vec2(-1.0, -1.0));\n"
    "  float lumaSE = lumaOff(posM, vec2(1.0, 1.0));\n"
    "  float lumaNE = lumaOff(posM, vec2(1.0, -1.0));\n"
    "  float lumaSW = lumaOff(posM, vec2(-1.0, 1.0));\n"
    "  float lumaNS = lumaN + lumaS;\n"
    "  float lumaWE = lumaW + lumaE;\n"
    "  float edgeHorz1 = -2.0 * lumaM + lumaNS;\n"
    "  float edgeVert1 = -2.0 * lumaM + lumaWE;\n"
    "  float lumaNESE = lumaNE + lumaSE;\n"
    "  float lumaNWNE = lumaNW + lumaNE;\n"
    "  float edgeHorz2 = -2.0 * lumaE + lumaNESE;\n"
    "  float edgeVert2 = -2.0 * lumaN + lumaNWNE;\n"
    "  float lumaNWSW = lumaNW + lumaSW;\n"
    "  float lumaSWSE = lumaSW + lumaSE;\n"
    "  float edgeHorz3 = -2.0 * lumaW + lumaNWSW;\n"
    "  float edgeVert3 = -2.0 * lumaS + lumaSWSE;\n"
    "  float edgeHorz = abs(edgeHorz3) + abs(edgeHorz1) * 2.0 + abs(edgeHorz2);\n"
    "  float edgeVert = abs(edgeVert3) + abs(edgeVert1) * 2.0 + abs(edgeVert2);\n"
    "  bool horzSpan = edgeHorz >= edgeVert;\n"
    "  float lengthSign = horzSpan ? fxaaQualityRcpFrame.y : fxaaQualityRcpFrame.x;\n"
    "  if (!horzSpan) {\n"
    "    lumaN = lumaW;\n"
    "    lumaS = lumaE;\n"
    "  }\n"
    // Subpixel blend: lowpass of the 3 x 3 neighbourhood against the centre.
    "  float lowpass = (2.0 * (lumaNS + lumaWE) + lumaNWSW + lumaNESE) / 12.0;\n"
    "  float subpixC = clamp(abs(lowpass - lumaM) / range, 0.0, 1.0);\n"
    "  float subpixF = (-2.0 * subpixC + 3.0) * subpixC * subpixC;\n"
    "  float subpixH = subpixF * subpixF * fxaaQualitySubpix;\n"
    "  float gradientN = lumaN - lumaM;\n"
    "  float gradientS = lumaS - lumaM;\n"
    "  bool pairN = abs(gradientN) >= abs(gradientS);\n"
    "  float gradient = max(abs(gradientN), abs(gradientS));\n"
    "  if (pairN) lengthSign = -lengthSign;\n"
    "  float lumaNN = pairN ? lumaN + lumaM : lumaS + lumaM;\n"
    "  vec2 posB = posM;\n"
    "  vec2 offNP = horzSpan ? vec2(fxaaQualityRcpFrame.x, 0.0) : vec2(0.0, fxaaQualityRcpFrame.y);\n"
    "  if (horzSpan) posB.y += lengthSign * 0.5; else posB.x += lengthSign * 0.5;\n"
    "  vec2 posN = posB - offNP;\n"
    "  vec2 posP = posB + offNP;\n"
    "  float gradientScaled = gradient * 0.25;\n"
    "  bool lumaMLTZero = lumaM - lumaNN * 0.5 < 0.0;\n"
    "  float lumaEndN = lumaAt(posN) - lumaNN * 0.5;\n"
    "  float lumaEndP = lumaAt(posP) - lumaNN * 0.5;\n"
    "  bool doneN = abs(lumaEndN) >= gradientScaled;\n"
    "  bool doneP = abs(lumaEndP) >= gradientScaled;\n"
    // Each step moves an unfinished end, then samples it; the last step
    // only moves.
    "  if (!doneN) posN -= offNP * kSteps[0];\n"
    "  if (!doneP) posP += offNP * kSteps[0];\n"
    "  for (int i = 1; i < 7; ++i) {\n"
    "    if (doneN && doneP) break;\n"
    "    if (!doneN) lumaEndN = lumaAt(posN) - lumaNN * 0.5;\n"
    "    if (!doneP) lumaEndP = lumaAt(posP) - lumaNN * 0.5;\n"
    "    doneN = abs(lumaEndN) >= gradientScaled;\n"
    "    doneP = abs(lumaEndP) >= gradientScaled;\n"
    "    if (!doneN) posN -= offNP * kSteps[i];\n"
    "    if (!doneP) posP += offNP * kSteps[i];\n"
    "  }\n"
    "  float dstN = horzSpan ? posM.x - posN.x : posM.y - posN.y;\n"
    "  float dstP = horzSpan ? posP.x - posM.x : posP.y - posM.y;\n"
    "  bool goodSpanN = (lumaEndN < 0.0) != lumaMLTZero;\n"
    "  bool goodSpanP = (lumaEndP < 0.0) != lumaMLTZero;\n"
    "  bool directionN = dstN < dstP;\n"
    "  float dst = min(dstN, dstP);\n"
    "  bool goodSpan = directionN ? goodSpanN : goodSpanP;\n"
    "  float pixelOffset = 0.5 - dst / (dstP + dstN);\n"
    "  float offset = max(goodSpan ? pixelOffset : 0.0, subpixH);\n"
    "  if (horzSpan) posM.y += offset * lengthSign; else posM.x += offset * lengthSign;\n"
    "  oFragColor = vec4(textureLod(g_texSampler1, posM, 0.0).rgb, rgbyM.a);\n"
    "}\n";

// EASU: con0 maps the output pixel to the input pixel space, con1.xy is one
// input texel; the twelve texels around the position are read at their
// centres:
//      b c
//    e f g h
//    i j k l
//      n o
const char kAaEasuText[] = AA_FX_HEAD
    "uniform sampler2D InputSampler;\n"
    "uniform vec4 con0;\n"
    "uniform vec4 con1;\n"
    "uniform vec4 con2;\n"
    "uniform vec4 con3;\n"
    "vec2 basePos;\n"
    "vec3 texelAt(vec2 o) { return texture(InputSampler, (basePos + o + 0.5) * con1.xy).rgb; }\n"
    "float lumaOf(vec3 c) { return c.b * 0.5 + (c.r * 0.5 + c.g); }\n"
    "void easuSet(inout vec2 dir, inout float len, float w, float lA, float lB, float lC, float lD, float lE) {\n"
    "  float lenX = max(abs(lD - lC), abs(lC - lB));\n"
    "  float dirX = lD - lB;\n"
    "  dir.x += dirX * w;\n"
    "  lenX = clamp(abs(dirX) / max(lenX, 1.0e-6), 0.0, 1.0);\n"
    "  len += lenX * lenX * w;\n"
    "  float lenY = max(abs(lE - lC), abs(lC - lA));\n"
    "  float dirY = lE - lA;\n"
    "  dir.y += dirY * w;\n"
    "  lenY = clamp(abs(dirY) / max(lenY, 1.0e-6), 0.0, 1.0);\n"
    "  len += lenY * lenY * w;\n"
    "}\n"
    "void easuTap(inout vec3 aC, inout float aW, vec2 off, vec2 dir, vec2 len, float lob, float clp, vec3 c) {\n"
    "  vec2 v = vec2(off.x * dir.x + off.y * dir.y, off.x * -dir.y + off.y * dir.x) * len;\n"
    "  float d2 = min(dot(v, v), clp);\n"
    "  float wB = 0.4 * d2 - 1.0;\n"
    "  float wA = lob * d2 - 1.0;\n"
    "  float w = (25.0 / 16.0 * wB * wB - (25.0 / 16.0 - 1.0)) * (wA * wA);\n"
    "  aC += c * w;\n"
    "  aW += w;\n"
    "}\n"
    "void main() {\n"
    "  vec2 pp = floor(gl_FragCoord.xy) * con0.xy + con0.zw;\n"
    // Early exit on flat regions: five bilinear taps around the position.
    "  vec2 centre = (pp + 0.5) * con1.xy;\n"
    "  vec3 cM = texture(InputSampler, centre).rgb;\n"
    "  float lN = dot(texture(InputSampler, centre - vec2(0.0, con1.y)).rg, vec2(0.5, 1.0));\n"
    "  float lS = dot(texture(InputSampler, centre + vec2(0.0, con1.y)).rg, vec2(0.5, 1.0));\n"
    "  float lW = dot(texture(InputSampler, centre - vec2(con1.x, 0.0)).rg, vec2(0.5, 1.0));\n"
    "  float lE = dot(texture(InputSampler, centre + vec2(con1.x, 0.0)).rg, vec2(0.5, 1.0));\n"
    "  vec2 flat_dir = vec2(lE - lW, lS - lN);\n"
    "  if (dot(flat_dir, flat_dir) < 0.015625) {\n"
    "    oFragColor = vec4(cM * cM, 1.0);\n"
    "    return;\n"
    "  }\n"
    "  basePos = floor(pp);\n"
    "  pp -= basePos;\n"
    "  vec3 bC = texelAt(vec2(0.0, -1.0));\n"
    "  vec3 cC = texelAt(vec2(1.0, -1.0));\n"
    "  vec3 eC = texelAt(vec2(-1.0, 0.0));\n"
    "  vec3 fC = texelAt(vec2(0.0, 0.0));\n"
    "  vec3 gC = texelAt(vec2(1.0, 0.0));\n"
    "  vec3 hC = texelAt(vec2(2.0, 0.0));\n"
    "  vec3 iC = texelAt(vec2(-1.0, 1.0));\n"
    "  vec3 jC = texelAt(vec2(0.0, 1.0));\n"
    "  vec3 kC = texelAt(vec2(1.0, 1.0));\n"
    "  vec3 lC = texelAt(vec2(2.0, 1.0));\n"
    "  vec3 nC = texelAt(vec2(0.0, 2.0));\n"
    "  vec3 oC = texelAt(vec2(1.0, 2.0));\n"
    "  float bL = lumaOf(bC), cL = lumaOf(cC), eL = lumaOf(eC), fL = lumaOf(fC), gL = lumaOf(gC);\n"
    "  float hL = lumaOf(hC), iL = lumaOf(iC), jL = lumaOf(jC), kL = lumaOf(kC), lL = lumaOf(lC);\n"
    "  float nL = lumaOf(nC), oL = lumaOf(oC);\n"
    "  vec2 dir = vec2(0.0);\n"
    "  float len = 0.0;\n"
    "  easuSet(dir, len, (1.0 - pp.x) * (1.0 - pp.y), bL, eL, fL, gL, jL);\n"
    "  easuSet(dir, len, pp.x * (1.0 - pp.y), cL, fL, gL, hL, kL);\n"
    "  easuSet(dir, len, (1.0 - pp.x) * pp.y, fL, iL, jL, kL, nL);\n"
    "  easuSet(dir, len, pp.x * pp.y, gL, jL, kL, lL, oL);\n"
    "  float dirR = dot(dir, dir);\n"
    "  if (dirR < 1.0 / 32768.0) {\n"
    "    dir = vec2(1.0, 0.0);\n"
    "  } else {\n"
    "    dir *= inversesqrt(dirR);\n"
    "  }\n"
    "  len = len * 0.5;\n"
    "  len *= len;\n"
    "  float stretch = dot(dir, dir) / max(abs(dir.x), abs(dir.y));\n"
    "  vec2 len2 = vec2(1.0 + (stretch - 1.0) * len, 1.0 - 0.5 * len);\n"
    "  float lob = 0.5 - 0.2897949 * len;\n"
    "  float clp = 1.0 / lob;\n"
    "  vec3 aC = vec3(0.0);\n"
    "  float aW = 0.0;\n"
    "  easuTap(aC, aW, vec2(0.0, -1.0) - pp, dir, len2, lob, clp, bC);\n"
    "  easuTap(aC, aW, vec2(1.0, -1.0) - pp, dir, len2, lob, clp, cC);\n"
    "  easuTap(aC, aW, vec2(-1.0, 1.0) - pp, dir, len2, lob, clp, iC);\n"
    "  easuTap(aC, aW, vec2(0.0, 1.0) - pp, dir, len2, lob, clp, jC);\n"
    "  easuTap(aC, aW, vec2(0.0, 0.0) - pp, dir, len2, lob, clp, fC);\n"
    "  easuTap(aC, aW, vec2(-1.0, 0.0) - pp, dir, len2, lob, clp, eC);\n"
    "  easuTap(aC, aW, vec2(1.0, 1.0) - pp, dir, len2, lob, clp, kC);\n"
    "  easuTap(aC, aW, vec2(2.0, 1.0) - pp, dir, len2, lob, clp, lC);\n"
    "  easuTap(aC, aW, vec2(2.0, 0.0) - pp, dir, len2, lob, clp, hC);\n"
    "  easuTap(aC, aW, vec2(1.0, 0.0) - pp, dir, len2, lob, clp, gC);\n"
    "  easuTap(aC, aW, vec2(1.0, 2.0) - pp, dir, len2, lob, clp, oC);\n"
    "  easuTap(aC, aW, vec2(0.0, 2.0) - pp, dir, len2, lob, clp, nC);\n"
    "  vec3 lo = min(min(fC, gC), min(jC, kC));\n"
    "  vec3 hi = max(max(fC, gC), max(jC, kC));\n"
    "  vec3 c = min(hi, max(lo, aC / aW));\n"
    "  oFragColor = vec4(c * c, 1.0);\n"
    "}\n";

// RCAS at sharpness 0.2 stops (2^-0.2 = 0.8705505), no noise removal.
const char kAaRcasText[] = AA_FX_HEAD
    "uniform highp sampler2D InputSampler;\n"
    "uniform vec4 u_outputSizeInPixels;\n"
    "vec3 pixelAt(ivec2 p, ivec2 last) { return texelFetch(InputSampler, clamp(p, ivec2(0), last), 0).rgb; }\n"
    "void main() {\n"
    "  ivec2 sp = ivec2(gl_FragCoord.xy);\n"
    "  ivec2 last = textureSize(InputSampler, 0) - 1;\n"
    "  vec3 n = pixelAt(sp + ivec2(0, -1), last);\n"
    "  vec3 w = pixelAt(sp + ivec2(-1, 0), last);\n"
    "  vec3 e = pixelAt(sp, last);\n"
    "  vec3 f = pixelAt(sp + ivec2(1, 0), last);\n"
    "  vec3 s = pixelAt(sp + ivec2(0, 1), last);\n"
    "  vec3 mn = min(min(n, w), min(f, s));\n"
    "  vec3 mx = max(max(n, w), max(f, s));\n"
    // A candidate whose divisor is 0 (all black or all white around) drops
    // out of the max instead of turning into NaN.
    "  vec3 hitMin = mix(vec3(-1.0e30), -min(mn, e) * (0.25 / max(mx, vec3(1.0e-30))), greaterThan(mx, vec3(0.0)));\n"
    "  vec3 hitMax = mix(vec3(-1.0e30), (1.0 - max(mx, e)) / min(4.0 * mn - 4.0, vec3(-1.0e-30)), lessThan(mn, vec3(1.0)));\n"
    "  vec3 lobeRGB = max(hitMin, hitMax);\n"
    "  float lobe = max(-0.1875, min(max(lobeRGB.r, max(lobeRGB.g, lobeRGB.b)), 0.0));\n"
    "  float l = lobe * 0.8705505;\n"
    "  vec3 result = (l * (n + w + s + f) + e) / (4.0 * l + 1.0);\n"
    "  oFragColor = vec4(sqrt(result), 1.0);\n"
    "}\n";

const char kAaRaindropText[] = AA_FX_HEAD
    "uniform highp sampler2D g_texSampler;\n"
    "uniform vec2 g_resolution;\n"
    "uniform float g_time;\n"
    "uniform float g_rainAmount;\n"
    "uniform float g_dropSize;\n"
    "uniform float g_foggy;\n"
    "uniform float g_offset;\n"
    "uniform float g_gray;\n"
    "uniform float g_speed;\n"
    "float T;\n"
    "float R;\n"
    // smoothstep that also takes falling edges (a > b).
    "float ramp(float a, float b, float x) {\n"
    "  float t = clamp((x - a) / (b - a), 0.0, 1.0);\n"
    "  return t * t * (3.0 - 2.0 * t);\n"
    "}\n"
    "vec3 hash3(float x) {\n"
    "  vec3 q = fract(vec3(x) * vec3(0.1031, 0.11369, 0.13787));\n"
    "  q += dot(q, q.yzx + 19.19);\n"
    "  return fract(vec3((q.x + q.y) * q.z, (q.x + q.z) * q.y, (q.y + q.z) * q.x));\n"
    "}\n"
    "float staticDrops(vec2 p) {\n"
    "  vec2 uv = p * 30.0;\n"
    "  vec2 cell = floor(uv);\n"
    "  vec3 n = hash3(cell.x * 107.45 + cell.y * 3543.654);\n"
    "  float d = length(fract(uv) - 0.5 - (n.xy - 0.5) * 0.7);\n"
    "  float f = fract(T + n.z);\n"
    "  return ramp(mix(0.3, 0.55, g_rainAmount), 0.0, d) * fract(n.z * 10.0) * ramp(0.0, 0.025, f)\n"
    "       * ramp(1.0, 0.025, f) * R;\n"
    "}\n"
    "vec2 runningDrops(vec2 p) {\n"
    "  vec2 g = vec2(mix(3.0, 6.0, g_rainAmount), 1.0) * 2.0;\n"
    "  vec2 q = vec2(p.x, p.y + 0.75 * T + fract(sin(floor(p.x * g.x) * 12345.5644531) * 7658.7597656));\n"
    "  vec2 id = floor(q * g);\n"
    "  vec3 n = hash3(id.x * 35.2 + id.y * 2376.1);\n"
    "  vec2 st = fract(q * g) - vec2(0.5, 0.0);\n"
    "  float x = n.x - 0.5;\n"
    "  float w = 20.0 * p.y;\n"
    "  x = (x + sin(w + sin(w)) * (0.5 - abs(x)) * (n.z - 0.5)) * mix(1.0, 0.5, g_dropSize);\n"
    "  float f = fract(T + n.z);\n"
    "  float y = (ramp(0.0, 0.85, f) * ramp(1.0, 0.85, f) - 0.5) * 0.9 + 0.5;\n"
    "  float r = mix(0.1, 0.3, g_dropSize);\n"
    "  float drop = ramp(r, 0.0, length((st - vec2(x, y)) * vec2(g.y, g.x)));\n"
    "  float k = sqrt(ramp(1.0, y, st.y));\n"
    "  float front = ramp(-0.02, 0.02, st.y - y);\n"
    "  float droplet = ramp(r, 0.0, length(st - vec2(x, fract(10.0 * p.y) + st.y - 0.5))) * k * front;\n"
    "  float trail = ramp(0.23 * k, 0.15 * k * k, abs(st.x - x)) * front * k * k;\n"
    "  return vec2(drop + droplet, trail) * 0.75;\n"
    "}\n"
    "float dropMask(vec2 p) {\n"
    "  return ramp(mix(0.1, 0.45, g_rainAmount), mix(1.8, 0.75, g_rainAmount),\n"
    "              staticDrops(p) + runningDrops(p).x);\n"
    "}\n"
    "void main() {\n"
    "  vec2 t = vTexCoord;\n"
    "  vec2 p = (t - 0.5) * g_resolution;\n"
    "  T = g_time * mix(0.1, 1.0, g_speed);\n"
    "  R = ramp(-0.5, 1.0, g_rainAmount) * g_rainAmount;\n"
    "  float c = dropMask(p);\n"
    "  float tau = max(runningDrops(p).y * R, 0.0);\n"
    "  vec2 o = vec2(dropMask(p + vec2(0.001, 0.0)) - c, dropMask(p + vec2(0.0, 0.001)) - c);\n"
    "  o *= mix(0.15, 0.5, g_offset) * mix(1.0, 2.5, g_foggy);\n"
    "  float lod = mix(mix(1.0, 2.75, g_foggy) - tau, 1.0, ramp(0.1, 0.2, c));\n"
    "  vec3 colour = textureLod(g_texSampler, t + o, lod).rgb;\n"
    "  oFragColor = vec4(mix(colour, colour * mix(1.0, 0.92, g_gray), ramp(0.02, 0.08, c + tau)), 1.0);\n"
    "}\n";

#undef AA_FX_HEAD

// The name repeats the sampler uniform declared in kAaFxaaText, so the two have to be renamed
// together.
const GeneratedTextureSlot kAaFxaaSlots[] = {{"g_texSampler1", 0}};
// Shared by the EASU and RCAS stages, whose texts both call their input InputSampler. Renaming it
// in one shader means giving that stage a table of its own.
const GeneratedTextureSlot kAaFsrSlots[] = {{"InputSampler", 0}};
// Differs from the FXAA slot by the missing 1 at the end of the name, so the two tables can't
// stand in for each other.
const GeneratedTextureSlot kAaRaindropSlots[] = {{"g_texSampler", 0}};

// The numbers 0, 8, 12 and 16 are byte offsets in a tightly packed block: the vec2 fills bytes 0
// to 7 and each float takes 4 more. The last float ends at 20, the block size given in
// kAaFxaaFrag, so inserting a member shifts the offsets after it and that size.
const GeneratedParamMember kAaFxaaMembers[] = {
    {kShaderParamVec2, "", "fxaaQualityRcpFrame", 1, 0, nullptr, 0},
    {kShaderParamFloat, "", "fxaaQualitySubpix", 1, 8, nullptr, 0},
    {kShaderParamFloat, "", "fxaaQualityEdgeThreshold", 1, 12, nullptr, 0},
    {kShaderParamFloat, "", "fxaaQualityEdgeThresholdMin", 1, 16, nullptr, 0},
};
// Each vec4 takes 16 bytes, so the block ends at 48 + 16 = 64. The shader computes a source
// position as pixel * con0.xy + con0.zw: with con0.x = 0.5 and con0.z = -0.25, output pixel 10
// lands on 4.75, so basePos.x is 4 and pp.x keeps the fraction 0.75. That fraction then weights
// the right-hand texels three times as much as the left-hand ones in the direction estimate.
const GeneratedParamMember kAaEasuMembers[] = {
    {kShaderParamVec4, "", "con0", 1, 0, nullptr, 0},
    {kShaderParamVec4, "", "con1", 1, 16, nullptr, 0},
    {kShaderParamVec4, "", "con2", 1, 32, nullptr, 0},
    {kShaderParamVec4, "", "con3", 1, 48, nullptr, 0},
};
// A single vec4 at offset 0, hence the block size of 16 in kAaRcasFrag.
const GeneratedParamMember kAaRcasMembers[] = {
    {kShaderParamVec4, "", "u_outputSizeInPixels", 1, 0, nullptr, 0},
};
// The vec2 fills the first 8 bytes and seven floats follow at steps of 4, the last at 32, so the
// block ends at 36. Keep the names equal to the uniforms in kAaRaindropText and the offsets free
// of gaps or overlaps.
const GeneratedParamMember kAaRaindropMembers[] = {
    {kShaderParamVec2, "", "g_resolution", 1, 0, nullptr, 0},
    {kShaderParamFloat, "", "g_time", 1, 8, nullptr, 0},
    {kShaderParamFloat, "", "g_rainAmount", 1, 12, nullptr, 0},
    {kShaderParamFloat, "", "g_dropSize", 1, 16, nullptr, 0},
    {kShaderParamFloat, "", "g_foggy", 1, 20, nullptr, 0},
    {kShaderParamFloat, "", "g_offset", 1, 24, nullptr, 0},
    {kShaderParamFloat, "", "g_gray", 1, 28, nullptr, 0},
    {kShaderParamFloat, "", "g_speed", 1, 32, nullptr, 0},
};

// Ties the shader text to its tables. The arrays are passed as bare pointers, so their lengths are
// written by hand: 1 slot, 4 members and a block of 20 bytes. These numbers must change together
// with kAaFxaaSlots and kAaFxaaMembers.
const GeneratedStageDesc kAaFxaaFrag = {
    "VITREL_FXAA_QUALITY_FRAG", "FXAA_QUALITY_FRAG", kBuiltinStageTag, nullptr, 0, {kAaFxaaSlots, 1},
    {nullptr, 0}, {20, kAaFxaaMembers, 4}, {0, nullptr, 0}, nullptr, kAaFxaaText};
// A squared luma gradient below 0.015625, a length of 0.125, takes the cheap single-sample exit.
// Otherwise four easuSet calls, whose weights sum to 1, build the edge direction and len. Each
// call adds at most twice its weight, so halving len keeps it within 0 to 1. A nearly zero
// direction is replaced by (1, 0), because inversesqrt of 0 has no usable result. The twelve taps
// are then weighted along the edge, and the sum is clamped to the range of the four nearest
// texels, which stops the negative weights from causing halos.
const GeneratedStageDesc kAaEasuFrag = {
    "VITREL_FSR1EASU_FRAG", "FSR1EASU_FRAG", kBuiltinFsr1Tag, nullptr, 0, {kAaFsrSlots, 1},
    {nullptr, 0}, {64, kAaEasuMembers, 4}, {0, nullptr, 0}, nullptr, kAaEasuText};
// The sharpening weight l is limited so that the result stays in range. On a flat area of 0.5 both
// candidates are -0.25, the floor of -0.1875 applies, and l is about -0.1632; the result is (0.5 -
// 0.3265) / 0.3471 = 0.5, so flat colour is unchanged. That floor also keeps the divisor 4 * l + 1
// above zero. Neighbour positions are clamped to the image, since texelFetch outside it is
// undefined.
const GeneratedStageDesc kAaRcasFrag = {
    "VITREL_FSR1RCAS_FRAG", "FSR1RCAS_FRAG", kBuiltinFsr1Tag, nullptr, 0, {kAaFsrSlots, 1},
    {nullptr, 0}, {16, kAaRcasMembers, 1}, {0, nullptr, 0}, nullptr, kAaRcasText};
const GeneratedStageDesc kAaRaindropFrag = {
    "VITREL_POST_RAINDROP_FRAG", "POST_RAINDROP_FRAG", kBuiltinStageTag, nullptr, 0, {kAaRaindropSlots, 1},
    {nullptr, 0}, {36, kAaRaindropMembers, 8}, {0, nullptr, 0}, nullptr, kAaRaindropText};

// The fragment shader takes its position from vTexCoord, so whichever vertex stage is paired with
// it must write that output.
const GeneratedTechniqueDesc kAaFxaaTechnique = {
    "TECH_FXAA_QUALITY_EFFECT", &kBuiltinScreenQuadVertex, &kAaFxaaFrag, &kBuiltinSamplerA, -1, -1, nullptr, nullptr,
    -1};
// EASU squares its colour on both exits and RCAS takes a square root at the end, so the encoding
// is restored when RCAS reads the EASU result. Running this pass alone leaves squared colours in
// the target.
const GeneratedTechniqueDesc kAaEasuTechnique = {
    "FSR1_EASU", &kBuiltinScreenQuadVertex, &kAaEasuFrag, &kBuiltinSamplerA, -1, -1, nullptr, nullptr, -1};
// Each output pixel reads the input texel with the same index, so this pass does not scale. An
// input smaller than the target would have its border texels repeated over the rest.
const GeneratedTechniqueDesc kAaRcasTechnique = {
    "FSR1_RCAS", &kBuiltinScreenQuadVertex, &kAaRcasFrag, &kBuiltinSamplerA, -1, -1, nullptr, nullptr, -1};
// Uses another vertex stage and sampler than the other three techniques. The blur comes from
// explicit mip levels, so the bound texture needs a mip chain and mipmap filtering for g_foggy to
// have its effect.
const GeneratedTechniqueDesc kAaRaindropTechnique = {
    "TECH_POST_RAINDROP", &kBuiltinScreenQuadVboVertex, &kAaRaindropFrag, &kBuiltinSamplerB, -1, -1, nullptr,
    nullptr, -1};

// Pairs each technique with its number; the entries stand in ascending order of that number. They
// store addresses, which stay valid because the descriptors are namespace-scope constants.
const BuiltinTechniqueData kAaEntries[] = {
    {8, &kAaFxaaTechnique}, {12, &kAaRaindropTechnique}, {35, &kAaEasuTechnique}, {36, &kAaRcasTechnique}};

}  // namespace

// Sits outside the unnamed namespace and is marked extern because a const at namespace scope
// otherwise has internal linkage and other files could not link to it. The tables behind it stay
// private and are reached through this pointer. The count 4 is written by hand and must follow
// kAaEntries.
extern const BuiltinTechniqueFamily kBuiltinAaTechniques = {kAaEntries, 4};
// clang-format on

}  // namespace vitrel
