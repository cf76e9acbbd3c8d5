#pragma once

// A depth(-stencil) buffer for a texture render target; made by the render
// context, owned by whoever asked for it.
class Depth_buffer
{
public:
    virtual ~Depth_buffer() = default;
};

// Static vertex data. lock() maps the whole buffer; unlock() hands it back
// to the device.
class Vertex_buffer
{
public:
    virtual ~Vertex_buffer() = default;
    virtual void* lock() = 0;
    virtual void unlock() = 0;
};

// Static 16-bit indices; lock() maps the whole buffer.
class Index_buffer
{
public:
    virtual ~Index_buffer() = default;
    virtual void* lock() = 0;
    virtual void unlock() = 0;
};
