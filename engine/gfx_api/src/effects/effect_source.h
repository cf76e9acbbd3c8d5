#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The parsed form of an effect file (the format is described in
// docs/effects.md). Parsing needs no device, so that the format can be tested
// and fuzzed on its own; the render context turns the result into programs.

enum class Effect_value_type
{
    FLOAT,
    VEC2,
    VEC3,
    VEC4,
    MAT2,
    MAT3,
    MAT4,
    INT,
    IVEC2,
    IVEC3,
    IVEC4,
    BOOL,
    SAMPLER_2D,
    SAMPLER_CUBE,
    SAMPLER_3D
};

const char* glsl_type_name(Effect_value_type type);
// Scalars per element: 1 for float, int, bool and samplers, 4 for vec4, 16 for mat4.
int component_count(Effect_value_type type);
bool is_sampler(Effect_value_type type);
bool is_integer(Effect_value_type type); // int, ivecN and bool

enum class Texture_filter
{
    NONE,
    NEAREST,
    LINEAR
};

enum class Texture_address
{
    WRAP,
    CLAMP,
    MIRROR,
    BORDER
};

struct Sampler_state
{
    Texture_filter min_filter = Texture_filter::LINEAR;
    Texture_filter mag_filter = Texture_filter::LINEAR;
    Texture_filter mip_filter = Texture_filter::LINEAR;
    Texture_address address_u = Texture_address::WRAP;
    Texture_address address_v = Texture_address::WRAP;
    Texture_address address_w = Texture_address::WRAP;
    std::array<float, 4> border_colour{{0, 0, 0, 0}};
    int max_anisotropy = 1;
};

// Where a piece of the effect came from: an index into Effect_source::files
// and a 1-based line.
struct Source_location
{
    int file = 0;
    int line = 0;
};

using Annotations = std::vector<std::pair<std::string, std::string>>;

struct Effect_parameter_decl
{
    std::string name;
    Effect_value_type type = Effect_value_type::FLOAT;
    int elements = 1;       // array length; 1 for a non-array
    bool is_array = false;
    bool shared = false;    // one value common to every effect of the render context
    // Default values, component_count * elements of them (zeros when the file gives none).
    std::vector<float> defaults;
    Annotations annotations;
    Sampler_state sampler;
    Source_location location;
};

enum class Shader_stage
{
    COMMON,
    VERTEX,
    FRAGMENT
};

// A block of GLSL code; each line keeps its origin so that compiler messages
// can name the effect file and line.
struct Glsl_block
{
    Shader_stage stage = Shader_stage::COMMON;
    std::string name;
    std::vector<std::string> lines;
    std::vector<Source_location> origins;
};

enum class Compare_function
{
    NEVER,
    LESS,
    EQUAL,
    LESS_EQUAL,
    GREATER,
    NOT_EQUAL,
    GREATER_EQUAL,
    ALWAYS
};

enum class Blend_factor
{
    ZERO,
    ONE,
    SRC_COLOUR,
    INV_SRC_COLOUR,
    SRC_ALPHA,
    INV_SRC_ALPHA,
    DEST_ALPHA,
    INV_DEST_ALPHA,
    DEST_COLOUR,
    INV_DEST_COLOUR,
    SRC_ALPHA_SAT
};

enum class Blend_operation
{
    ADD,
    SUBTRACT,
    REV_SUBTRACT,
    MIN,
    MAX
};

// Which triangles are culled, by their winding as seen on the render target.
enum class Cull_mode
{
    NONE,
    CW,
    CCW
};

enum class Stencil_operation
{
    KEEP,
    ZERO,
    REPLACE,
    INCR_SAT,
    DECR_SAT,
    INVERT,
    INCR,
    DECR
};

struct Stencil_face
{
    Compare_function function = Compare_function::ALWAYS;
    Stencil_operation fail = Stencil_operation::KEEP;
    Stencil_operation depth_fail = Stencil_operation::KEEP;
    Stencil_operation pass = Stencil_operation::KEEP;

    bool operator==(const Stencil_face& other) const
    {
        return function == other.function && fail == other.fail && depth_fail == other.depth_fail &&
               pass == other.pass;
    }
};

// The complete fixed-function state of a pass; what a pass does not name
// keeps these defaults, so no state leaks from one effect into the next.
struct Pass_state
{
    bool depth_test = true;
    bool depth_write = true;
    Compare_function depth_function = Compare_function::LESS_EQUAL;
    float depth_bias = 0;
    float slope_depth_bias = 0;
    bool blend = false;
    Blend_factor blend_src = Blend_factor::ONE;
    Blend_factor blend_dst = Blend_factor::ZERO;
    Blend_operation blend_operation = Blend_operation::ADD;
    Cull_mode cull = Cull_mode::CCW;
    unsigned colour_write = 0xf; // bits: 1 red, 2 green, 4 blue, 8 alpha
    bool stencil = false;
    bool two_sided_stencil = false;
    int stencil_ref = 0;
    unsigned stencil_mask = 0xffffffff;
    unsigned stencil_write_mask = 0xffffffff;
    Stencil_face stencil_cw;  // clockwise triangles, and all triangles without two-sided stencil
    Stencil_face stencil_ccw; // counter-clockwise triangles with two-sided stencil
};

struct Effect_pass
{
    std::string name;
    std::string vertex;
    std::string fragment;
    Pass_state state;
    Source_location location;
};

struct Technique_requirements
{
    int glsl_version = 0;       // e.g. 400 for GLSL 4.00
    int gl_version = 0;         // e.g. 330 for OpenGL 3.3
    int texture_units = 0;      // fragment texture image units
    std::vector<std::string> extensions;
};

struct Effect_technique
{
    std::string name;
    Annotations annotations;
    Technique_requirements requirements;
    std::vector<Effect_pass> passes;
    Source_location location;
};

struct Effect_source
{
    std::vector<std::string> files; // files[0] is the effect itself, then its includes
    std::vector<Effect_parameter_decl> parameters;
    std::vector<Glsl_block> blocks;
    std::vector<Effect_technique> techniques;

    const Effect_parameter_decl* find_parameter(const std::string& name) const;
    const Glsl_block* find_block(Shader_stage stage, const std::string& name) const;
    std::string describe(const Source_location& location) const;
};

// Reads an included file by the name written in the #include line; false
// when it does not exist.
using Effect_include_loader = std::function<bool(const std::string& name, std::string& content)>;

// Parses `text`, read from `file`. On failure returns false with a message
// naming the file and line.
bool parse_effect(const std::string& file, const std::string& text, const Effect_include_loader& include,
                  Effect_source& effect, std::string& error);

// The complete GLSL source of one stage of a pass: the version line,
// uniform declarations for every parameter, the common blocks and the
// stage's block, with #line directives whose source numbers are indices into
// `files` (the engine's own lines use files.size()). Vertex stages end by
// converting the effect's clip positions (z from 0 to w, y up on every
// target) into the device's, through the uniform "engine_target_flip".
std::string build_stage_source(const Effect_source& effect, const Effect_pass& pass, Shader_stage stage,
                               int glsl_version);

// Rewrites the source numbers of a GLSL compiler log ("0:12(3): error ...")
// into the effect's file names.
std::string map_compiler_log(const Effect_source& effect, const std::string& log);
