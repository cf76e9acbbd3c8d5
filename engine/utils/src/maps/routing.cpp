#include "maps/routing.h"

#include "core/assertion.h"
#include "maps/routing_open_queue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const int32_t k_none = -1;
// The queue mark of an expanded node: it matches no queue entry, so the
// node's remaining entries are all skipped as stale.
const uint32_t k_closed = UINT32_MAX;
// Cell costs are fetched from the map a row segment at a time.
const int k_segment = 16;

// A cell the search has reached. Its cost from the start lives in the
// cell's slot, where the neighbour tests find it.
struct Node
{
    int32_t x;
    int32_t y;
    int32_t parent;
    // Children in the order they were recorded, linked through their
    // sibling links. A node records children only while it is expanded,
    // so it never has more than eight.
    int32_t first_child;
    int32_t next_sibling;
    // Insertion number of the node's current queue entry (older entries of
    // the node are stale), or k_closed.
    uint32_t queued_as;
};

// What the current search knows about one cell. The slots form the grid
// with a border of one cell all round, so that neighbours need no bounds
// test: border cells read as cost 0.
struct Cell_slot
{
    // The search that filled the slot; a slot of any other search is unknown.
    uint32_t search;
    // The map's cost of entering the cell.
    int32_t cost;
    // The cell's node, or k_none, and its cost from the start: k_unreached
    // before it has a node, and k_blocked (which no path improves on) when
    // it cannot be entered.
    int32_t node;
    int32_t path_cost;
};

const int32_t k_unreached = INT32_MAX;
const int32_t k_blocked = INT32_MIN;

Cell_slot unknown_cell(uint32_t search, int32_t cost)
{
    return Cell_slot{search, cost, k_none, cost > 0 ? k_unreached : k_blocked};
}

// Memory kept between the searches of a thread, so that a search costs
// time in proportion to the cells it touches, not to the grid.
struct Workspace
{
    std::vector<Cell_slot> cells;
    uint32_t search = 0;
    std::vector<Node> nodes;
    Routing_open_queue open;
    bool in_use = false;
};

thread_local Workspace t_workspace;

class Search
{
public:
    Search(const Routing::Map& map, Workspace& workspace);

    bool nearest_enterable(Routing::Cell& cell);
    bool run(Routing::Cell start, Routing::Cell target, std::vector<Routing::Cell>& path);
    void smooth(std::vector<Routing::Cell>& path);

private:
    size_t slot_index(int x, int y) const
    {
        return (static_cast<size_t>(y) + 1) * m_stride + static_cast<size_t>(x) + 1;
    }

    // The slot of a cell inside the grid or on its border.
    Cell_slot& slot(int x, int y)
    {
        Cell_slot& slot = m_slots[slot_index(x, y)];
        if (slot.search != m_search)
            fill_slots(x, y);
        return slot;
    }

    Cell_slot& slot_of(int32_t node) { return m_slots[slot_index(m_nodes[node].x, m_nodes[node].y)]; }

    __attribute__((noinline)) void fill_slots(int x, int y);
    void fill_slots_at(size_t index)
    {
        fill_slots(static_cast<int>(index % m_stride) - 1, static_cast<int>(index / m_stride) - 1);
    }
    __attribute__((noinline)) void grow_nodes();

    int32_t new_node(int x, int y, int32_t parent)
    {
        if (m_node_count == m_node_capacity)
            grow_nodes();
        const int32_t index = static_cast<int32_t>(m_node_count++);
        m_nodes[index] = Node{x, y, parent, k_none, k_none, 0};
        return index;
    }

    // Queues the node at its cost from the start plus the Manhattan distance
    // to the target.
    void push(int32_t node, int32_t path_cost)
    {
        Node& queued = m_nodes[node];
        const uint32_t priority =
            static_cast<uint32_t>(path_cost + std::abs(m_target.x - queued.x) + std::abs(m_target.y - queued.y));
        queued.queued_as = m_insertions++;
        m_open.push(priority, Routing_open_queue::Entry{node, queued.queued_as});
    }
    void detach(int32_t child);
    template <int dx, int dy>
    void visit(uint32_t search, int32_t index, int32_t base_cost, Cell_slot* centre, int x, int y,
               int32_t& last_child);
    void expand(int32_t index);
    void recost_descendants(int32_t root);
    bool line_clear(Routing::Cell a, Routing::Cell b);

