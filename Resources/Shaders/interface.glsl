// Shared declarations of the renderer's programs. Every program is compiled once per variant with
// KALTO_VARIANT = 0 "points_s", 1 "points", 2 "linework", 3 "solid", 4 "solid_grid", 5 "solid_texture".
#ifndef KALTO_VARIANT
#define KALTO_VARIANT 3
#endif

// Set 0: the camera (120 bytes, std140).
layout(std140, set = 0, binding = 0) uniform CameraUniform
{
    mat4 transform;
    ivec4 origin;
    vec4 light;
    vec4 eye;
    float pixelScale;
    uint background;
} camera;

// Set 1: the material. Binding 0 is read by the vertex stage (x: point size), binding 1 by the fragment stage.
layout(std140, set = 1, binding = 0) uniform VertexUniform
{
    vec4 pointSize;
} vertexUniform;

layout(std140, set = 1, binding = 1) uniform FragmentUniform
{
    mat4 matrix;      // floats 0, 4, 8: ramp minimum, middle, maximum
    uvec4 colours[3]; // twelve packed RGBA colours; slot 8 the main colour, 10 the second, 9 the third
    ivec4 gridInt;
    ivec4 gridFrac;   // fraction × 100000
    float f144;
    float f148;
    float shininess;
    float opacity;
    int colorCode;
    int texMode;
    uint colorCount;
    uint flags;
} material;

// The one block of values passed from every vertex variant to every fragment variant.
#ifdef KALTO_VERTEX_STAGE
#define KALTO_VARYING out
#else
#define KALTO_VARYING in
#endif
layout(location = 0) KALTO_VARYING Varyings
{
    vec4 vertexColour;  // the vertex's packed colour
    vec4 customColour;  // the instance's custom colour
    vec3 rel;           // the position relative to the camera origin
    vec3 position;      // the vertex position as stored
    vec3 normal;
    vec3 tangent;
    vec2 uv;
    float channel;
    float light;        // lighting factor (1 when unlit)
    float height;       // normalised device height
    flat uint status;
    flat uint flags;    // the instance's flag bytes; bit 31 set when the vertex colour is the empty one
    flat uint vertexIndex;
    flat uint instanceIndex;
} io;
const uint kaltoEmptyColour = 0x00FEFFFFu;

#ifndef KALTO_VERTEX_STAGE
// The fragment uniform is visible to the fragment stage only.
vec4 kaltoSlot(uint slot)
{
    return unpackUnorm4x8(material.colours[slot / 4u][slot % 4u]);
}
#endif
