vec4 colour = {1, 0, 0, 1};
glsl vertex v { in vec2 a_position; void main() { gl_Position = vec4(a_position, 0.5, 1.0); } }
glsl fragment f { out vec4 c; void main() { c = colour; } }
technique t { pass p { vertex = v; fragment = f; cull = ccw; } }
