#pragma once

#include "core/system_info.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The public model files the model tests read: the two Khronos samples in
// the shared data folder, and Debian's assimp test models (package
// assimp-testmodels; Testwuson converted with assimp-utils).
namespace model_test {

inline std::string gltf_data_folder()
{
    return std::string(ENGINE_SOURCE_DIR) + "/engine/gfx_api/tests/data/gltf";
}

inline std::string fox_path()
{
    return gltf_data_folder() + "/Fox.glb";
}

inline std::string cesium_man_path()
{
    return gltf_data_folder() + "/CesiumMan.glb";
}

inline std::string simple_skin_path()
{
    return "/usr/share/assimp/models/glTF2/simple_skin/simple_skin.gltf";
}

// Testwuson.X converted to GLB into `folder` (the converter writes the same
// bytes every run); empty when the converter or the model is missing.
inline std::string convert_testwuson(const Temp_dir& folder)
{
    const std::string source = "/usr/share/assimp/models/X/Testwuson.X";
    const std::string target = folder.path() + "/Testwuson.glb";
    if (!System_info::file_exists(source))
        return std::string();
    const std::string command = "assimp export '" + source + "' '" + target + "' -fglb2 > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !System_info::file_exists(target))
        return std::string();
    return target;
}

} // namespace model_test
