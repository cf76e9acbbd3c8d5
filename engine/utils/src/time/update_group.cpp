/*
 * Runs a list of Updateable pointers, which it does not own, in list order on each step. add,
 * insert and remove edit that list; null items, unknown anchors and absent items are refused
 * through DATA_CHECK. update walks a copy of the list, so members may edit the group during a
 * step.
 */
#include "time/update_group.h"

#include "core/assertion.h"

#include <algorithm>

bool Update_group::add(Updateable* item)
{
    if (!DATA_CHECK(item))
        return false;
    m_items.push_back(item);
    return true;
}

bool Update_group::insert(Updateable* item, Updateable* before)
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

bool Update_group::remove(Updateable* item)
{
    const auto position = std::find(m_items.begin(), m_items.end(), item);
    const bool found = position != m_items.end();
    if (!DATA_CHECK(found))
        return false;
    m_items.erase(position);
    ++m_removal_count;
    return true;
}

bool Update_group::contains(const Updateable* item) const
{
    return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
}

void Update_group::update(float elapsed)
{
    // Items added during this step first run on the next step.
    const std::vector<Updateable*> snapshot = m_items;
    const unsigned removals_before = m_removal_count;
    for (Updateable* item : snapshot)
    {
        // For example, with A, B and C, if A removes B the count changes, so B is skipped and C
        // still runs. Without removals the linear search is never done.
        if (m_removal_count != removals_before && !contains(item))
            continue;
        item->update(elapsed);
    }
}
