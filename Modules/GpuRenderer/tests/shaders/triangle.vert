#version 450
// A triangle around the centre of the target, from the vertex index alone.
const vec2 corners[3] = vec2[](vec2(0.0, -0.6), vec2(0.6, 0.6), vec2(-0.6, 0.6));

void main()
{
    gl_Position = vec4(corners[gl_VertexIndex], 0.5, 1.0);
}
