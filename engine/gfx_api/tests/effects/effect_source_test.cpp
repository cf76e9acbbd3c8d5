/*
 * Tests the device-free half of effects. parse_effect reads an effect file into an Effect_source:
 * its parameters, glsl blocks, techniques, and the list of files it read, fetching includes
 * through a callback. build_stage_source then assembles the GLSL text for one pass and stage, and
 * map_compiler_log rewrites a compiler's file numbers into effect file names. The tests check
 * parsed values, defaults, include handling, exact error messages with file and line, and
 * generated sources.
 */
#include "effects/effect_source.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Holds parse_effect's result flag together with whatever it filled in, so a test can print the
// error when parsing fails.
struct Parsed
{
    bool ok = false;
    Effect_source effect;
    std::string error;
};

// The main file is always named effects/test.fx, which is the name every error message and
// files[0] carry. The callback answers only names found in the map. Returning false for any other
// name produces the "cannot open include file" error.
Parsed parse(const std::string& text, const std::map<std::string, std::string>& includes = {})
{
    Parsed parsed;
    parsed.ok = parse_effect(
        "effects/test.fx", text,
        [&](const std::string& name, std::string& content) {
            auto found = includes.find(name);
            if (found == includes.end())
                return false;
            content = found->second;
            return true;
        },
        parsed.effect, parsed.error);
    return parsed;
}

const char* const k_shaders = R"(
glsl vertex vs { void main() { gl_Position = vec4(0.0); } }
glsl fragment fs { out vec4 colour; void main() { colour = vec4(1.0); } }
)";

// The body comes first and a working technique last, so parameter tests never fail with "no
// technique", and body lines keep their numbers from 1.
std::string with_technique(const std::string& body)
{
    return body + k_shaders + "technique t { pass p { vertex = vs; fragment = fs; } }\n";
}

} // namespace

