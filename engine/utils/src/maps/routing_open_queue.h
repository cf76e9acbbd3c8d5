#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The open nodes of a route search in expansion order: lowest priority
// first, earliest queued among equal priorities. Priorities below
// k_list_limit go to first-in first-out lists, one per priority (constant
// time per entry); higher ones, which only grids with large cell costs
// reach, go to a heap ordered by priority and then by insertion. Every list
// priority lies below every heap priority, so the lists are drained first.
class Routing_open_queue
{
public:
    struct Entry
    {
        int32_t node;
        uint32_t queued_as;
    };

    bool empty() const { return m_size == 0; }

    void clear()
    {
        std::fill(m_lists.begin(), m_lists.begin() + static_cast<std::ptrdiff_t>(m_used), List{k_end, k_end});
        m_used = 0;
        m_lowest = 0;
        m_link_count = 0;
        m_overflow.clear();
        m_size = 0;
    }

    void push(uint32_t priority, Entry entry)
    {
        if (priority >= m_list_capacity || m_link_count == m_link_capacity)
        {
            push_slowly(priority, entry);
            return;
        }
        ++m_size;
        m_used = std::max<size_t>(m_used, priority + 1);
        m_lowest = std::min<size_t>(m_lowest, priority);
        const int32_t link = static_cast<int32_t>(m_link_count++);
        m_links[link] = Link{entry, k_end};
        List& list = m_lists[priority];
        if (list.first == k_end)
            list.first = link;
        else
            m_links[list.last].next = link;
        list.last = link;
    }

    // The first entry; the queue must not be empty.
    Entry top()
    {
        while (m_lowest < m_used && m_lists[m_lowest].first == k_end)
            ++m_lowest;
        if (m_lowest < m_used)
            return m_links[m_lists[m_lowest].first].entry;
        const Overflow_entry& first = m_overflow.front();
        return Entry{first.node, static_cast<uint32_t>(first.key)};
    }

    // Removes the entry top() returned.
    void pop()
    {
        --m_size;
        if (m_lowest < m_used)
        {
            List& list = m_lists[m_lowest];
            list.first = m_links[list.first].next;
            return;
        }
        std::pop_heap(m_overflow.begin(), m_overflow.end(), comes_later);
        m_overflow.pop_back();
    }

private:
    static constexpr uint32_t k_list_limit = 1 << 16;
    static constexpr int32_t k_end = -1;

    struct Link
    {
        Entry entry;
        int32_t next;
    };

    // The first and last link of one priority's entries (k_end when none).
    struct List
    {
        int32_t first;
        int32_t last;
    };

    // The priority above the insertion number in one key.
    struct Overflow_entry
    {
        uint64_t key;
        int32_t node;
    };

    static bool comes_later(const Overflow_entry& a, const Overflow_entry& b) { return a.key > b.key; }

    // Makes room for the entry and queues it: more links or lists, or the heap.
    __attribute__((noinline)) void push_slowly(uint32_t priority, Entry entry)
    {
        if (priority >= k_list_limit)
        {
            ++m_size;
            m_overflow.push_back(Overflow_entry{static_cast<uint64_t>(priority) << 32 | entry.queued_as, entry.node});
            std::push_heap(m_overflow.begin(), m_overflow.end(), comes_later);
            return;
        }
        if (priority >= m_list_capacity)
        {
            m_list_capacity = std::min<size_t>(k_list_limit, std::max<size_t>(priority + 1, 2 * m_list_capacity));
            m_lists.resize(m_list_capacity, List{k_end, k_end});
        }
        if (m_link_count == m_link_capacity)
        {
            m_link_capacity = std::max<size_t>(1024, 2 * m_link_capacity);
            m_links.resize(m_link_capacity);
        }
        push(priority, entry);
    }

    // Every entry queued in the lists during this search (the first
    // m_link_count links), each linked to the next of its priority.
    std::vector<Link> m_links;
    size_t m_link_count = 0;
    size_t m_link_capacity = 0;
    std::vector<List> m_lists;
    size_t m_list_capacity = 0;
    // Priorities from m_used on have never been queued in this search.
    size_t m_used = 0;
    // No list below this priority holds entries.
    size_t m_lowest = 0;
    std::vector<Overflow_entry> m_overflow;
    size_t m_size = 0;
};
