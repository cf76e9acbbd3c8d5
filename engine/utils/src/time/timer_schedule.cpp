/*
 * Keeps timers in a binary min-heap of entries that point to slots; each slot records its heap
 * index, and a hash table maps timer ids to slots. Every heap move goes through place, which
 * updates that index, so remove and find reach any entry without searching. Freed slots are reused
 * before the slot array grows.
 */
#include "time/timer_schedule.h"

#include <algorithm>

namespace {

// The sequence is unique per add, so no two entries compare equal and the firing order is fully
// determined.
inline bool earlier(const Timer_schedule::Heap_entry& a, const Timer_schedule::Heap_entry& b)
{
    return a.due < b.due || (a.due == b.due && a.sequence < b.sequence);
}

} // namespace

void Timer_schedule::add(double due, const Timer& timer)
{
    uint32_t slot;
    if (m_free_slots.empty())
    {
        slot = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    else
    {
        slot = m_free_slots.back();
        m_free_slots.pop_back();
    }
    m_slots[slot].timer = timer;
    m_slot_by_id.insert(timer.id, slot);
    m_heap.push_back(Heap_entry{due, m_next_sequence++, slot});
    sift_up(m_heap.size() - 1);
}

bool Timer_schedule::remove(int id)
{
    const uint32_t slot = m_slot_by_id.find(id);
    if (slot == Slot_table::k_none)
        return false;
    remove_at(m_slots[slot].heap_position);
    return true;
}

const Timer_schedule::Timer* Timer_schedule::find(int id, double& due) const
{
    const uint32_t found = m_slot_by_id.find(id);
    if (found == Slot_table::k_none)
        return nullptr;
    const Slot& slot = m_slots[found];
    due = m_heap[slot.heap_position].due;
    return &slot.timer;
}

Timer_schedule::Timer Timer_schedule::take_earliest(double& due)
{
    due = m_heap.front().due;
    const Timer timer = m_slots[m_heap.front().slot].timer;
    remove_at(0);
    return timer;
}

inline void Timer_schedule::place(size_t position, const Heap_entry& entry)
{
    m_heap[position] = entry;
    m_slots[entry.slot].heap_position = position;
}

void Timer_schedule::sift_up(size_t position)
{
    // Holds the entry aside and shifts each parent that ranks after it down, then writes the entry
    // once at its final place; positions 5 and 6 both have parent 2.
    const Heap_entry entry = m_heap[position];
    while (position > 0)
    {
        const size_t parent = (position - 1) / 2;
        if (!earlier(entry, m_heap[parent]))
            break;
        place(position, m_heap[parent]);
        position = parent;
    }
    place(position, entry);
}

void Timer_schedule::sift_down(size_t position)
{
    const Heap_entry entry = m_heap[position];
    const size_t count = m_heap.size();
    for (;;)
    {
        size_t child = 2 * position + 1;
        if (child >= count)
            break;
        // Picks the earlier of the two children, so the one that moves up never ranks after its
        // sibling.
        if (child + 1 < count && earlier(m_heap[child + 1], m_heap[child]))
            ++child;
        if (!earlier(m_heap[child], entry))
            break;
        place(position, m_heap[child]);
        position = child;
    }
    place(position, entry);
}

void Timer_schedule::remove_at(size_t position)
{
    const uint32_t slot = m_heap[position].slot;
    const Heap_entry last = m_heap.back();
    m_heap.pop_back();
    if (position < m_heap.size())
    {
        // The last entry fills the gap and moves whichever way it belongs.
        place(position, last);
        sift_down(position);
        // Only one of the two sifts actually moves the entry; sift_up starts from wherever
        // sift_down left it.
        sift_up(m_slots[last.slot].heap_position);
    }
    m_slot_by_id.erase(m_slots[slot].timer.id);
    m_free_slots.push_back(slot);
}

size_t Timer_schedule::Slot_table::home_of(int id) const
{
    // Fibonacci hashing spreads consecutive ids over the whole table.
    return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(id)) * 0x9E3779B97F4A7C15ull) >> 32) &
           (m_cells.size() - 1);
}

void Timer_schedule::Slot_table::insert(int id, uint32_t slot)
{
    // Grows before the table would be more than half full: the ninth entry into 16 cells doubles
    // it to 32, so a probe always meets a free cell and find ends.
    if (2 * (m_count + 1) > m_cells.size())
        grow();
    size_t cell = home_of(id);
    while (m_cells[cell].slot != k_none && m_cells[cell].id != id)
        cell = (cell + 1) & (m_cells.size() - 1);
    if (m_cells[cell].slot == k_none)
        ++m_count;
    m_cells[cell] = Cell{id, slot};
}

uint32_t Timer_schedule::Slot_table::find(int id) const
{
    // home_of needs at least one cell, since it masks with the size minus one.
    if (m_cells.empty())
        return k_none;
    for (size_t cell = home_of(id);; cell = (cell + 1) & (m_cells.size() - 1))
    {
        if (m_cells[cell].slot == k_none)
            return k_none;
        if (m_cells[cell].id == id)
            return m_cells[cell].slot;
    }
}

void Timer_schedule::Slot_table::erase(int id)
{
    if (m_cells.empty())
        return;
    const size_t mask = m_cells.size() - 1;
    size_t gap = home_of(id);
    while (m_cells[gap].slot != k_none && m_cells[gap].id != id)
        gap = (gap + 1) & mask;
    if (m_cells[gap].slot == k_none)
        return;
    --m_count;
    // Shifts later cells of the run back into the gap when that brings them
    // nearer their home, so that lookups never need markers for erased cells.
    for (size_t cell = (gap + 1) & mask; m_cells[cell].slot != k_none; cell = (cell + 1) & mask)
    {
        const size_t home = home_of(m_cells[cell].id);
        // Distances are taken modulo the power-of-two size; a cell may move into the gap when its
        // home lies cyclically no later than the gap. With size 16 and gap 3, a cell at 5 homed at
        // 2 gives 3 >= 2 and moves, while one homed at 4 gives 1 < 2 and stays.
        const bool reachable_from_home = ((cell - home) & mask) >= ((cell - gap) & mask);
        if (reachable_from_home)
        {
            m_cells[gap] = m_cells[cell];
            gap = cell;
        }
    }
    m_cells[gap].slot = k_none;
}

void Timer_schedule::Slot_table::grow()
{
    // The new array is swapped in and the old cells are re-inserted; with the count reset, no
    // insert made here grows the table again.
    std::vector<Cell> old_cells(std::max<size_t>(16, m_cells.size() * 2), Cell{0, k_none});
    old_cells.swap(m_cells);
    m_count = 0;
    for (const Cell& cell : old_cells)
        if (cell.slot != k_none)
            insert(cell.id, cell.slot);
}
