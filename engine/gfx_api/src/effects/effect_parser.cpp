/*
 * Turns the text of an effect file into an Effect_source. parse_effect first expands includes into
 * one source, then a recursive-descent Parser reads top-level items in order: parameter
 * declarations, glsl blocks and techniques. Each parse method takes tokens from an
 * Effect_tokenizer and returns false on the first error, and fail_at keeps only that first
 * message, prefixed with its location. Name tables map keywords to the enum values used for
 * sampler and pass states. Order in the file matters: a pass may only name shaders from glsl
 * blocks that come before it, and a parameter name may be declared once only.
 */
#include "effects/effect_preprocessor.h"
#include "effects/effect_source.h"
#include "effects/effect_tokenizer.h"

#include "core/string_utils.h"

#include <cstring>
#include <map>

namespace {

// Upper bound on an array's declared length. The same bound, times 16 values per element, caps a
// braced value list in parse_values.
const int k_max_array_elements = 4096;

template <typename Value>
using Name_table = std::map<std::string, Value>;

const Name_table<Effect_value_type>& value_types()
{
    static const Name_table<Effect_value_type> table = {
        {"float", Effect_value_type::FLOAT},      {"vec2", Effect_value_type::VEC2},
        {"vec3", Effect_value_type::VEC3},        {"vec4", Effect_value_type::VEC4},
        {"mat2", Effect_value_type::MAT2},        {"mat3", Effect_value_type::MAT3},
        {"mat4", Effect_value_type::MAT4},        {"int", Effect_value_type::INT},
        {"ivec2", Effect_value_type::IVEC2},      {"ivec3", Effect_value_type::IVEC3},
        {"ivec4", Effect_value_type::IVEC4},      {"bool", Effect_value_type::BOOL},
        {"sampler2D", Effect_value_type::SAMPLER_2D}, {"samplerCube", Effect_value_type::SAMPLER_CUBE},
        {"sampler3D", Effect_value_type::SAMPLER_3D}};
    return table;
}

const Name_table<Compare_function> k_compare_functions = {
    {"never", Compare_function::NEVER},           {"less", Compare_function::LESS},
    {"equal", Compare_function::EQUAL},           {"less_equal", Compare_function::LESS_EQUAL},
    {"greater", Compare_function::GREATER},       {"not_equal", Compare_function::NOT_EQUAL},
    {"greater_equal", Compare_function::GREATER_EQUAL}, {"always", Compare_function::ALWAYS}};

const Name_table<Blend_factor> k_blend_factors = {
    {"zero", Blend_factor::ZERO},
    {"one", Blend_factor::ONE},
    {"src_colour", Blend_factor::SRC_COLOUR},
    {"inv_src_colour", Blend_factor::INV_SRC_COLOUR},
    {"src_alpha", Blend_factor::SRC_ALPHA},
    {"inv_src_alpha", Blend_factor::INV_SRC_ALPHA},
    {"dest_alpha", Blend_factor::DEST_ALPHA},
    {"inv_dest_alpha", Blend_factor::INV_DEST_ALPHA},
    {"dest_colour", Blend_factor::DEST_COLOUR},
    {"inv_dest_colour", Blend_factor::INV_DEST_COLOUR},
    {"src_alpha_sat", Blend_factor::SRC_ALPHA_SAT}};

const Name_table<Blend_operation> k_blend_operations = {{"add", Blend_operation::ADD},
                                                        {"subtract", Blend_operation::SUBTRACT},
                                                        {"rev_subtract", Blend_operation::REV_SUBTRACT},
                                                        {"min", Blend_operation::MIN},
                                                        {"max", Blend_operation::MAX}};

const Name_table<Cull_mode> k_cull_modes = {
    {"none", Cull_mode::NONE}, {"cw", Cull_mode::CW}, {"ccw", Cull_mode::CCW}};

const Name_table<Stencil_operation> k_stencil_operations = {
    {"keep", Stencil_operation::KEEP},         {"zero", Stencil_operation::ZERO},
    {"replace", Stencil_operation::REPLACE},   {"incr_sat", Stencil_operation::INCR_SAT},
    {"decr_sat", Stencil_operation::DECR_SAT}, {"invert", Stencil_operation::INVERT},
    {"incr", Stencil_operation::INCR},         {"decr", Stencil_operation::DECR}};

const Name_table<Texture_filter> k_filters = {
    {"none", Texture_filter::NONE}, {"nearest", Texture_filter::NEAREST}, {"linear", Texture_filter::LINEAR}};

const Name_table<Texture_address> k_addresses = {{"wrap", Texture_address::WRAP},
                                                 {"clamp", Texture_address::CLAMP},
                                                 {"mirror", Texture_address::MIRROR},
                                                 {"border", Texture_address::BORDER}};

class Parser
{
public:
    // The tokenizer reads the expanded source. The effect and the error string are the caller's
    // objects and are filled in place.
    Parser(Expanded_source& source, Effect_source& effect, std::string& error)
        : m_tokens(source), m_effect(effect), m_error(error)
    {
    }

