#version 450
// Vertex program for integer positions.
#extension GL_GOOGLE_include_directive : require
#define KALTO_POSITION_TYPE ivec3
#include "vertex_common.glsl"
