#pragma once

#include "device/texture.h"
#include "effects/effect.h"

#include <memory>
#include <string>
#include <vector>

// Binds texture parameters of one effect to textures named by resource, for
// scripts: set_parameter("picture", "textures/stone.dds"), then apply()
// before drawing. Owns the textures it loads; the effect is not owned.
class Effect_parameter
{
public:
    explicit Effect_parameter(Effect* effect);
    ~Effect_parameter();

    Effect_parameter(const Effect_parameter&) = delete;
    Effect_parameter& operator=(const Effect_parameter&) = delete;

    // Loads `value` through the game hub's render context for the texture
    // parameter `name`, replacing (and deleting) what it held. Refused
    // (false, logged) for an unknown name or a parameter that is no texture.
    bool set_parameter(const std::string& name, const std::string& value);
    // Sets every bound texture on the effect, in the order first bound.
    void apply();

private:
    struct Binding
    {
        int index;
        int type;
        std::unique_ptr<Texture> texture;
    };

    Effect* m_effect;
    std::vector<Binding> m_bindings;
};
