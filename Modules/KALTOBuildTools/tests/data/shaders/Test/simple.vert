#version 450
#define SIMPLE_SHADER 0
#define POINT_SHADER 0
#define LINEWORK_SHADER 0
#define SOLID_SHADER 0
#define SOLID_GRID_SHADER 0
#define SOLID_TEXTURE_SHADER 0
#define POINT_SHADER_SIZE 2.0

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outCoord;

void main()
{
    gl_Position = vec4(inPosition, 1.0);
    outCoord = inPosition.xy;
#if POINT_SHADER
#if SIMPLE_SHADER
    gl_PointSize = 1.0;
    outColor = inColor;
#else
    gl_PointSize = 4.0;
    outColor = vec4(inColor.rgb, 1.0);
#endif
#elif LINEWORK_SHADER
    gl_Position.z -= 0.0001 * POINT_SHADER_SIZE;
    outColor = inColor;
#elif SOLID_SHADER
    outColor = inColor * 0.5;
#elif SOLID_GRID_SHADER
    outCoord = inPosition.xz * 2.0;
    outColor = inColor;
#elif SOLID_TEXTURE_SHADER
    outCoord = inPosition.xy * 0.5 + 0.5;
    outColor = vec4(1.0);
#else
    outColor = inColor;
#endif
}
