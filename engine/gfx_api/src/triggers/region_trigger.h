#pragma once

#include "events/event.h"

#include <string>
#include <utility>
#include <vector>

class Game_hub;

// Reports characters of the current adventure scene entering and leaving
// rectangles of the ground plane: on every "update" of the game hub it
// dispatches a `Region_trigger_event` for each change, region by region in
// the order they were added, and within a region in the order of the scene's
// character list.
//
// A region holds x0 <= x < x1 and y0 <= y < y1 of a character's position.
// Whether a character was inside is remembered per character (not per place
// in the list), so a reordered list reports nothing; characters that left
// the list are forgotten without an event. A character that stands in a
// region when the region is added, or when it joins the scene, enters at the
// next update.
class Region_trigger : public Event_target, public Event_listener
{
public:
    // What the trigger reads of a character: its identity (never
    // dereferenced), identifier and ground position.
    struct Subject
    {
        const void* object;
        std::string identifier;
        float x;
        float y;
    };

    // Listens to "update" on the game hub; without a hub (logged) it only
    // runs when `check` is called.
    Region_trigger();
    ~Region_trigger() override;

    Region_trigger(const Region_trigger&) = delete;
    Region_trigger& operator=(const Region_trigger&) = delete;

    // Appends a region; identifiers count up from 0.
    int add_region(float x0, float y0, float x1, float y1);

    void handle_event(Event& event) override;
    // One update over the characters, in list order.
    void check(const std::vector<Subject>& subjects);

    // The current adventure scene's characters as the trigger reads them.
    static std::vector<Subject> scene_subjects();

private:
    struct Region
    {
        int identifier;
        float x0;
        float y0;
        float x1;
        float y1;
        // The characters inside at the last update.
        std::vector<std::pair<const void*, std::string>> inside;

        bool contains(float x, float y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }
    };

    Game_hub* m_game_hub = nullptr;
    std::vector<Region> m_regions;
    int m_next_region_id = 0;
};