    // At END, success requires that the tokenizer recorded no error. Otherwise fail_at reports
    // that error and returns false, which the `||` passes on.
    bool parse()
    {
        for (;;)
        {
            const Effect_token token = m_tokens.peek();
            if (token.kind == Effect_token::END)
                return m_tokens.error().empty() || fail_at(token, m_tokens.error());
            if (token.is("technique"))
            {
                if (!parse_technique())
                    return false;
            }
            else if (token.is("glsl"))
            {
                if (!parse_glsl_block())
                    return false;
            }
            else if (!parse_parameter())
                return false;
        }
    }

private:
    // Reads `[shared] type name ['[' n ']'] ['=' values] ['<' annotations '>'] [sampler block] ;`
    // with the optional parts only in that order. The declaration is appended only after the
    // closing semicolon has been read.
    bool parse_parameter()
    {
        Effect_parameter_decl decl;
        Effect_token token = m_tokens.next();
        decl.location = m_tokens.location(token);
        if (token.is("shared"))
        {
            decl.shared = true;
            token = m_tokens.next();
        }
        auto type = value_types().find(token.text);
        // The table lookup runs on any token's text, but only an identifier counts as a type, so a
        // quoted "float" is refused.
        if (token.kind != Effect_token::IDENTIFIER || type == value_types().end())
            return fail_at(token, "expected a parameter type, \"glsl\" or \"technique\"");
        decl.type = type->second;

        if (!expect_identifier(decl.name, "a parameter name"))
            return false;
        // The duplicate is reported at the type token, the start of the second declaration.
        if (m_effect.find_parameter(decl.name))
            return fail_at(token, str_format("parameter \"%s\" declared twice", decl.name.c_str()));
        if (m_tokens.accept("["))
        {
            int elements = 0;
            // expect_int fails first on a non-integer. Otherwise a length of 0 or one above 4096
            // gets the range message.
            if (!expect_int(elements) || elements < 1 || elements > k_max_array_elements)
                return fail_here(str_format("array length must lie in 1..%d", k_max_array_elements));
            if (is_sampler(decl.type))
                return fail_here("sampler arrays are not supported");
            decl.elements = elements;
            decl.is_array = true;
            if (!expect("]"))
                return false;
        }
        // Defaults start as zeros, sized components times elements: with 4 components and 3
        // elements that is 12 zeros. A default list replaces them only when it has exactly that
        // many values.
        decl.defaults.assign(size_t(component_count(decl.type)) * decl.elements, 0.0f);
        if (m_tokens.accept("="))
        {
            if (is_sampler(decl.type))
                return fail_here("samplers take no default value");
            std::vector<float> values;
            if (!parse_values(values))
                return false;
            // A bare number yields one value, so it fits only a non-array parameter with one
            // component.
            if (values.size() != decl.defaults.size())
                return fail_here(str_format("\"%s\" needs %zu default values, not %zu", decl.name.c_str(),
                                            decl.defaults.size(), values.size()));
            decl.defaults = values;
        }
        if (m_tokens.peek().is("<") && !parse_annotations(decl.annotations))
            return false;
        if (is_sampler(decl.type) && m_tokens.peek().is("{") && !parse_sampler_state(decl.sampler))
            return false;
        if (!expect(";"))
            return false;
        m_effect.parameters.push_back(std::move(decl));
        return true;
    }

