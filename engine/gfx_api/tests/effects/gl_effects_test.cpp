/*
 * Tests effects compiled and drawn on a real GL context through the Gl_test fixture. Effect files
 * are served with add_resource and registered by name. Each check draws a full-screen quad and
 * reads the colour at the centre. The tests cover parameter access, shared parameters, choosing a
 * technique by device support, compile errors mapped to file and line, links between effect names,
 * and what survives a context_reset.
 */
#include "gl_test_support.h"

using namespace gl_test;

namespace {

// A full-screen effect whose only technique paints `colour`, behind
// techniques that need what no device has.
std::string colour_effect(const char* colour, const std::string& before = "")
{
    // Techniques passed in `before` come ahead of t, so they are tried first and t is the
    // fallback.
    return std::string("glsl vertex vs { in vec2 a_position; void main() { gl_Position = vec4(a_position, 0.5, 1.0); } }\n"
                       "glsl fragment fs { out vec4 result; void main() { result = ") +
           colour + "; } }\n" + before + "technique t { pass p { vertex = vs; fragment = fs; cull = none; } }\n";
}

// Records the type of every event it receives, in order.
class Listener : public Event_listener
{
public:
    void handle_event(Event& event) override { types.push_back(event.get_type()); }
    std::vector<std::string> types;
};

} // namespace

class Effects : public Gl_test
{
protected:
    // Each draw starts from an opaque black clear, so a pixel left undrawn shows up as black.
    Rgba draw(Effect* effect)
    {
        m_context->clear_render_target(0xff000000);
        draw_quad(effect, -1, -1, 1, 1);
        return read_pixel(k_width / 2, k_height / 2, k_height);
    }
};

TEST_F(Effects, parameters_answer_by_index_handle_and_name)
{
    // The two parameters declared here follow those flat_effect declares, which is why weights
    // gets index 6 and world gets 7.
    add_resource("effects/params.fx", flat_effect("", "vec3 weights[2] = {1, 2, 3, 4, 5, 6} <string unit = \"kg\";>;\n"
                                                      "mat4 world = {1,0,0,0, 0,1,0,0, 0,0,1,0, 7,8,9,1};\n"));
    Effect* effect = m_context->register_effect("params", "effects/params.fx");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->get_last_parameter_index(), 7);
    EXPECT_EQ(effect->get_parameter_name(2), "picture");
    EXPECT_EQ(effect->get_parameter_type(2), EFFECT_PT_TEXTURE);
    EXPECT_EQ(effect->get_parameter_type(0), EFFECT_PT_FLOAT);
    const int weights = effect->get_parameter_index("weights");
    EXPECT_EQ(weights, 6);
    EXPECT_EQ(effect->get_parameter_elements(weights), 2);
    EXPECT_EQ(effect->get_annotation(weights, "unit"), "kg");
    EXPECT_EQ(effect->get_annotation(weights, "colour"), "") << "a missing annotation is empty, not a failure";

    float values[6] = {};
    // vec3 weights[2] holds 6 floats, and the last of them is 6.
    effect->get_float_array(effect->get_parameter_handle(weights), values, 6);
    EXPECT_EQ(values[5], 6.0f);
    float matrix[16] = {};
    effect->get_matrix(7, matrix);
    // Matrix defaults are stored in the order written, so element 12 holds the 7 from the last
    // row.
    EXPECT_EQ(matrix[12], 7.0f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    effect->set_matrix(7, identity);
    effect->get_matrix(7, matrix);
    EXPECT_EQ(matrix[12], 0.0f);

    // Colour through each way of setting it.
    const float green[4] = {0, 1, 0, 1};
    effect->set_float_array(effect->get_parameter_handle("colour"), green, 4);
    EXPECT_EQ(draw(effect), (Rgba{0, 255, 0, 255}));
    const float blue[4] = {0, 0, 1, 1};
    // set_parameter by index 0 reaches the same colour parameter that was found above by name.
    effect->set_parameter(0, EFFECT_PT_FLOAT, 4, blue);
    EXPECT_EQ(draw(effect), (Rgba{0, 0, 255, 255}));

    // Unknown names and indices are logged and refused.
    EXPECT_EQ(effect->get_parameter_index("nothing"), -1);
    // Index 99 lies past the last index, 7, so the handle is invalid and an assertion is logged.
    EXPECT_FALSE(effect->get_parameter_handle(99).is_valid());
    EXPECT_TRUE(m_log.contains("Assertion failed! (handle != NULL)."));
    // An int parameter has no script type of its own.
    EXPECT_EQ(effect->get_parameter_type(effect->get_parameter_index("mode")), EFFECT_PT_FLOAT);
    EXPECT_TRUE(m_log.contains("Assertion failed! (!is_integer(p->decl->type))."));
}