    const Routing::Map& m_map;
    const int m_width;
    const int m_height;
    const size_t m_stride;
    Cell_slot* m_slots = nullptr;
    // The first m_node_count nodes of the storage are this search's.
    std::vector<Node>& m_node_storage;
    size_t m_node_count = 0;
    // The node storage's data and size, refreshed whenever it grows.
    Node* m_nodes = nullptr;
    size_t m_node_capacity = 0;
    Routing_open_queue& m_open;
    uint32_t m_search = 0;
    uint32_t m_insertions = 0;
    Routing::Cell m_target{0, 0};
};

Search::Search(const Routing::Map& map, Workspace& workspace)
    : m_map(map), m_width(map.get_width()), m_height(map.get_height()),
      m_stride(static_cast<size_t>(m_width) + 2), m_node_storage(workspace.nodes), m_open(workspace.open)
{
    const size_t slot_count = m_stride * (static_cast<size_t>(m_height) + 2);
    if (workspace.cells.size() < slot_count)
        workspace.cells.resize(slot_count, unknown_cell(0, 0));
    if (++workspace.search == 0)
    {
        for (Cell_slot& slot : workspace.cells)
            slot.search = 0;
        workspace.search = 1;
    }
    m_search = workspace.search;
    m_slots = workspace.cells.data();
    m_nodes = m_node_storage.data();
    m_node_capacity = m_node_storage.size();
    m_open.clear();
}

// Fills the slot of (x, y): a border cell costs 0; a cell of the grid comes
// with the rest of its row segment, in one call to the map.
void Search::fill_slots(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
    {
        m_slots[slot_index(x, y)] = unknown_cell(m_search, 0);
        return;
    }
    const int first = x - x % k_segment;
    const int count = std::min(k_segment, m_width - first);
    int costs[k_segment];
    m_map.get_row_costs(first, y, count, costs);
    Cell_slot* slots = m_slots + slot_index(first, y);
    for (int i = 0; i < count; ++i)
        slots[i] = unknown_cell(m_search, costs[i]);
}

bool Search::nearest_enterable(Routing::Cell& cell)
{
    const int64_t x0 = cell.x, y0 = cell.y;
    // Rings closer than the grid's nearest edge lie wholly outside it.
    const int64_t distance_x = x0 < 0 ? -x0 : std::max<int64_t>(0, x0 - (m_width - 1));
    const int64_t distance_y = y0 < 0 ? -y0 : std::max<int64_t>(0, y0 - (m_height - 1));
    auto enterable = [&](int64_t x, int64_t y) {
        if (slot(static_cast<int>(x), static_cast<int>(y)).cost <= 0)
            return false;
        cell = Routing::Cell{static_cast<int>(x), static_cast<int>(y)};
        return true;
    };
    for (int64_t k = std::max(distance_x, distance_y);; ++k)
    {
        const int64_t left = x0 - k, right = x0 + k, top = y0 - k, bottom = y0 + k;
        if (left < 0 && top < 0 && right >= m_width && bottom >= m_height)
            return false;
        // Only the part of each side inside the grid can be entered.
        const int64_t first_column = std::max<int64_t>(left, 0), last_column = std::min<int64_t>(right, m_width - 1);
        const int64_t first_row = std::max<int64_t>(top, 0), last_row = std::min<int64_t>(bottom, m_height - 1);
        for (const int64_t row : {top, bottom})
            if (row >= 0 && row < m_height)
                for (int64_t x = first_column; x <= last_column; ++x)
                    if (enterable(x, row))
                        return true;
        for (const int64_t column : {left, right})
            if (column >= 0 && column < m_width)
                for (int64_t y = first_row; y <= last_row; ++y)
                    if (enterable(column, y))
                        return true;
    }
}

