/* The render context and what it makes: textures, depth, vertex and index
 * buffers, effects and effect parameters. */
%{
#include "device/render_context.h"
#include "effects/effect_parameter.h"
%}

%include <typemaps.i>

/* What the context creates belongs to the caller; effects and the current
 * render target stay the context's. */
%unique_ptr(Render_context)
%newobject Render_context::create_texture;
%newobject Render_context::create_depth_buffer;
%newobject Render_context::create_vertex_buffer;
%newobject Render_context::create_index_buffer;

/* The frame renderer and vertex declarations are wired by engine code. */
%ignore Render_context::register_vertex_type;
%ignore Render_context::set_frame_renderer;
%ignore Render_context::get_serial;
%ignore Render_context::is_live;
%ignore Frame_renderer;
%ignore Vertex_element;
/* The sprite loader's hand-over of cut tiles; scripts lock and unlock. */
%ignore Texture::set_texels;

%apply int& OUTPUT { int& x, int& y };

/* Texture formats, under the class name the scripts use. */
%constant int Texture_TF_A8R8G8B8 = TF_A8R8G8B8;
%constant int Texture_TF_X8R8G8B8 = TF_X8R8G8B8;
%constant int Texture_TF_R5G6B5 = TF_R5G6B5;
%constant int Texture_TF_DXT1 = TF_DXT1;
%constant int Texture_TF_DXT5 = TF_DXT5;

%include "device/texture.h"
%include "device/gpu_buffer.h"

/* Scripts pass effects around and read their names; their parameters are
 * set through Effect_parameter. */
%nodefaultctor Effect;
class Effect
{
public:
    const std::string& get_name() const;
    const std::string& get_file() const;

private:
    ~Effect();
};

%include "device/render_context.h"
%warnfilter(321) Effect_parameter::apply;
%include "effects/effect_parameter.h"

%clear int& x, int& y;