TEST_F(Effects, shared_parameters_hold_one_value_for_every_effect)
{
    const std::string shared = "shared vec4 tint = {1, 0, 0, 1};\n";
    add_resource("effects/a.fx", shared + colour_effect("tint"));
    add_resource("effects/b.fx", shared + colour_effect("tint * 0.5"));
    add_resource("effects/clash.fx", "shared vec3 tint;\n" + colour_effect("vec4(tint, 1.0)"));
    Effect* a = m_context->register_effect("a", "effects/a.fx");
    Effect* b = m_context->register_effect("b", "effects/b.fx");
    const float white[4] = {1, 1, 1, 1};
    // Setting the shared tint through a also changes what b draws, since both effects read the
    // same value.
    a->set_float_array(a->get_parameter_index("tint"), white, 4);
    // b draws white * 0.5. Scaled by 255, that is 127.5, which gives 128, and alpha reads 255
    // because the back buffer keeps no alpha.
    EXPECT_EQ(draw(b), (Rgba{128, 128, 128, 255})) << "the back buffer keeps no alpha";
    EXPECT_EQ(draw(a), (Rgba{255, 255, 255, 255}));

    Effect* clash = m_context->register_effect("clash", "effects/clash.fx");
    // A shared parameter redeclared with another type makes begin return 0 and logs the conflict.
    EXPECT_EQ(clash->begin(), 0);
    EXPECT_TRUE(m_log.contains("shared parameter \"tint\" declared with another type or length elsewhere"));
}

TEST_F(Effects, the_first_technique_valid_on_the_device_is_current)
{
    const std::string shaders =
        "glsl vertex vs { in vec2 a_position; void main() { gl_Position = vec4(a_position, 0.5, 1.0); } }\n"
        "glsl fragment red { out vec4 r; void main() { r = vec4(1, 0, 0, 1); } }\n"
        "glsl fragment green { out vec4 r; void main() { r = vec4(0, 1, 0, 1); } }\n"
        "glsl fragment broken { out vec4 r; void main() { r = undefined_name; } }\n";
    // future needs too new a GLSL version, exotic an absent extension, huge too many texture
    // units, and broken fails to compile. plain is the first technique left, so the quad is green
    // and later is never used.
    add_resource("effects/fallback.fx",
                 shaders +
                     "technique future { requires glsl 990; pass p { vertex = vs; fragment = red; cull = none; } }\n"
                     "technique exotic { requires extension GL_NO_such_extension; pass p { vertex = vs; fragment = red; } }\n"
                     "technique huge { requires texture_units 100000; pass p { vertex = vs; fragment = red; } }\n"
                     "technique broken { pass p { vertex = vs; fragment = broken; } }\n"
                     "technique plain { pass p { vertex = vs; fragment = green; cull = none; } }\n"
                     "technique later { pass p { vertex = vs; fragment = red; cull = none; } }\n");
    Effect* effect = m_context->register_effect("fallback", "effects/fallback.fx");
    EXPECT_EQ(draw(effect), (Rgba{0, 255, 0, 255}));

    add_resource("effects/none.fx",
                 shaders + "technique future { requires glsl 990; pass p { vertex = vs; fragment = red; } }\n");
    Effect* none = m_context->register_effect("none", "effects/none.fx");
    // When no technique is usable, begin returns 0 and logs an assertion.
    EXPECT_EQ(none->begin(), 0);
    EXPECT_TRUE(m_log.contains("Assertion failed! (valid_technique)."));
}

TEST_F(Effects, compile_errors_name_the_effect_file_and_line)
{
    add_resource("effects/common.fxh", "glsl common {\nfloat helper() { return 1.0; }\n}\n");
    add_resource("effects/bad.fx", "#include \"common.fxh\"\n"
                                   "glsl vertex vs { in vec2 a_position; void main() { gl_Position = vec4(a_position, 0.5, 1.0); } }\n"
                                   "glsl fragment fs {\n"
                                   "    out vec4 r;\n"
                                   "    void main()\n"
                                   "    {\n"
                                   "        r = vec4(helper()) + missing_value;\n"
                                   "    }\n"
                                   "}\n"
                                   "technique t { pass p { vertex = vs; fragment = fs; } }\n");
    Effect* effect = m_context->register_effect("bad", "effects/bad.fx");
    EXPECT_EQ(effect->begin(), 0);
    const std::string log = m_log.text();
    EXPECT_NE(log.find("effect compilation error\n"), std::string::npos) << log;
    EXPECT_NE(log.find("effects/bad.fx:7"), std::string::npos) << log;
    EXPECT_NE(log.find("missing_value"), std::string::npos) << log;

    add_resource("effects/syntax.fx", "vec4 colour = {1, 2};\n");
    m_context->register_effect("syntax", "effects/syntax.fx");
    // A parse error is logged under the same heading as a compile error.
    EXPECT_TRUE(m_log.contains("effect compilation error\neffects/syntax.fx:1: \"colour\" needs 4 default values, not 2"));
}

