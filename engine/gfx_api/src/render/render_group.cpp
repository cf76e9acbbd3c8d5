#include "render/render_group.h"

#include "core/assertion.h"

#include <algorithm>

void Render_group::render(Render_context* render_context)
{
    // A member may change the group while it draws; the copy keeps the
    // iteration valid.
    const std::vector<Renderable*> items = m_items;
    for (Renderable* item : items)
        item->render(render_context);
}

bool Render_group::add(Renderable* item)
{
    // Scripts may hand in None; drawing it later would end the game.
    if (!DATA_CHECK(item))
        return false;
    m_items.push_back(item);
    return true;
}

bool Render_group::insert(Renderable* item, Renderable* before)
{
    if (!DATA_CHECK(item))
        return false;
    const auto position = std::find(m_items.begin(), m_items.end(), before);
    const bool found = position != m_items.end();
    if (!DATA_CHECK(found))
        return false;
    m_items.insert(position, item);
    return true;
}

bool Render_group::remove(Renderable* item)
{
    const auto position = std::find(m_items.begin(), m_items.end(), item);
    const bool found = position != m_items.end();
    if (!DATA_CHECK(found))
        return false;
    m_items.erase(position);
    return true;
}