void Search::grow_nodes()
{
    m_node_storage.resize(std::max<size_t>(1024, 2 * m_node_storage.size()));
    m_nodes = m_node_storage.data();
    m_node_capacity = m_node_storage.size();
}

void Search::detach(int32_t child)
{
    int32_t* link = &m_nodes[m_nodes[child].parent].first_child;
    while (*link != child)
        link = &m_nodes[*link].next_sibling;
    *link = m_nodes[child].next_sibling;
}

// Depth first through the recorded children, each costing its parent's cost
// + 1; a queued node whose cost changes is queued again.
void Search::recost_descendants(int32_t root)
{
    int32_t current = m_nodes[root].first_child;
    while (current != k_none)
    {
        const Node& node = m_nodes[current];
        Cell_slot& cell = slot_of(current);
        const int32_t cost = slot_of(node.parent).path_cost + 1;
        if (cost != cell.path_cost)
        {
            cell.path_cost = cost;
            if (node.queued_as != k_closed)
                push(current, cost);
        }
        if (node.first_child != k_none)
        {
            current = node.first_child;
            continue;
        }
        while (current != root && m_nodes[current].next_sibling == k_none)
            current = m_nodes[current].parent;
        current = current == root ? k_none : m_nodes[current].next_sibling;
    }
}

// Offers the neighbour (x + dx, y + dy) of the node being expanded, at (x, y),
// a path through that node.
template <int dx, int dy>
__attribute__((always_inline)) inline void Search::visit(uint32_t search, int32_t index, int32_t base_cost,
                                                        Cell_slot* centre, int x, int y, int32_t& last_child)
{
    Cell_slot* const neighbour = centre + dy * static_cast<std::ptrdiff_t>(m_stride) + dx;
    if (neighbour->search != search)
        fill_slots(x + dx, y + dy);
    // Blocked cells never pass this test, cells without a node always do.
    const int32_t cost = base_cost + neighbour->cost;
    if (cost >= neighbour->path_cost)
        return;
    neighbour->path_cost = cost;
    int32_t child = neighbour->node;
    if (child == k_none)
    {
        child = new_node(x + dx, y + dy, index);
        neighbour->node = child;
        push(child, cost);
    }
    else
    {
        detach(child);
        m_nodes[child].parent = index;
        m_nodes[child].next_sibling = k_none;
        if (m_nodes[child].queued_as == k_closed)
            recost_descendants(child);
        else
            push(child, cost);
    }
    // The node records its children only while it is expanded, in order.
    if (last_child == k_none)
        m_nodes[index].first_child = child;
    else
        m_nodes[last_child].next_sibling = child;
    last_child = child;
}

void Search::expand(int32_t index)
{
    const int x = m_nodes[index].x;
    const int y = m_nodes[index].y;
    Cell_slot* const centre = m_slots + slot_index(x, y);
    const int32_t cost = centre->path_cost;
    const uint32_t search = m_search;
    int32_t last_child = k_none;
    // Clockwise from the upper-left neighbour.
    visit<-1, -1>(search, index, cost, centre, x, y, last_child);
    visit<0, -1>(search, index, cost, centre, x, y, last_child);
    visit<1, -1>(search, index, cost, centre, x, y, last_child);
    visit<1, 0>(search, index, cost, centre, x, y, last_child);
    visit<1, 1>(search, index, cost, centre, x, y, last_child);
    visit<0, 1>(search, index, cost, centre, x, y, last_child);
    visit<-1, 1>(search, index, cost, centre, x, y, last_child);
    visit<-1, 0>(search, index, cost, centre, x, y, last_child);
}

bool Search::run(Routing::Cell start, Routing::Cell target, std::vector<Routing::Cell>& path)
{
    m_target = target;
    Cell_slot& first = slot(start.x, start.y);
    first.node = new_node(start.x, start.y, k_none);
    first.path_cost = 0;
    push(first.node, 0);
    while (!m_open.empty())
    {
        const Routing_open_queue::Entry top = m_open.top();
        Node& node = m_nodes[top.node];
        if (node.queued_as != top.queued_as)
        {
            m_open.pop();
            continue;
        }
        if (node.x == target.x && node.y == target.y)
        {
            for (int32_t step = top.node; step != k_none; step = m_nodes[step].parent)
                path.push_back(Routing::Cell{m_nodes[step].x, m_nodes[step].y});
            std::reverse(path.begin(), path.end());
            return true;
        }
        m_open.pop();
        node.queued_as = k_closed;
        expand(top.node);
    }
    return false;
}

