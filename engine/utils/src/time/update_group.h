#pragma once

#include "events/event.h"

#include <vector>

// "update": one fixed step of game time has passed.
class Update_event : public Event
{
public:
    Update_event(Event_target* target, float elapsed) : Event("update", target), m_elapsed(elapsed) {}

    float get_elapsed_time() const { return m_elapsed; }

private:
    float m_elapsed;
};

// Something that advances with game time, one step at a time.
class Updateable
{
public:
    virtual ~Updateable() = default;
    virtual void update(float elapsed) = 0;
};

// An ordered list of updateables, not owned, updated in list order. Groups
// may hold groups. A member's update may add or remove members: the step
// goes on with the members held when it began that are still members.
class Update_group : public Updateable
{
public:
    // Null items are refused (logged, false).
    bool add(Updateable* item);
    // Inserts `item` directly before `before`; refused (logged, false) when
    // `before` is not a member.
    bool insert(Updateable* item, Updateable* before);
    // Removes the first occurrence; refused (logged, false) when absent.
    bool remove(Updateable* item);
    void update(float elapsed) override;

    const std::vector<Updateable*>& get_items() const { return m_items; }

private:
    bool contains(const Updateable* item) const;

    std::vector<Updateable*> m_items;
    // Counts removals, so that an update only re-checks membership when one
    // of its members actually removed something.
    unsigned m_removal_count = 0;
};