    // A number, true, false, or a braced list of them.
    bool parse_values(std::vector<float>& values)
    {
        if (!m_tokens.accept("{"))
        {
            float value = 0;
            if (!expect_number(value))
                return false;
            values.push_back(value);
            return true;
        }
        // The list needs at least one value: `{}` fails because expect_number meets "}".
        do
        {
            float value = 0;
            if (!expect_number(value))
                return false;
            values.push_back(value);
            // The check runs after each push, so a list fails as soon as it holds more than 65536
            // values.
            if (values.size() > size_t(k_max_array_elements) * 16)
                return fail_here("too many values");
        } while (m_tokens.accept(","));
        // A trailing comma, as in `{1, 2,}`, fails here because the token after the comma must be
        // a number.
        return expect("}");
    }

    // Reads `< [string] name = "text"; ... >`. An empty `<>` is accepted, and names are appended
    // in order without checking for repeats.
    bool parse_annotations(Annotations& annotations)
    {
        if (!expect("<"))
            return false;
        while (!m_tokens.accept(">"))
        {
            // The optional type keyword "string" is skipped when present.
            m_tokens.accept("string");
            std::string name;
            if (!expect_identifier(name, "an annotation name") || !expect("="))
                return false;
            const Effect_token value = m_tokens.next();
            if (value.kind != Effect_token::STRING)
                return fail_at(value, "annotations hold quoted strings");
            annotations.emplace_back(name, value.text);
            if (!expect(";"))
                return false;
        }
        return true;
    }

    // Keys may come in any order and a later key overrides an earlier one. "filter" sets both min
    // and mag filters, and "address" sets all three address modes.
    bool parse_sampler_state(Sampler_state& sampler)
    {
        if (!expect("{"))
            return false;
        while (!m_tokens.accept("}"))
        {
            std::string key;
            if (!expect_identifier(key, "a sampler state") || !expect("="))
                return false;
            bool ok = true;
            if (key == "filter")
            {
                Texture_filter filter = Texture_filter::LINEAR;
                ok = expect_name(k_filters, filter);
                sampler.min_filter = sampler.mag_filter = filter;
            }
            else if (key == "min_filter")
                ok = expect_name(k_filters, sampler.min_filter);
            else if (key == "mag_filter")
                ok = expect_name(k_filters, sampler.mag_filter);
            else if (key == "mip_filter")
                ok = expect_name(k_filters, sampler.mip_filter);
            else if (key == "address_u")
                ok = expect_name(k_addresses, sampler.address_u);
            else if (key == "address_v")
                ok = expect_name(k_addresses, sampler.address_v);
            else if (key == "address_w")
                ok = expect_name(k_addresses, sampler.address_w);
            else if (key == "address")
            {
                ok = expect_name(k_addresses, sampler.address_u);
                sampler.address_v = sampler.address_w = sampler.address_u;
            }
            else if (key == "border_colour")
            {
                std::vector<float> values;
                // fail_here returns false, so a list without exactly 4 values, e.g. `{0, 0, 1}`,
                // fails with this message. `{0, 0, 0, 1}` is copied into the border colour.
                ok = parse_values(values) && (values.size() == 4 || fail_here("border_colour takes 4 values"));
                if (ok)
                    std::copy(values.begin(), values.end(), sampler.border_colour.begin());
            }
            else if (key == "max_anisotropy")
                ok = expect_int(sampler.max_anisotropy) &&
                     (sampler.max_anisotropy >= 1 || fail_here("max_anisotropy must be at least 1"));
            else
                return fail_here(str_format("unknown sampler state \"%s\"", key.c_str()));
            if (!ok || !expect(";"))
                return false;
        }
        // Checked once the whole block is read, so `filter = none; min_filter = linear;` still
        // fails because the mag filter stays none.
        if (sampler.min_filter == Texture_filter::NONE || sampler.mag_filter == Texture_filter::NONE)
            return fail_here("only mip_filter may be none");
        return true;
    }

