#version 450
// Vertex program for floating-point positions.
#extension GL_GOOGLE_include_directive : require
#define KALTO_POSITION_TYPE vec3
#include "vertex_common.glsl"
