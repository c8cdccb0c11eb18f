#version 450
#define SIMPLE_SHADER 0
#define POINT_SHADER 0
#define LINEWORK_SHADER 0
#define SOLID_SHADER 0
#define SOLID_GRID_SHADER 0
#define SOLID_TEXTURE_SHADER 0
#define POINT_SHADER_SIZE 0.25

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inCoord;
layout(location = 0) out vec4 outColor;
#if SOLID_TEXTURE_SHADER
layout(binding = 0) uniform sampler2D image;
#endif

void main()
{
#if POINT_SHADER
#if SIMPLE_SHADER
    outColor = vec4(inColor.rgb, 1.0);
#else
    vec2 offset = gl_PointCoord - vec2(0.5);
    if (dot(offset, offset) > 0.25)
        discard;
    outColor = inColor;
#endif
#elif LINEWORK_SHADER
    outColor = vec4(inColor.rgb * POINT_SHADER_SIZE, inColor.a);
#elif SOLID_SHADER
    outColor = inColor * 0.75;
#elif SOLID_GRID_SHADER
    vec2 cell = fract(inCoord * 8.0);
    outColor = (cell.x < 0.05 || cell.y < 0.05) ? vec4(0.0, 0.0, 0.0, 1.0) : inColor;
#elif SOLID_TEXTURE_SHADER
    outColor = texture(image, inCoord) * inColor;
#else
    outColor = inColor;
#endif
}
