/*
 * Passes listener changes to OpenAL's right-handed frame by negating z and scaling positions by
 * the distance factor, then tells the context so that its 3D buffers place themselves again. Each
 * setter first makes the context current and returns without effect when there is no sound.
 */
#include "audio/openal/al_audio_3d_listener.h"

#include "audio/openal/al_audio_context.h"
#include "core/assertion.h"

#include <AL/al.h>

bool AL_Audio_3d_listener::ready()
{
    // A false result means the context has no OpenAL context to make current.
    const bool m_listener = m_context->make_current();
    return DATA_CHECK(m_listener);
}

void AL_Audio_3d_listener::set_position(const Vector3& position)
{
    if (!ready())
        return;
    m_position = position;
    alListener3f(AL_POSITION, position.x * m_distance_factor, position.y * m_distance_factor,
                 -position.z * m_distance_factor);
    m_context->on_listener_changed(m_position, m_distance_factor);
}

void AL_Audio_3d_listener::set_orientation(const Vector3& front, const Vector3& top)
{
    if (!ready())
        return;
    const float orientation[6] = {front.x, front.y, -front.z, top.x, top.y, -top.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void AL_Audio_3d_listener::set_distance_factor(float factor)
{
    if (!ready())
        return;
    m_distance_factor = factor;
    // The stored position is sent again so that the new scale reaches both OpenAL and the buffers.
    set_position(m_position);
}
