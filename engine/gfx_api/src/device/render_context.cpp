/*
 * Keeps a process-wide map from each live Render_context to its serial, guarded by one mutex, so
 * is_live can tell a living context from a newer one at a reused address.
 */
#include "device/render_context.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_live_mutex;
std::map<const Render_context*, uint64_t>& live_contexts()
{
    static std::map<const Render_context*, uint64_t> contexts;
    return contexts;
}
// Starts at 1, so 0 is never a serial; read and bumped only under g_live_mutex.
uint64_t g_next_serial = 1;

} // namespace

Render_context::Render_context()
{
    std::lock_guard<std::mutex> lock(g_live_mutex);
    m_serial = g_next_serial++;
    live_contexts()[this] = m_serial;
}

Render_context::~Render_context()
{
    std::lock_guard<std::mutex> lock(g_live_mutex);
    live_contexts().erase(this);
}

bool Render_context::is_live(const Render_context* context, uint64_t serial)
{
    std::lock_guard<std::mutex> lock(g_live_mutex);
    const auto found = live_contexts().find(context);
    // Both the address and the serial must match.
    return found != live_contexts().end() && found->second == serial;
}
