// The body shared by the two vertex programs; KALTO_POSITION_TYPE is vec3 or ivec3.
#define KALTO_VERTEX_STAGE
#include "interface.glsl"

layout(location = 0) in KALTO_POSITION_TYPE inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec3 inTangent;
layout(location = 3) in vec3 inBitangent;
layout(location = 4) in uint inColour;
layout(location = 5) in vec2 inTexture;
layout(location = 6) in uint inStatus;
layout(location = 7) in float inChannel;
layout(location = 8) in vec4 inMatrix0;
layout(location = 9) in vec4 inMatrix1;
layout(location = 10) in vec4 inMatrix2;
layout(location = 11) in vec4 inMatrix3;
layout(location = 12) in ivec3 inOffset;
layout(location = 13) in uint inFlags;
layout(location = 14) in uint inCustomColour;

void main()
{
    // The instance matrix read as rows is the design library's p × M; its last row is forced to
    // (0, 0, 0, 1) because elements 3, 7 and 11 carry the fractional part of the centre.
    mat4 m = mat4(inMatrix0, inMatrix1, inMatrix2, inMatrix3);
    m[0][3] = 0.0;
    m[1][3] = 0.0;
    m[2][3] = 0.0;
    m[3][3] = 1.0;
    vec3 fraction = vec3(inMatrix0.w, inMatrix1.w, inMatrix2.w);
    vec3 p = vec3(inPosition);
    // Integers are subtracted exactly before the conversion, so large coordinates keep their precision.
    vec3 rel = (m * vec4(p, 1.0)).xyz + fraction + vec3(inOffset - camera.origin.xyz);
    gl_Position = camera.transform * vec4(rel, 1.0);
    gl_PointSize = vertexUniform.pointSize.x;

    float light = 1.0;
    if ((inFlags & 0x080000u) != 0u && (inFlags & 0x02u) != 0u && !isnan(inNormal.x))
    {
        vec3 n = normalize(mat3(m) * inNormal);
        vec3 l = normalize(camera.light.xyz - rel);
        light = 0.35 + 0.65 * max(dot(n, l), 0.0);
    }

    io.vertexColour = unpackUnorm4x8(inColour);
    io.customColour = unpackUnorm4x8(inCustomColour);
    io.rel = rel;
    io.position = p;
    io.normal = inNormal;
    // Tangent values fall back to the bitangent where a geometry has only that.
    io.tangent = isnan(inTangent.x) ? inBitangent : inTangent;
    io.uv = inTexture;
    io.channel = inChannel;
    io.light = light;
    io.height = gl_Position.y / gl_Position.w;
    io.status = inStatus;
    io.flags = (inFlags & 0x7FFFFFFFu) | (inColour == kaltoEmptyColour ? 0x80000000u : 0u);
    io.vertexIndex = uint(gl_VertexIndex);
    io.instanceIndex = uint(gl_InstanceIndex);
}
