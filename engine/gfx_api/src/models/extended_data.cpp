/*
 * Finds a member by linear search over names; the first match wins.
 */
#include "models/extended_data.h"

const Extended_member* Extended_data::find_member(const std::string& name) const
{
    for (const Extended_member& member : m_members)
        if (member.name == name)
            return &member;
    return nullptr;
}
