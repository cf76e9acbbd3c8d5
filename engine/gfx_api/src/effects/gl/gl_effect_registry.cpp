/*
 * Keeps the render context's list of named effects and how names share compiled effects.
 * register_effect compiles a file only when a GL context exists. link_effect points a name at a
 * real effect's compiled effect: an unknown name becomes a link entry placed at the front, an
 * existing link is retargeted, and a real entry keeps its own compilation aside so it can be
 * restored later. get_link_effect maps a link name back to the unredirected real entry that shares
 * its compiled effect.
 */
#include "device/gl/gl_render_context.h"

#include "effects/gl/gl_effect.h"

#include "core/assertion.h"
#include "core/log.h"

Effect* GL_Render_context::register_effect(const std::string& name, const std::string& file)
{
    auto effect = std::make_unique<GL_Effect>(this, name, file, false);
    // Without a GL context the entry is stored uncompiled, and its accessors refuse until it gets
    // a compiled effect.
    if (m_gl_context)
        effect->set_compiled(GL_compiled_effect::compile(*this, file));
    m_effects.push_back(std::move(effect));
    return m_effects.back().get();
}

Effect* GL_Render_context::get_effect(const std::string& name)
{
    for (const std::unique_ptr<GL_Effect>& effect : m_effects)
        if (effect->get_name() == name)
            return effect.get();
    REFUSE("assert", "Assertion failed! (\"unknown effect\"). %s", name.c_str());
    return nullptr;
}

void GL_Render_context::link_effect(const std::string& name, const std::string& target)
{
    GL_Effect* entry = nullptr;
    GL_Effect* effect = nullptr;
    for (const std::unique_ptr<GL_Effect>& candidate : m_effects)
    {
        // Each name takes its first match; a link entry never matches target, so a link cannot
        // point at another link.
        if (!entry && candidate->get_name() == name)
            entry = candidate.get();
        if (!effect && !candidate->is_link() && candidate->get_name() == target)
            effect = candidate.get();
    }
    if (!DATA_CHECK(effect))
        return;

    if (!entry)
    {
        auto link = std::make_unique<GL_Effect>(this, name, effect->get_file(), true);
        link->set_compiled(effect->get_compiled());
        // At the front, the link is found before any later entry of the same name by lookups that
        // scan from the start.
        m_effects.insert(m_effects.begin(), std::move(link));
    }
    else if (entry->is_link())
        entry->set_compiled(effect->get_compiled());
    else
    {
        // Only the first redirection stores the entry's own compilation, so after several
        // redirections the original is still what gets restored.
        if (!entry->kept_aside())
            entry->kept_aside() = entry->get_compiled();
        if (effect == entry)
        {
            // Linking an effect to itself undoes its redirection.
            entry->set_compiled(std::move(entry->kept_aside()));
            entry->kept_aside().reset();
        }
        else
            entry->set_compiled(effect->get_compiled());
    }
}

std::string GL_Render_context::get_link_effect(const std::string& name)
{
    GL_Effect* entry = nullptr;
    for (const std::unique_ptr<GL_Effect>& candidate : m_effects)
        if (candidate->get_name() == name)
        {
            entry = candidate.get();
            break;
        }
    if (!entry || !entry->is_link())
        return name;
    GL_Effect* actual_effect = nullptr;
    // Redirected real entries also share this compiled effect but hold their own aside, so they
    // are skipped in favour of the entry that owns it.
    for (const std::unique_ptr<GL_Effect>& candidate : m_effects)
        if (!candidate->is_link() && candidate->get_compiled() && candidate->get_compiled() == entry->get_compiled() &&
            !candidate->kept_aside())
        {
            actual_effect = candidate.get();
            break;
        }
    if (!DATA_CHECK(actual_effect))
        return name;
    return actual_effect->get_name();
}
