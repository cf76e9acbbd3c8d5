#pragma once

#include "device/render_context.h"

#include <epoxy/gl.h>

#include <vector>

// A registered vertex type: its elements and the vertex-array object that
// holds their attribute pointers. The pointers are set again only when the
// buffer, offset or stride of a stream changes.
class Vertex_layout
{
public:
    struct Stream_binding
    {
        GLuint buffer = 0;
        int offset = -1;
        int stride = -1;
    };

    static const int k_streams = 4;

    std::vector<Vertex_element> elements;
    std::vector<GLuint> locations; // attribute location per element
    GLuint vertex_array = 0;
    Stream_binding bound[k_streams];
    GLuint index_buffer = 0;
};

// Attribute locations by usage: position 0, normal 1, colours 2-3, texture
// coordinates 4-11; -1 for a usage this engine does not bind.
int attribute_location(int usage, int usage_index);
