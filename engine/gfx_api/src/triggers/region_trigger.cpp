/*
 * Turns each game-hub "update" into enter and leave events for rectangular regions. The
 * constructor registers the trigger as an "update" listener, handle_event gathers the current
 * adventure scene's characters through scene_subjects and hands them to check, and check compares
 * each region's remembered inside list with the new positions, dispatching one
 * Region_trigger_event per change. The only state is the region list, whose inside lists of
 * (object pointer, identifier) pairs are updated on every check. The destructor unregisters only
 * from the hub it registered with, and only while that hub is still the live instance.
 */
#include "triggers/region_trigger.h"

#include "characters/character.h"
#include "core/assertion.h"
#include "hub/game_hub.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "triggers/region_trigger_event.h"

#include <algorithm>

namespace {

// Module name passed to REFUSE so that log lines name this trigger.
const char* const k_module = "region_trigger";

} // namespace

Region_trigger::Region_trigger()
{
    // Without a hub, m_game_hub stays null, so the destructor later skips the removal.
    if (!Game_hub::is_initialized())
    {
        REFUSE(k_module, "no game hub: the trigger hears no \"update\"");
        return;
    }
    m_game_hub = Game_hub::get_instance();
    m_game_hub->add_event_listener("update", this);
}

Region_trigger::~Region_trigger()
{
    // The hub may be gone or replaced by the time the trigger dies; comparing with the current
    // instance keeps removal from reaching a hub it never registered with.
    if (m_game_hub && Game_hub::is_initialized() && Game_hub::get_instance() == m_game_hub)
        m_game_hub->remove_event_listener("update", this);
}

int Region_trigger::add_region(float x0, float y0, float x1, float y1)
{
    // A new region starts with an empty inside list, so a character already standing in it gets an
    // enter event at the next check. Identifiers come from the counter, not the vector index: the
    // first call returns 0, the second 1.
    m_regions.push_back(Region{m_next_region_id, x0, y0, x1, y1, {}});
    return m_next_region_id++;
}

void Region_trigger::handle_event(Event& event)
{
    // Every other event type is ignored.
    if (event.get_type() == "update")
        check(scene_subjects());
}

void Region_trigger::check(const std::vector<Subject>& subjects)
{
    // Handlers may add regions: those wait for the next update.
    const size_t region_count = m_regions.size();
    for (size_t r = 0; r < region_count; ++r)
    {
        for (const Subject& subject : subjects)
        {
            // The region is fetched anew for each subject because a handler may add regions, and
            // push_back can reallocate m_regions and leave an earlier reference dangling.
            Region& region = m_regions[r];
            auto& inside = region.inside;
            // The key joins pointer and identifier, so the lookup follows the character itself and
            // not its place in the list.
            const auto key = std::make_pair(subject.object, subject.identifier);
            const auto found = std::find(inside.begin(), inside.end(), key);
            const bool was_inside = found != inside.end();
            const bool is_inside = region.contains(subject.x, subject.y);
            // No change of side, no event.
            if (was_inside == is_inside)
                continue;
            if (is_inside)
                inside.push_back(key);
            else
                inside.erase(found);
            Region_trigger_event change(this, region.identifier, subject.identifier, is_inside);
            // The watch is made before dispatch so that a handler that destroys the trigger is
            // noticed; returning at once keeps the loop from touching members of a destroyed
            // object.
            const Destruction_watch watch(*this);
            dispatch_event(change);
            if (watch.target_destroyed())
                return;
        }
        // Fetched again after the dispatches for the same reason. Keys whose character is missing
        // from subjects altogether are dropped without an event, so a character that comes back is
        // treated as new.
        auto& inside = m_regions[r].inside;
        inside.erase(std::remove_if(inside.begin(), inside.end(),
                                    [&](const std::pair<const void*, std::string>& key) {
                                        return std::none_of(subjects.begin(), subjects.end(), [&](const Subject& s) {
                                            return s.object == key.first && s.identifier == key.second;
                                        });
                                    }),
                     inside.end());
    }
}

// Returns an empty list when there is no hub, no scene manager, or the current scene is not an
// Adventure_scene.
std::vector<Region_trigger::Subject> Region_trigger::scene_subjects()
{
    std::vector<Subject> subjects;
    if (!Game_hub::is_initialized())
        return subjects;
    Scene_manager* manager = Game_hub::get_instance()->get_scene_manager();
    auto* scene = manager ? dynamic_cast<Adventure_scene*>(manager->get_current_scene()) : nullptr;
    if (!scene)
        return subjects;
    for (int i = 0; i < scene->get_char_count(); ++i)
    {
        const Character* character = scene->get_char_by_index(i);
        // The character pointer is kept only as an identity for the inside lists.
        subjects.push_back(Subject{character, character->get_identifier(), character->get_x(), character->get_y()});
    }
    return subjects;
}
