#pragma once

#include "device/noise_texture.h"
#include "device/texture.h"

#include <memory>
#include <string>
#include <vector>

class Effect;
class Model_file;
class Render_context;

// One parameter value a material sets on its effect before its triangles
// are drawn. Parameters are found by name on the effect in use at the time,
// since "standard" is linked to different effects as scenes and passes
// change.
struct Parameter_setting
{
    std::string name;
    int type = 0;
    // Floats given (one, or the parameter's components times elements).
    std::vector<float> values;
    // A picture, or a generated noise texture: the setting owns either.
    std::unique_ptr<Texture> texture;
    std::unique_ptr<Noise_texture> noise;

    Texture* get_texture() const { return texture ? texture.get() : noise ? noise->get_texture() : nullptr; }
};

// The effect and parameter values of one triangle group of a model. The
// effect is looked up by name until it exists (a model may be loaded before
// the renderer links "standard").
struct Model_material_entry
{
    std::string effect_name;
    Effect* effect = nullptr;
    std::vector<Parameter_setting> settings;

    // The effect, found on first need; null while it does not exist.
    Effect* get_effect(Render_context* context);
    void apply() const;
};

// The effect of that name, or null; a missing effect is logged but not
// handed to a script as its call's failure.
Effect* find_effect_quietly(Render_context* context, const std::string& name);

// Builds the entry of a file's material (or of none, index -1) from its
// extended data:
// - "Shader Name": "standard" with the picture "<model folder>/<first map's
//   file name>.dds";
// - "EffectFile": the effect of that name, parameters from the members of
//   the same names;
// - neither: "standard" with the base-colour picture (or factor).
// Bad data logs CRITICAL and the group gets the default of the last case.
Model_material_entry build_material(Render_context* context, const Model_file& file, int material,
                                    const std::string& model_folder);

// The folder part of a resource id, up to its last "/" or "\".
std::string model_folder(const std::string& resource_id);
// A file name without its folders and extension: "C:\art\wood.tga" gives
// "wood".
std::string bare_file_name(const std::string& file_name);