TEST_F(Effects, links_redirect_names_and_linking_to_itself_undoes_it)
{
    add_resource("effects/a.fx", colour_effect("vec4(1, 0, 0, 1)"));
    add_resource("effects/b.fx", colour_effect("vec4(0, 0, 1, 1)"));
    Effect* a = m_context->register_effect("a", "effects/a.fx");
    Effect* b = m_context->register_effect("b", "effects/b.fx");
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};

    // Linking a to b makes draws through a use b, while get_effect still returns a's own object.
    m_context->link_effect("a", "b");
    EXPECT_EQ(m_context->get_effect("a"), a);
    EXPECT_EQ(draw(a), blue);
    // Even while linked, a registered name reports itself as its link.
    EXPECT_EQ(m_context->get_link_effect("a"), "a") << "a registered effect names itself";
    m_context->link_effect("a", "a");
    EXPECT_EQ(draw(a), red);

    // Linking a new name creates an effect object for it, which follows whichever effect it was
    // linked to last.
    m_context->link_effect("x", "b");
    Effect* x = m_context->get_effect("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(draw(x), blue);
    EXPECT_EQ(m_context->get_link_effect("x"), "b");
    m_context->link_effect("x", "a");
    EXPECT_EQ(draw(x), red);
    EXPECT_EQ(m_context->get_link_effect("x"), "a");
    EXPECT_EQ(draw(b), blue);

    m_context->link_effect("y", "nothing");
    // Linking to an unknown effect, or asking for one, logs an assertion, and get_effect returns
    // null.
    EXPECT_TRUE(m_log.contains("Assertion failed! (effect)."));
    EXPECT_EQ(m_context->get_effect("unknown"), nullptr);
    EXPECT_TRUE(m_log.contains("Assertion failed! (\"unknown effect\")."));
}

TEST_F(Effects, a_context_reset_recompiles_effects_and_drops_device_only_objects)
{
    add_resource("effects/a.fx", "vec4 tint = {1, 0, 0, 1};\n" + colour_effect("tint"));
    add_resource("effects/b.fx", colour_effect("vec4(0, 0, 1, 1)"));
    Effect* a = m_context->register_effect("a", "effects/a.fx");
    m_context->register_effect("b", "effects/b.fx");
    m_context->link_effect("x", "a");
    m_context->link_effect("b", "a");
    const float green[4] = {0, 1, 0, 1};
    a->set_float_array(0, green, 4);

    std::unique_ptr<Texture> target(m_context->create_texture(4, 4, TF_A8R8G8B8, Render_context::CTF_RENDER_TARGET));
    std::unique_ptr<Depth_buffer> depth(
        m_context->create_depth_buffer(Render_context::CDB_24BIT_8BITSTENCIL, target.get()));
    m_context->set_render_target(target.get());
    Listener listener;
    m_context->add_event_listener("context_reset", &listener);

    // The effect file changes meanwhile: recompilation reads it again.
    add_resource("effects/a.fx", "vec4 tint = {1, 0, 0, 1};\n" + colour_effect("tint.gbra"));
    m_context->context_reset();
    EXPECT_EQ(listener.types, std::vector<std::string>{"context_reset"});
    EXPECT_EQ(m_context->get_render_target(), nullptr) << "the back buffer is bound again";
    // The reset also unbinds the render target, and the target's texels are lost.
    EXPECT_EQ(target->lock(true).data, nullptr) << "a render target loses its texels";

    // Red proves two things: the new file was read, and the green value was kept. The default red
    // would have given (0, 0, 1, 1), which is blue.
    EXPECT_EQ(draw(a), (Rgba{255, 0, 0, 255})) << "recompiled from the new file, keeping the value set before";
    Effect* x = m_context->get_effect("x");
    // Links are dropped by the reset: x cannot begin until it is linked again, and b draws its own
    // blue.
    EXPECT_EQ(x->begin(), 0) << "links wait to be made again";
    EXPECT_EQ(draw(m_context->get_effect("b")), (Rgba{0, 0, 255, 255})) << "redirections are undone";
    m_context->link_effect("x", "a");
    EXPECT_EQ(draw(x), (Rgba{255, 0, 0, 255}));
    m_context->remove_event_listener("context_reset", &listener);
}
