#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The timers of one clock ordered by due time, equal due times in the order
// they were added, with lookup and removal by id: a binary min-heap of due
// times over a table of slots that know their place in the heap. Adding,
// removing and taking the earliest cost O(log n), comparing within one flat
// array.
class Timer_schedule
{
public:
    struct Timer
    {
        int id;
        bool repeat;
        double interval;
    };

    void add(double due, const Timer& timer);
    // False when no timer has the id.
    bool remove(int id);
    // The timer with the id and its due time; null when there is none.
    const Timer* find(int id, double& due) const;

    bool empty() const { return m_heap.empty(); }
    // Only when not empty.
    double earliest_due() const { return m_heap.front().due; }
    // Removes the earliest timer and returns it; only when not empty.
    Timer take_earliest(double& due);

    struct Heap_entry
    {
        double due;
        // Breaks ties between equal due times in favour of the older timer.
        uint64_t sequence;
        uint32_t slot;
    };

private:
    struct Slot
    {
        Timer timer;
        size_t heap_position;
    };

    // Timer id -> slot: open addressing with linear probing in one flat
    // array, which keeps lookups to about one cache line even with many
    // timers, where a node-based map would miss the cache several times.
    class Slot_table
    {
    public:
        static constexpr uint32_t k_none = UINT32_MAX;

        void insert(int id, uint32_t slot);
        uint32_t find(int id) const;
        void erase(int id);

    private:
        struct Cell
        {
            int id;
            uint32_t slot;
        };

        size_t home_of(int id) const;
        void grow();

        // Free cells hold k_none as slot; the size is a power of two.
        std::vector<Cell> m_cells;
        size_t m_count = 0;
    };

    void place(size_t position, const Heap_entry& entry);
    void sift_up(size_t position);
    void sift_down(size_t position);
    void remove_at(size_t position);

    std::vector<Heap_entry> m_heap;
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_free_slots;
    Slot_table m_slot_by_id;
    uint64_t m_next_sequence = 0;
};
