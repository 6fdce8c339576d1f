// The OBJ reader's text entry: the geometry lines of one OBJ text as
// written, without placement, materials or vertex numbering, for callers
// that build vertices of their own. The block parser (obj_parser.h) reads
// its OBJ section through the same entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace md {

// A corner of a face: 0-based numbers into the text's lists; -1 where the
// corner names none (its texture coordinate or normal left out).
struct ObjTextCorner {
  int32_t position = -1;
  int32_t texcoord = -1;
  int32_t normal = -1;
};

struct ObjTextFace {
  std::vector<ObjTextCorner> corners;
  // The material of the last "usemtl" line before the face (empty: none).
  std::string material;
};

struct ObjText {
  // x y z of each position line, u and 1 - v of each texture-coordinate
  // line (v 0 when left out), x y z of each normal line.
  std::vector<float> positions;
  std::vector<float> texcoords;
  std::vector<float> normals;
  // Face, line and point lines ("f", "l", "p") whose corners all name
  // numbers defined before them.
  std::vector<ObjTextFace> faces;
  // Lines that defined nothing: position or normal lines with fewer than
  // three numbers, texture-coordinate lines without one (the lines as read).
  std::vector<std::string> badPositionLines;
  std::vector<std::string> badNormalLines;
  std::vector<std::string> badTexcoordLines;
  // Whether the text has a face line at all (also one that was dropped).
  bool hasFaceLines = false;
};

// Reads the text line by line (LF, CR, form feed and NUL end a line; blanks
// and tabs separate the numbers). Corner numbers are 1-based; a negative
// number counts back from the last one defined before the face (-1 the
// last). A face with a corner that names no number, or a number that is not
// defined before the face, is dropped.
void ReadObjText(const char* text, size_t length, ObjText* out);

}  // namespace md