    bool parse_glsl_block()
    {
        // Consumes the "glsl" keyword that parse() only peeked at.
        m_tokens.next();
        Glsl_block block;
        const Effect_token stage = m_tokens.next();
        if (stage.is("common"))
            block.stage = Shader_stage::COMMON;
        else if (stage.is("vertex"))
            block.stage = Shader_stage::VERTEX;
        else if (stage.is("fragment"))
            block.stage = Shader_stage::FRAGMENT;
        else
            return fail_at(stage, "expected common, vertex or fragment after glsl");
        // Common blocks have no name and may appear any number of times. Vertex and fragment
        // blocks need a name that is unique within their own stage, since find_block also takes
        // the stage.
        if (block.stage != Shader_stage::COMMON)
        {
            if (!expect_identifier(block.name, "a shader name"))
                return false;
            if (m_effect.find_block(block.stage, block.name))
                return fail_here(str_format("shader \"%s\" declared twice", block.name.c_str()));
        }
        if (!expect("{"))
            return false;
        // The block body is read raw by the tokenizer, with the origin of each line kept, and is
        // not parsed as effect syntax.
        if (!m_tokens.read_raw_block(block.lines, block.origins))
            return fail_here(m_tokens.error());
        m_effect.blocks.push_back(std::move(block));
        return true;
    }

    // Reads `technique name [<annotations>] { ... }` whose body mixes `requires` lines and passes
    // in any order. A technique without a pass is refused, with the error placed at the keyword.
    bool parse_technique()
    {
        const Effect_token keyword = m_tokens.next();
        Effect_technique technique;
        technique.location = m_tokens.location(keyword);
        if (!expect_identifier(technique.name, "a technique name"))
            return false;
        if (m_tokens.peek().is("<") && !parse_annotations(technique.annotations))
            return false;
        if (!expect("{"))
            return false;
        while (!m_tokens.accept("}"))
        {
            const Effect_token token = m_tokens.next();
            if (token.is("requires"))
            {
                if (!parse_requirement(technique.requirements))
                    return false;
            }
            else if (token.is("pass"))
            {
                Effect_pass pass;
                pass.location = m_tokens.location(token);
                if (!parse_pass(pass))
                    return false;
                technique.passes.push_back(std::move(pass));
            }
            else
                return fail_at(token, "expected requires or pass");
        }
        if (technique.passes.empty())
            return fail_at(keyword, str_format("technique \"%s\" has no pass", technique.name.c_str()));
        m_effect.techniques.push_back(std::move(technique));
        return true;
    }

    // Accepts `requires glsl N;`, `requires gl N;`, `requires texture_units N;` or `requires
    // extension name;`. Repeated numeric requirements overwrite one another, while extensions
    // accumulate.
    bool parse_requirement(Technique_requirements& requirements)
    {
        const Effect_token what = m_tokens.next();
        bool ok = true;
        if (what.is("glsl"))
            ok = expect_int(requirements.glsl_version);
        else if (what.is("gl"))
            ok = expect_int(requirements.gl_version);
        else if (what.is("texture_units"))
            ok = expect_int(requirements.texture_units);
        else if (what.is("extension"))
        {
            std::string name;
            ok = expect_identifier(name, "an extension name");
            requirements.extensions.push_back(name);
        }
        else
            return fail_at(what, "expected glsl, gl, texture_units or extension after requires");
        return ok && expect(";");
    }

    // The pass name may be an identifier or a number, so both `pass main` and `pass 0` are
    // accepted. The body is a list of `key = value;` states.
    bool parse_pass(Effect_pass& pass)
    {
        const Effect_token name = m_tokens.next();
        if (name.kind != Effect_token::IDENTIFIER && name.kind != Effect_token::NUMBER)
            return fail_at(name, "expected a pass name");
        pass.name = name.text;
        if (!expect("{"))
            return false;
        while (!m_tokens.accept("}"))
        {
            std::string key;
            if (!expect_identifier(key, "a pass state") || !expect("=") || !parse_pass_state(key, pass))
                return false;
            if (!expect(";"))
                return false;
        }
        // Checked after the body, so vertex and fragment may be given in either order, but neither
        // may be left out.
        if (pass.vertex.empty() || pass.fragment.empty())
            return fail_here(str_format("pass \"%s\" needs a vertex and a fragment shader", pass.name.c_str()));
        return true;
    }

