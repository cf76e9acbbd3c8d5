/*
 * Loads textures by resource name for an effect's texture parameters and passes them to the effect
 * when applied. set_parameter keeps at most one Binding per parameter index and reuses it when the
 * same name is set again. Each Binding owns its loaded texture, and apply hands the effect raw
 * pointers to those textures.
 */
#include "effects/effect_parameter.h"

#include "core/assertion.h"
#include "device/render_context.h"
#include "hub/game_hub.h"

Effect_parameter::Effect_parameter(Effect* effect) : m_effect(effect)
{
    ENGINE_ASSERT(effect);
}

Effect_parameter::~Effect_parameter() = default;

bool Effect_parameter::set_parameter(const std::string& name, const std::string& value)
{
    const int index = m_effect->get_parameter_index(name);
    if (index < 0)
        return false;
    // A parameter set a second time reuses its binding, so the reset below deletes the texture it
    // loaded before.
    Binding* binding = nullptr;
    for (Binding& existing : m_bindings)
        if (existing.index == index)
            binding = &existing;
    if (!binding)
    {
        m_bindings.push_back(Binding{index, EFFECT_PT_FLOAT, nullptr});
        binding = &m_bindings.back();
    }
    binding->type = m_effect->get_parameter_type(index);
    // The old texture is released before the type check, so a call refused for a non-texture
    // parameter still leaves that binding empty.
    binding->texture.reset();
    Game_hub* hub = Game_hub::get_instance();
    if (!DATA_CHECK(binding->type == EFFECT_PT_TEXTURE) || !hub)
        return false;
    // A null result from create_texture makes the call return false.
    binding->texture.reset(hub->get_render_context()->create_texture(value, 0));
    return binding->texture != nullptr;
}

void Effect_parameter::apply()
{
    for (Binding& binding : m_bindings)
        if (DATA_CHECK(binding.type == EFFECT_PT_TEXTURE) && binding.texture)
            m_effect->set_texture(binding.index, binding.texture.get());
}
