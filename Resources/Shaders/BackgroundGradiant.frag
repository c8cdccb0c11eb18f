#version 450
// Fragment program of backgrounds: the main colour at the top blending into the second colour at the bottom.
#extension GL_GOOGLE_include_directive : require
#include "interface.glsl"

layout(location = 0) out vec4 outColour;

void main()
{
    float t = clamp(io.height * 0.5 + 0.5, 0.0, 1.0);
    vec4 colour = mix(kaltoSlot(8u), kaltoSlot(10u), t);
    colour.rgb *= io.light;
    colour.a *= material.opacity;
    outColour = colour;
}
