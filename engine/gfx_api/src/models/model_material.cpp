/*
 * Turns a model file's materials into the effects and parameter values the renderer applies.
 * build_material picks a builder by the material's extended data: one for "Shader Name", one for
 * "EffectFile", and a default built from the base-colour picture or factor, used whenever the
 * first two fail or neither member exists. Effect and texture lookups go through quietly, so a
 * missing one is logged but not left as a refusal for the caller. apply later writes the settings
 * into whichever effect is current, matching parameters by name.
 */
#include "models/model_material.h"

#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "effects/effect.h"
#include "models/model_file.h"

#include <stb/stb_image.h>

#include <cmath>

namespace {

const char* const k_module = "model";

// Runs a lookup whose refusal (logged) must not reach a script as an
// exception: a missing effect or picture only costs its material.
template <typename Lookup>
auto quietly(Lookup lookup)
{
    // The refusal pending before the lookup is set aside and put back afterwards, and any refusal
    // the lookup leaves is taken and dropped, so the caller sees the state it had before.
    std::string earlier;
    const bool had_refusal = take_refusal(earlier);
    auto result = lookup();
    std::string own;
    take_refusal(own);
    if (had_refusal)
        restore_refusal(earlier);
    return result;
}

Texture* load_texture_quietly(Render_context* context, const std::string& id)
{
    return quietly([&] { return context->create_texture(id, 0); });
}

// Index of a parameter of the effect, or -1, without logging.
int find_parameter(Effect* effect, const std::string& name)
{
    const int last = effect->get_last_parameter_index();
    for (int i = 0; i <= last; ++i)
        if (effect->get_parameter_name(i) == name)
            return i;
    return -1;
}

std::unique_ptr<Texture> texture_from_pixels(Render_context* context, int width, int height,
                                             std::vector<uint8_t>&& bgra)
{
    // A texture that cannot take the texels is dropped, so callers see null for either failure.
    std::unique_ptr<Texture> texture(context->create_texture(width, height, TF_A8R8G8B8, 0));
    if (texture && !texture->set_texels(std::move(bgra)))
        texture.reset();
    return texture;
}

// The material's picture decoded, else a texel of its base colour.
std::unique_ptr<Texture> base_colour_texture(Render_context* context, const Model_file& file, int material)
{
    const Model_material* m = material >= 0 && material < static_cast<int>(file.materials.size())
                                  ? &file.materials[material]
                                  : nullptr;
    if (m && m->base_colour_image >= 0)
    {
        const Model_image& image = file.images[m->base_colour_image];
        int width = 0, height = 0, channels = 0;
        // Decoding asks for four channels whatever the file holds, so the copy below can step by
        // four.
        unsigned char* rgba =
            image.encoded.empty()
                ? nullptr
                : stbi_load_from_memory(image.encoded.data(), static_cast<int>(image.encoded.size()), &width,
                                        &height, &channels, 4);
        if (rgba)
        {
            std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
            for (size_t i = 0; i < bgra.size(); i += 4)
            {
                // A8R8G8B8 texels are stored blue, green, red, alpha: red RGBA (255, 0, 0, 255)
                // becomes (0, 0, 255, 255).
                bgra[i] = rgba[i + 2];
                bgra[i + 1] = rgba[i + 1];
                bgra[i + 2] = rgba[i];
                bgra[i + 3] = rgba[i + 3];
            }
            stbi_image_free(rgba);
            if (std::unique_ptr<Texture> texture = texture_from_pixels(context, width, height, std::move(bgra)))
                return texture;
        }
        else
            LOG_CRITICAL(k_module, "the picture of material \"%s\" cannot be read: %s", m->name.c_str(),
                         image.encoded.empty() ? "it is missing" : stbi_failure_reason());
    }
    // Without a usable picture the texture is one texel of the base-colour factor, or white
    // without a material; each channel is clamped to 0 to 1 and rounded, so 0.5 becomes
    // lround(127.5) = 128.
    const float white[4] = {1, 1, 1, 1};
    const float* factor = m ? m->base_colour_factor : white;
    auto channel = [&](int i) {
        return static_cast<uint8_t>(std::lround(std::min(std::max(factor[i], 0.0f), 1.0f) * 255.0f));
    };
    return texture_from_pixels(context, 1, 1, {channel(2), channel(1), channel(0), channel(3)});
}

Model_material_entry default_material(Render_context* context, const Model_file& file, int material)
{
    Model_material_entry entry;
    entry.effect_name = "standard";
    // The effect may still be null here; get_effect retries the lookup by name later.
    entry.effect = find_effect_quietly(context, "standard");
    Parameter_setting setting;
    setting.name = "p_texture";
    setting.type = EFFECT_PT_TEXTURE;
    setting.texture = base_colour_texture(context, file, material);
    entry.settings.push_back(std::move(setting));
    return entry;
}

bool shader_name_material(Render_context* context, const Model_file& file, int material, const std::string& folder,
                          Model_material_entry& entry, std::string& failure)
{
    const std::string file_name = file.get_first_map_file_name(material);
    // A material whose first map names no file is refused here, which sends build_material to the
    // default.
    if (file_name.empty())
    {
        failure = "Assertion failed! (success).";
        return false;
    }
    entry.effect_name = "standard";
    entry.effect = find_effect_quietly(context, "standard");
    const int index = entry.effect ? find_parameter(entry.effect, "p_texture") : -1;
    // The texture parameter is checked only when the effect exists; without it the picture is
    // still loaded and the effect is found later by name.
    if (entry.effect && (index < 0 || entry.effect->get_parameter_elements(index) != 1 ||
                         entry.effect->get_parameter_type(index) != EFFECT_PT_TEXTURE))
    {
        failure = "Assertion failed! (new_param.elements == 1 && new_param.type == EFFECT_PT_TEXTURE).";
        return false;
    }
    Parameter_setting setting;
    setting.name = "p_texture";
    setting.type = EFFECT_PT_TEXTURE;
    // Folder "models/house" and file name "C:\art\wood.tga" give "models/house/wood.dds".
    const std::string id = (folder.empty() ? "" : folder + "/") + bare_file_name(file_name) + ".dds";
    setting.texture.reset(load_texture_quietly(context, id));
    if (!setting.texture)
    {
        failure = "the picture " + id + " cannot be read";
        return false;
    }
    entry.settings.push_back(std::move(setting));
    return true;
}

bool effect_file_material(Render_context* context, const Model_file& file, int material, const std::string& folder,
                          Model_material_entry& entry, std::string& failure)
{
    const Extended_data& extras = file.materials[material].extras;
    const Extended_member* effect_file = extras.find_member("EffectFile");
    // build_material calls this only when "EffectFile" exists. The name is cut after the last "/",
    // then after the last "\", then before its first ".", so "fx\water.v2.fx" gives "water",
    // whereas bare_file_name cuts at the last dot.
    std::string name = effect_file->text;
    name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    name = name.substr(name.find_last_of('\\') == std::string::npos ? 0 : name.find_last_of('\\') + 1);
    name = name.substr(0, name.find('.'));
    entry.effect_name = name;
    entry.effect = effect_file->type == Extended_member::STRING ? find_effect_quietly(context, name) : nullptr;
    if (!entry.effect)
    {
        failure = "the effect \"" + name + "\" is missing";
        return false;
    }
    Effect* effect = entry.effect;
    const int last = effect->get_last_parameter_index();
    // The scan stops at the first parameter with no components, so parameters after it are never
    // set from the material.
    for (int index = 0; index <= last && effect->get_parameter_components(index) > 0; ++index)
    {
        // Parameters annotated "ignore_artist_value", and those with no member of the same name,
        // keep the effect's own value.
        if (!effect->get_annotation(index, "ignore_artist_value").empty())
            continue;
        const std::string parameter = effect->get_parameter_name(index);
        const Extended_member* member = extras.find_member(parameter);
        if (!member)
            continue;
        Parameter_setting setting;
        setting.name = parameter;
        setting.type = effect->get_parameter_type(index);
        const int elements = effect->get_parameter_elements(index);
        if (setting.type == EFFECT_PT_FLOAT)
        {
            const int size = elements * effect->get_parameter_components(index);
            const int given = static_cast<int>(member->reals.size());
            if (member->type != Extended_member::REAL)
            {
                failure = "Assertion failed! (gr_variant.Type->Type == GrannyReal32Member). " + parameter;
                return false;
            }
            // One real, or exactly elements times components: a parameter of 4 components and 1
            // element accepts 1 or 4 reals, and 2 reals fail the material.
            if (given != size && given != 1)
            {
                failure = "Assertion failed! (new_param.elements == gr_variant.Type->ArrayWidth || "
                          "(new_param.elements == 1 && gr_variant.Type->ArrayWidth == 0)). " +
                          parameter;
                return false;
            }
            setting.values = member->reals;
        }
        else
        {
            const std::string object = effect->get_annotation(index, "texture_object");
            // Only annotations beginning "noise" are generated; any other texture_object
            // annotation fails the material.
            if (object.compare(0, 5, "noise") == 0)
            {
                setting.noise = quietly([&] { return Noise_texture::from_annotation(context, object); });
                if (!setting.noise)
                {
                    failure = "the noise texture \"" + object + "\" cannot be made";
                    return false;
                }
                entry.settings.push_back(std::move(setting));
                continue;
            }
            if (!object.empty())
            {
                failure = "Assertion failed! (false). texture_object " + object;
                return false;
            }
            if (member->type != Extended_member::STRING)
            {
                failure = "Assertion failed! (gr_variant.Type->Type == GrannyStringMember). " + parameter;
                return false;
            }
            // A texture member names its picture the same way as "Shader Name" does: folder, bare
            // file name, then ".dds".
            const std::string id = (folder.empty() ? "" : folder + "/") + bare_file_name(member->text) + ".dds";
            setting.texture.reset(load_texture_quietly(context, id));
            if (!setting.texture)
            {
                failure = "the picture " + id + " cannot be read";
                // Any failure ends the material; build_material then discards the partly filled
                // entry and returns the default.
                return false;
            }
        }
        entry.settings.push_back(std::move(setting));
    }
    return true;
}

} // namespace

