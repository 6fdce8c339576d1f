// The two GLSL dialects of the broad-line stage texts, ES 1.00 (level 2)
// and ES 3.00 (level 3). Both dialects of a stage share its body; they
// differ in the prelude, the declarations, and the texture call and colour
// output the body is given.
#pragma once

#define BL_ES2 "\n#define RENDER_SYSTEM_es2\n"
#define BL_ES3 "#version 300 es\n"
// Vertex inputs.
#define BL_IN2(type, name) "attribute " type " " name ";\n"
#define BL_IN3(loc, type, name) "layout(location = " #loc ") in " type " " name ";\n"
// Vertex outputs.
#define BL_VOUT2(type, name) "varying " type " " name ";\n"
#define BL_VOUT3(type, name) "out " type " " name ";\n"
// Pixel-stage inputs.
#define BL_FIN2(type, name) "varying " type " " name ";\n"
#define BL_FIN3(type, name) "in " type " " name ";\n"
// Texture read and colour output.
#define BL_TEX2 "texture2D"
#define BL_TEX3 "texture"
#define BL_OUT2 "gl_FragColor"
#define BL_OUT3 "oFragColor"
