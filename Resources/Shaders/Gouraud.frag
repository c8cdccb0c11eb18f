#version 450
// Fragment program of every surface, line and point material.
#extension GL_GOOGLE_include_directive : require
#include "interface.glsl"

layout(set = 1, binding = 2) uniform sampler2D texture0;
layout(location = 0) out vec4 outColour;

vec4 kaltoRamp(float v)
{
    uint count = min(material.colorCount, 12u);
    if (count == 0u)
        return kaltoSlot(8u);
    if (count == 1u)
        return kaltoSlot(0u);
    float low = material.matrix[0][0];
    float middle = material.matrix[0][1];
    float high = material.matrix[0][2];
    float s;
    if (count == 3u && !isnan(middle) && middle > low && middle < high)
        s = v < middle ? (v - low) / (middle - low) : 1.0 + (v - middle) / (high - middle);
    else
        s = (v - low) / (high - low) * float(count - 1u);
    if (isnan(s))
        s = 0.0;
    s = clamp(s, 0.0, float(count - 1u));
    uint first = uint(floor(s));
    uint second = min(first + 1u, count - 1u);
    return mix(kaltoSlot(first), kaltoSlot(second), s - float(first));
}

float kaltoValue(int code)
{
    if (code == 1)
        return io.channel;
    // Positions colour by where they are drawn (the geometry's and the model's transforms applied), the
    // frame the ramp's values are read in.
    if (code >= 10 && code <= 12)
        return io.rel[code - 10] + float(camera.origin[code - 10]);
    if (code >= 20 && code <= 22)
        return io.normal[code - 20];
    if (code >= 30 && code <= 32)
        return io.tangent[code - 30];
    if (code >= 100 && code <= 101)
        return io.uv[code - 100];
    if (code == 1000)
        return float(io.vertexIndex);
    if (code == 1001)
        return float(io.instanceIndex);
    return 0.0;
}

#if KALTO_VARIANT == 5
// The geometry's own texture coordinates; in planar mode those of the point where the fragment is drawn (the
// geometry's and the model's transforms applied) taken through the material's matrix, whose inverse the
// uniform holds.
vec2 kaltoTextureCoordinate()
{
    if (material.texMode == 1)
        return (material.matrix * vec4(io.rel + vec3(camera.origin.xyz), 1.0)).xy;
    return io.uv;
}
#endif

void main()
{
    int code = material.colorCode;
    vec4 colour = kaltoSlot(8u);
    if (code == 0)
    {
        if ((io.flags & 0x10u) != 0u && (io.flags & 0x80000000u) == 0u)
            colour = io.vertexColour;
        else if ((io.flags & 0x040000u) != 0u)
            colour = io.customColour;
    }
    else if (code == 1 || (code >= 10 && code <= 12) || (code >= 20 && code <= 22) || (code >= 30 && code <= 32) ||
             (code >= 100 && code <= 102) || code == 1000 || code == 1001)
        colour = kaltoRamp(kaltoValue(code));
#if KALTO_VARIANT == 1
    if (length(gl_PointCoord - vec2(0.5)) > 0.5)
        discard;
#elif KALTO_VARIANT == 4
    // One-pixel lines at every multiple of each set spacing.
    vec3 world = io.rel + vec3(camera.origin.xyz);
    for (int axis = 0; axis < 3; ++axis)
    {
        if (material.gridInt[axis] == -1 && material.gridFrac[axis] == -1)
            continue;
        float spacing = float(material.gridInt[axis]) + float(material.gridFrac[axis]) / 100000.0;
        if (!(spacing > 0.0))
            continue;
        float distance = abs(world[axis] - spacing * round(world[axis] / spacing));
        if (distance < 0.5 * camera.pixelScale)
            colour = kaltoSlot(10u);
    }
#elif KALTO_VARIANT == 5
    // An image channel shows the image's own colours, whatever colour the channel held before.
    colour = texture(texture0, kaltoTextureCoordinate());
#endif
    colour.rgb *= io.light;
    colour.a *= material.opacity;
    outColour = colour;
}
