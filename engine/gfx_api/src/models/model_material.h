#pragma once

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
    std::unique_ptr<Texture> texture;
};

// The effect and parameter values of one triangle group of a model.
struct Model_material_entry
{
    Effect* effect = nullptr;
    std::vector<Parameter_setting> settings;

    void apply() const;
};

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