    bool parse_pass_state(const std::string& key, Effect_pass& pass)
    {
        Pass_state& s = pass.state;
        // The shader is looked up while the pass is being parsed, so a glsl block written after
        // the technique is not found.
        if (key == "vertex" || key == "fragment")
        {
            std::string& shader = key == "vertex" ? pass.vertex : pass.fragment;
            if (!expect_identifier(shader, "a shader name"))
                return false;
            const Shader_stage stage = key == "vertex" ? Shader_stage::VERTEX : Shader_stage::FRAGMENT;
            return m_effect.find_block(stage, shader) ||
                   fail_here(str_format("no %s shader \"%s\" above this pass", key.c_str(), shader.c_str()));
        }
        if (key == "depth_test")
            return expect_bool(s.depth_test);
        if (key == "depth_write")
            return expect_bool(s.depth_write);
        if (key == "depth_func")
            return expect_name(k_compare_functions, s.depth_function);
        if (key == "depth_bias")
            return expect_number(s.depth_bias);
        if (key == "slope_depth_bias")
            return expect_number(s.slope_depth_bias);
        if (key == "blend")
            return expect_bool(s.blend);
        if (key == "blend_src")
            return expect_name(k_blend_factors, s.blend_src);
        if (key == "blend_dst")
            return expect_name(k_blend_factors, s.blend_dst);
        if (key == "blend_op")
            return expect_name(k_blend_operations, s.blend_operation);
        if (key == "cull")
            return expect_name(k_cull_modes, s.cull);
        if (key == "colour_write")
            return parse_colour_mask(s.colour_write);
        if (key == "stencil")
            return expect_bool(s.stencil);
        if (key == "two_sided_stencil")
            return expect_bool(s.two_sided_stencil);
        if (key == "stencil_ref")
            return expect_int(s.stencil_ref);
        if (key == "stencil_mask")
            return expect_unsigned(s.stencil_mask);
        if (key == "stencil_write_mask")
            return expect_unsigned(s.stencil_write_mask);
        // Remaining keys are per-face stencil operations. A plain key such as "stencil_fail" sets
        // the clockwise face, and "ccw_stencil_fail" sets the counter-clockwise one. Any other
        // key, with or without the prefix, is reported in full as unknown.
        Stencil_face* face = &s.stencil_cw;
        std::string op = key;
        if (key.compare(0, 4, "ccw_") == 0)
        {
            face = &s.stencil_ccw;
            op = key.substr(4);
        }
        if (op == "stencil_func")
            return expect_name(k_compare_functions, face->function);
        if (op == "stencil_fail")
            return expect_name(k_stencil_operations, face->fail);
        if (op == "stencil_depth_fail")
            return expect_name(k_stencil_operations, face->depth_fail);
        if (op == "stencil_pass")
            return expect_name(k_stencil_operations, face->pass);
        return fail_here(str_format("unknown pass state \"%s\"", key.c_str()));
    }

    // Each letter sets the bit of its position in "rgba": r is 1, g 2, b 4, a 8, so "rgb" gives 7
    // and "ra" gives 9. Repeated letters change nothing, and "none" gives 0.
    bool parse_colour_mask(unsigned& mask)
    {
        std::string value;
        if (!expect_identifier(value, "a colour mask such as rgba, rgb or none"))
            return false;
        mask = 0;
        if (value == "none")
            return true;
        for (char c : value)
        {
            const char* channels = "rgba";
            const char* found = std::strchr(channels, c);
            // strchr also matches the terminating null when searching for '\0', so that character
            // is refused separately.
            if (!found || c == '\0')
                return fail_here(str_format("colour mask \"%s\" may only hold r, g, b and a", value.c_str()));
            mask |= 1u << (found - channels);
        }
        return true;
    }