// Walks the longer axis cell by cell from the end with the smaller
// coordinate; the other coordinate follows at (step x delta) / run, truncated
// towards zero, which is kept as a quotient and a remainder.
bool Search::line_clear(Routing::Cell a, Routing::Cell b)
{
    const bool along_x = std::abs(b.x - a.x) > std::abs(b.y - a.y);
    if (along_x ? a.x > b.x : a.y > b.y)
        std::swap(a, b);
    const int run = along_x ? b.x - a.x : b.y - a.y;
    const int delta = along_x ? b.y - a.y : b.x - a.x;
    const int rise = std::abs(delta);
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(m_stride);
    const std::ptrdiff_t major_step = along_x ? 1 : row;
    const std::ptrdiff_t minor_step = (along_x ? row : 1) * (delta < 0 ? -1 : 1);
    const Cell_slot* cell = m_slots + slot_index(a.x, a.y);
    int remainder = 0;
    for (int step = 0; step <= run; ++step)
    {
        if (cell->search != m_search)
            fill_slots_at(static_cast<size_t>(cell - m_slots));
        if (cell->cost != 1)
            return false;
        cell += major_step;
        remainder += rise;
        if (remainder >= run)
        {
            remainder -= run;
            cell += minor_step;
        }
    }
    return true;
}

// From each kept point, keep the farthest later point that a clear straight
// line reaches, or the next point when none does.
void Search::smooth(std::vector<Routing::Cell>& path)
{
    if (path.size() < 2)
        return;
    const size_t last = path.size() - 1;
    size_t kept = 0;
    size_t i = 0;
    while (i < last)
    {
        size_t j = last;
        while (j > i + 1 && !line_clear(path[i], path[j]))
            --j;
        path[++kept] = path[j];
        i = j;
    }
    path.resize(kept + 1);
}

// The whole search, from the nearest enterable cells to the smoothed path.
// Kept out of line, away from the caller's clean-up code.
__attribute__((noinline)) bool search_path(const Routing::Map& map, Workspace& workspace, Routing::Cell start,
                                           Routing::Cell target, std::vector<Routing::Cell>& path)
{
    Search search(map, workspace);
    if (!search.nearest_enterable(start) || !search.nearest_enterable(target) || !search.run(start, target, path))
        return false;
    search.smooth(path);
    return true;
}

} // namespace

void Routing::Map::get_row_costs(int ix, int iy, int count, int* costs) const
{
    for (int i = 0; i < count; ++i)
        costs[i] = cell_cost(ix + i, iy);
}

bool Routing::find_path(int start_x, int start_y, int target_x, int target_y)
{
    m_have_path = false;
    m_calculated_path.clear();
    if (m_map.get_width() <= 0 || m_map.get_height() <= 0)
        return false;
    const int64_t slots = (int64_t{m_map.get_width()} + 2) * (int64_t{m_map.get_height()} + 2);
    if (slots > k_max_cells)
    {
        REFUSE("Routing", "grid of %d x %d cells is too large to route", m_map.get_width(), m_map.get_height());
        return false;
    }
    // A map that searched again from inside a search would find the
    // thread's workspace in use.
    Workspace& workspace = t_workspace;
    ENGINE_ASSERT(!workspace.in_use);
    struct In_use
    {
        bool& flag;
        explicit In_use(bool& flag) : flag(flag) { flag = true; }
        ~In_use() { flag = false; }
    } in_use(workspace.in_use);
    m_have_path = search_path(m_map, workspace, Cell{start_x, start_y}, Cell{target_x, target_y}, m_calculated_path);
    return m_have_path;
}

const std::vector<Routing::Cell>& Routing::get_calculated_path() const
{
    ENGINE_ASSERT(m_have_path == true);
    return m_calculated_path;
}
