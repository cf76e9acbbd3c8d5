/* The adventure renderer. */
%{
#include "render/adventure_render.h"
%}

/* The adventure renderer: one instance, made by the game's renderer. */
%script_precondition(Adventure_render::get_instance, Adventure_render::has_instance(), "m_render != NULL")
%script_precondition(Adventure_render::release, Adventure_render::has_instance(), "m_render != NULL")
%ignore Adventure_render::set_irradiance;
%ignore Adventure_render::draw_quad;
%ignore Adventure_render::get_render_context;
%ignore Adventure_render::depth_to_colour;
%nodefaultctor Adventure_render;
%include "render/adventure_render.h"