    // The token must be an identifier found in the table; otherwise the error quotes the token's
    // text.
    template <typename Value>
    bool expect_name(const Name_table<Value>& table, Value& value)
    {
        const Effect_token token = m_tokens.next();
        auto found = table.find(token.text);
        if (token.kind != Effect_token::IDENTIFIER || found == table.end())
            return fail_at(token, str_format("unexpected \"%s\"", token.text.c_str()));
        value = found->second;
        return true;
    }

    bool expect_bool(bool& value)
    {
        const Effect_token token = m_tokens.next();
        if (!token.is("true") && !token.is("false"))
            return fail_at(token, "expected true or false");
        value = token.is("true");
        return true;
    }

    // true and false count as 1 and 0, so bool parameters can take word defaults.
    bool expect_number(float& value)
    {
        const Effect_token token = m_tokens.next();
        if (token.is("true") || token.is("false"))
            value = token.is("true") ? 1.0f : 0.0f;
        else if (token.kind != Effect_token::NUMBER || !token.to_float(value))
            return fail_at(token, "expected a number");
        return true;
    }

    // The value is parsed as long long and checked against the int range, so 3000000000 or
    // -3000000000 is refused rather than wrapped.
    bool expect_int(int& value)
    {
        const Effect_token token = m_tokens.next();
        long long parsed = 0;
        if (token.kind != Effect_token::NUMBER || !token.to_integer(parsed) || parsed < -2147483647LL - 1 ||
            parsed > 2147483647LL)
            return fail_at(token, "expected an integer");
        value = int(parsed);
        return true;
    }

    // Accepts 0 through 4294967295; a negative number such as -1 is refused rather than wrapped to
    // all ones.
    bool expect_unsigned(unsigned& value)
    {
        const Effect_token token = m_tokens.next();
        long long parsed = 0;
        if (token.kind != Effect_token::NUMBER || !token.to_integer(parsed) || parsed < 0 || parsed > 0xffffffffLL)
            return fail_at(token, "expected an unsigned integer");
        value = unsigned(parsed);
        return true;
    }

    bool expect_identifier(std::string& name, const char* what)
    {
        const Effect_token token = m_tokens.next();
        if (token.kind != Effect_token::IDENTIFIER)
            return fail_at(token, str_format("expected %s", what));
        name = token.text;
        return true;
    }

    bool expect(const char* punctuation)
    {
        const Effect_token token = m_tokens.next();
        return token.is(punctuation) || fail_at(token, str_format("expected \"%s\"", punctuation));
    }

    // Reports at the last token consumed, which is the one that broke the rule being checked.
    bool fail_here(const std::string& message) { return fail_at(m_tokens.last(), message); }

    // Only the first error is kept, so the false returns that unwind through the callers do not
    // overwrite it. When the tokenizer holds an error of its own, that message is used in place of
    // the parser's.
    bool fail_at(const Effect_token& token, const std::string& message)
    {
        if (m_error.empty())
            m_error = m_effect.describe(m_tokens.location(token)) + ": " +
                      (m_tokens.error().empty() ? message : m_tokens.error());
        return false;
    }

    Effect_tokenizer m_tokens;
    Effect_source& m_effect;
    std::string& m_error;
};

} // namespace

// Returns false with `error` set on failure. `effect` may then hold what was parsed before the
// error.
bool parse_effect(const std::string& file, const std::string& text, const Effect_include_loader& include,
                  Effect_source& effect, std::string& error)
{
    // Clears both outputs so nothing from an earlier call survives into this one.
    effect = Effect_source();
    error.clear();
    Expanded_source expanded;
    if (!expand_includes(file, text, include, expanded, error))
        return false;
    effect.files = expanded.files;
    Parser parser(expanded, effect, error);
    if (!parser.parse())
        return false;
    // A file that parses but declares no technique is refused, with an error naming only the file.
    if (effect.techniques.empty())
    {
        error = file + ": no technique";
        return false;
    }
    return true;
}