TEST(Effect_source, reads_parameters_with_types_arrays_defaults_and_annotations)
{
    const Parsed parsed = parse(with_technique(R"(
        shared mat4 view_projection;
        vec4 tint = {1, 0.5, 0.25f, -2e-1} < string ui_name = "Tint"; unit = "colour"; >;
        float weights[3] = {0.1, 0.2, 0.3};
        int mode = 0x10;
        bool enabled = true;
        samplerCube sky < string ResourceName = "textures/sky.dds"; >
        {
            filter = nearest; mip_filter = none; address = clamp; address_v = mirror;
            border_colour = {0, 0, 0, 1}; max_anisotropy = 4;
        };
    )"));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Effect_source& e = parsed.effect;
    ASSERT_EQ(e.parameters.size(), 6u);

    const Effect_parameter_decl& view = e.parameters[0];
    EXPECT_EQ(view.name, "view_projection");
    EXPECT_TRUE(view.shared);
    EXPECT_EQ(view.type, Effect_value_type::MAT4);
    // A parameter with no default is filled with zeros, 16 of them for a mat4.
    EXPECT_EQ(view.defaults, std::vector<float>(16, 0.0f));

    const Effect_parameter_decl& tint = e.parameters[1];
    EXPECT_FALSE(tint.shared);
    // The defaults cover an int, a plain decimal, a float with an f suffix and an exponent form:
    // -2e-1 is -0.2.
    EXPECT_EQ(tint.defaults, (std::vector<float>{1, 0.5f, 0.25f, -0.2f}));
    EXPECT_EQ(tint.annotations, (Annotations{{"ui_name", "Tint"}, {"unit", "colour"}}));
    EXPECT_EQ(tint.location.line, 3);

    EXPECT_TRUE(e.parameters[2].is_array);
    EXPECT_EQ(e.parameters[2].elements, 3);
    EXPECT_EQ(e.parameters[2].defaults, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    // Every default is stored as a float: 0x10 becomes 16 and true becomes 1.
    EXPECT_EQ(e.parameters[3].defaults, std::vector<float>{16});
    EXPECT_EQ(e.parameters[4].defaults, std::vector<float>{1});

    const Effect_parameter_decl& sky = e.parameters[5];
    EXPECT_EQ(sky.type, Effect_value_type::SAMPLER_CUBE);
    EXPECT_EQ(sky.annotations[0].second, "textures/sky.dds");
    // filter sets min_filter. address sets all three axes and address_v then overrides only v, so
    // w keeps clamp.
    EXPECT_EQ(sky.sampler.min_filter, Texture_filter::NEAREST);
    EXPECT_EQ(sky.sampler.mip_filter, Texture_filter::NONE);
    EXPECT_EQ(sky.sampler.address_u, Texture_address::CLAMP);
    EXPECT_EQ(sky.sampler.address_v, Texture_address::MIRROR);
    EXPECT_EQ(sky.sampler.address_w, Texture_address::CLAMP);
    EXPECT_EQ(sky.sampler.border_colour[3], 1.0f);
    EXPECT_EQ(sky.sampler.max_anisotropy, 4);
}

TEST(Effect_source, reads_techniques_requirements_and_pass_states)
{
    // The first technique sets nearly every state at once, and the second sets only a few, to
    // check what stays at its default.
    const Parsed parsed = parse(std::string(k_shaders) + R"(
        technique shadow_volume < string comment = "needs two-sided stencil"; >
        {
            requires glsl 400;
            requires gl 410;
            requires extension GL_ARB_gpu_shader5;
            requires texture_units 8;
            pass 0
            {
                vertex = vs; fragment = fs;
                depth_test = true; depth_write = false; depth_func = less;
                depth_bias = 0.5; slope_depth_bias = 1;
                blend = true; blend_src = src_alpha; blend_dst = inv_src_alpha; blend_op = rev_subtract;
                cull = none; colour_write = none;
                stencil = true; two_sided_stencil = true; stencil_ref = 1; stencil_mask = 0xff;
                stencil_write_mask = 0x0f;
                stencil_func = always; stencil_depth_fail = incr; stencil_pass = keep; stencil_fail = zero;
                ccw_stencil_func = equal; ccw_stencil_depth_fail = decr; ccw_stencil_pass = invert;
            }
        }
        technique fallback { pass p { vertex = vs; fragment = fs; colour_write = rb; cull = cw; } }
    )");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    ASSERT_EQ(parsed.effect.techniques.size(), 2u);
    const Effect_technique& t = parsed.effect.techniques[0];
    EXPECT_EQ(t.name, "shadow_volume");
    EXPECT_EQ(t.annotations[0].first, "comment");
    EXPECT_EQ(t.requirements.glsl_version, 400);
    EXPECT_EQ(t.requirements.gl_version, 410);
    EXPECT_EQ(t.requirements.texture_units, 8);
    EXPECT_EQ(t.requirements.extensions, std::vector<std::string>{"GL_ARB_gpu_shader5"});

    const Pass_state& s = t.passes[0].state;
    // A pass may be named with a number; the name is kept as text.
    EXPECT_EQ(t.passes[0].name, "0");
    EXPECT_TRUE(s.depth_test);
    EXPECT_FALSE(s.depth_write);
    EXPECT_EQ(s.depth_function, Compare_function::LESS);
    EXPECT_EQ(s.depth_bias, 0.5f);
    EXPECT_TRUE(s.blend);
    EXPECT_EQ(s.blend_dst, Blend_factor::INV_SRC_ALPHA);
    EXPECT_EQ(s.blend_operation, Blend_operation::REV_SUBTRACT);
    EXPECT_EQ(s.cull, Cull_mode::NONE);
    EXPECT_EQ(s.colour_write, 0u);
    EXPECT_TRUE(s.two_sided_stencil);
    EXPECT_EQ(s.stencil_mask, 0xffu);
    EXPECT_EQ(s.stencil_write_mask, 0x0fu);
    // The unprefixed stencil_* states fill stencil_cw, and the ccw_ states fill stencil_ccw.
    EXPECT_EQ(s.stencil_cw.depth_fail, Stencil_operation::INCR);
    EXPECT_EQ(s.stencil_cw.fail, Stencil_operation::ZERO);
    EXPECT_EQ(s.stencil_ccw.function, Compare_function::EQUAL);
    EXPECT_EQ(s.stencil_ccw.depth_fail, Stencil_operation::DECR);
    EXPECT_EQ(s.stencil_ccw.pass, Stencil_operation::INVERT);

    // What a pass leaves out keeps the defaults.
    const Pass_state& f = parsed.effect.techniques[1].passes[0].state;
    // The mask bits follow from these results: r is 1, g 2, b 4 and a 8, so "rb" gives 1 | 4 = 5,
    // and "none" above gives 0.
    EXPECT_EQ(f.colour_write, 0x5u);
    EXPECT_EQ(f.cull, Cull_mode::CW);
    EXPECT_TRUE(f.depth_write);
    EXPECT_FALSE(f.blend);
    EXPECT_FALSE(f.stencil);
}

// common.fxh includes inner.fxh, and the main file then includes inner.fxh again with angle
// brackets and leading spaces. That second include is skipped, so gamma appears only once.
TEST(Effect_source, resolves_includes_once_each_and_keeps_their_lines)
{
    const std::map<std::string, std::string> includes = {
        {"common.fxh", "#include \"inner.fxh\"\nshared mat4 view;\n"},
        {"inner.fxh", "float gamma = 2.2;\n"},
        {"helpers.glsl", "vec4 twice(vec4 v) { return v * 2.0; }\n"},
    };
    const Parsed parsed = parse("#include \"common.fxh\"\n"
                                "  #include <inner.fxh>\n"
                                "glsl common {\n"
                                "#include \"helpers.glsl\"\n"
                                "}\n" +
                                    with_technique(""),
                                includes);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Effect_source& e = parsed.effect;
    // Files are listed in the order they were first opened, with the main file first.
    EXPECT_EQ(e.files, (std::vector<std::string>{"effects/test.fx", "common.fxh", "inner.fxh", "helpers.glsl"}));
    ASSERT_EQ(e.parameters.size(), 2u);
    EXPECT_EQ(e.parameters[0].name, "gamma");
    EXPECT_EQ(e.describe(e.parameters[0].location), "inner.fxh:1");
    // Each location names the file it came from and the line within that file, not a line in the
    // merged text.
    EXPECT_EQ(e.describe(e.parameters[1].location), "common.fxh:2");

    const Glsl_block& common = e.blocks[0];
    bool found = false;
    for (size_t i = 0; i < common.lines.size(); ++i)
        if (common.lines[i].find("twice") != std::string::npos)
        {
            found = true;
            // An include inside a glsl block adds its lines to that block, and each line keeps its
            // own origin.
            EXPECT_EQ(e.describe(common.origins[i]), "helpers.glsl:1");
        }
    EXPECT_TRUE(found);
}

// Each case must fail with exactly this text. The format is "file:line: message", except "no
// technique", which belongs to no single line.
TEST(Effect_source, names_file_and_line_of_each_error)
{
    const std::map<std::string, std::string> includes = {
        {"loop.fxh", "#include \"loop.fxh\"\n"},
        {"broken.fxh", "\nvec3 v = {1, 2};\n"},
    };
    struct Case
    {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"vec4 tint = {1, 2};", "effects/test.fx:1: \"tint\" needs 4 default values, not 2"},
        {"#include \"broken.fxh\"", "broken.fxh:2: \"v\" needs 3 default values, not 2"},
        {"#include \"missing.fxh\"", "effects/test.fx:1: cannot open include file \"missing.fxh\""},
        {"#include \"loop.fxh\"", "loop.fxh:1: #include \"loop.fxh\" includes itself"},
        {"#include missing.fxh", "effects/test.fx:1: malformed #include"},
        {"\nfloat f;\nfloat f;", "effects/test.fx:3: parameter \"f\" declared twice"},
        {"double d;", "effects/test.fx:1: expected a parameter type, \"glsl\" or \"technique\""},
        {"float a[0];", "effects/test.fx:1: array length must lie in 1..4096"},
        {"sampler2D s = 1;", "effects/test.fx:1: samplers take no default value"},
        {"sampler2D s { filter = cubic; };", "effects/test.fx:1: unexpected \"cubic\""},
        {"float f <string a = 1;>;", "effects/test.fx:1: annotations hold quoted strings"},
        {"float f <string a = \"x;>;", "effects/test.fx:1: unterminated string"},
        {"/* open", "effects/test.fx:1: unterminated comment"},
        {"glsl vertex v { void main() {}", "effects/test.fx:1: glsl block without its closing brace"},
        {"glsl geometry g {}", "effects/test.fx:1: expected common, vertex or fragment after glsl"},
        {"technique t {}", "effects/test.fx:1: technique \"t\" has no pass"},
        {"technique t { pass p { vertex = vs; } }", "effects/test.fx:1: no vertex shader \"vs\" above this pass"},
        {"float f = 1;", "effects/test.fx: no technique"},
        {std::string(k_shaders) + "technique t { pass p { vertex = vs; fragment = fs; fog = true; } }",
         "effects/test.fx:4: unknown pass state \"fog\""},
        {std::string(k_shaders) + "technique t { pass p { vertex = vs; fragment = fs; colour_write = rgbx; } }",
         "effects/test.fx:4: colour mask \"rgbx\" may only hold r, g, b and a"},
        {std::string(k_shaders) + "technique t { pass p { vertex = vs; } }",
         "effects/test.fx:4: pass \"p\" needs a vertex and a fragment shader"},
        {"float f = 1 @", "effects/test.fx:1: unexpected character '@'"},
    };
    for (const Case& c : cases)
    {
        const Parsed parsed = parse(c.text, includes);
        EXPECT_FALSE(parsed.ok) << c.text;
        EXPECT_EQ(parsed.error, c.error) << c.text;
    }
}

// Version 0 falls back to 330, and a technique version of 400 is used as given. Parameters become
// uniforms in declaration order.
TEST(Effect_source, builds_stage_sources_whose_lines_point_into_the_files)
{
    const Parsed parsed = parse(with_technique("vec4 tint;\nfloat weights[2];\nglsl common { float helper; }\n"));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Effect_pass& pass = parsed.effect.techniques[0].passes[0];

    const std::string vertex = build_stage_source(parsed.effect, pass, Shader_stage::VERTEX, 0);
    EXPECT_EQ(vertex.rfind("#version 330 core\n", 0), 0u);
    EXPECT_NE(vertex.find("uniform vec4 tint;\nuniform float weights[2];\n"), std::string::npos);
    EXPECT_NE(vertex.find("#line 3 0\n float helper; \n"), std::string::npos) << vertex;
    // The vertex stage renames the user's main and adds a wrapper that flips y by
    // engine_target_flip. The fragment stage has no such wrapper.
    EXPECT_NE(vertex.find("#define main engine_vertex_main"), std::string::npos);
    EXPECT_NE(vertex.find("gl_Position.y *= engine_target_flip;"), std::string::npos);

    const std::string fragment = build_stage_source(parsed.effect, pass, Shader_stage::FRAGMENT, 400);
    EXPECT_EQ(fragment.rfind("#version 400 core\n", 0), 0u);
    EXPECT_EQ(fragment.find("engine_vertex_main"), std::string::npos);
    EXPECT_NE(fragment.find("colour = vec4(1.0);"), std::string::npos);

    // The log holds three location formats plus one plain line. File 0 maps to effects/test.fx.
    // The "1(3)" line names file 1, which this effect does not have, so it becomes <engine>. Lines
    // without a location pass through unchanged.
    const std::string log = "0:12(5): error: `x' undeclared\n1(3) : error C0000: syntax\nERROR: 0:7: bad\nplain text\n";
    EXPECT_EQ(map_compiler_log(parsed.effect, log),
              "effects/test.fx:12(5): error: `x' undeclared\n<engine>(3) : error C0000: syntax\n"
              "ERROR: effects/test.fx:7: bad\nplain text\n");
}