Effect* find_effect_quietly(Render_context* context, const std::string& name)
{
    return quietly([&] { return context->get_effect(name); });
}

Effect* Model_material_entry::get_effect(Render_context* context)
{
    // Retried on each call while still null; without a name or context no lookup is made.
    if (!effect && !effect_name.empty() && context)
        effect = find_effect_quietly(context, effect_name);
    return effect;
}

std::string model_folder(const std::string& resource_id)
{
    // "models/house/house.gltf" gives "models/house"; an id without a separator gives an empty
    // folder.
    const size_t slash = resource_id.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : resource_id.substr(0, slash);
}

std::string bare_file_name(const std::string& file_name)
{
    const size_t slash = file_name.find_last_of("/\\");
    std::string name = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    // Only the last dot is cut: "a/b.c.d" gives "b.c".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

Model_material_entry build_material(Render_context* context, const Model_file& file, int material,
                                    const std::string& folder)
{
    const Model_material* source = material >= 0 && material < static_cast<int>(file.materials.size())
                                       ? &file.materials[material]
                                       : nullptr;
    // An index outside the materials, -1 included, goes straight to the default; when both members
    // are present, "Shader Name" wins.
    if (source && (source->extras.find_member("Shader Name") || source->extras.find_member("EffectFile")))
    {
        Model_material_entry entry;
        std::string failure;
        const bool built = source->extras.find_member("Shader Name")
                               ? shader_name_material(context, file, material, folder, entry, failure)
                               : effect_file_material(context, file, material, folder, entry, failure);
        if (built)
            return entry;
        LOG_CRITICAL(k_module, "material \"%s\": %s; it is drawn with the default material", source->name.c_str(),
                     failure.c_str());
    }
    return default_material(context, file, material);
}

void Model_material_entry::apply() const
{
    if (!effect)
        return;
    for (const Parameter_setting& setting : settings)
    {
        // Parameters are looked up by name on each call because the effect behind "standard" can
        // change; a setting whose parameter is absent or of another type is skipped.
        const int index = find_parameter(effect, setting.name);
        if (index < 0)
            continue;
        if (setting.type == EFFECT_PT_TEXTURE)
        {
            if (effect->get_parameter_type(index) == EFFECT_PT_TEXTURE)
                effect->set_texture(index, setting.get_texture());
        }
        else if (effect->get_parameter_type(index) == EFFECT_PT_FLOAT)
            effect->set_float_array(index, setting.values.data(), static_cast<int>(setting.values.size()));
    }
}
