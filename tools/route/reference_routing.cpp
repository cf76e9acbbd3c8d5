/*
 * Finds a grid path by best-first A* search and then shortens it. find_reference_path builds a
 * fresh Reference_search. Its find_path first moves the start and target to the nearest enterable
 * cells. It then expands the open node with the lowest cost plus Manhattan distance until the
 * target comes first in the ordered set. Nodes live in fixed blocks and form a tree through parent
 * and child links. When a cheaper route to a closed node turns up, that node is moved under its
 * new parent and its subtree is recosted. The parent chain from the target gives the raw path,
 * which smooth cuts down to straight runs that line_clear accepts.
 */
#include "reference_routing.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>

namespace {

const int k_block_size = 1024;

// One searched cell. cost is the summed cell cost from the start, parent and children link the
// search tree, and children fills its first free slots, with null marking an empty slot.
struct Node
{
    int32_t cost;
    int16_t x;
    int16_t y;
    Node* parent;
    Node* children[8];
};

// Packs the low 16 bits of x and y into one key, with x in the low half. For example, (3, 2) gives
// 0x00020003, and an x of -1 becomes 0xFFFF.
uint32_t cell_key(int x, int y)
{
    return static_cast<uint32_t>(static_cast<uint16_t>(x)) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16;
}

uint32_t node_key(const Node* node)
{
    return cell_key(node->x, node->y);
}

struct Cell_hash
{
    size_t operator()(uint32_t key) const
    {
        // Shifts the key right by three as a signed value, multiplies it by a fixed odd constant
        // and keeps 32 bits.
        return static_cast<size_t>(static_cast<uint32_t>(static_cast<int32_t>(key) >> 3) * 2654435761u);
    }
};

// State of one search. Nothing here is ever cleared, so each search needs a new object, as
// find_reference_path makes.
class Reference_search
{
public:
    explicit Reference_search(const Routing::Map& map) : m_map(map), m_open_sorted(By_priority{this}) {}

    bool find_path(Routing::Cell start, Routing::Cell target, std::deque<Routing::Cell>& path);

private:
    struct By_priority
    {
        const Reference_search* search;
        // Orders by priority only, so distinct nodes with equal priority sit side by side, newer
        // after older. A node's cost must not change while it is in the set.
        bool operator()(const Node* a, const Node* b) const { return search->priority(a) < search->priority(b); }
    };

    int priority(const Node* node) const
    {
        // Cost so far plus Manhattan distance to the target. For example, cost 5 at (2, 3) with
        // target (6, 1) gives 5 + 4 + 2 = 11.
        return node->cost + std::abs(m_target_x - node->x) + std::abs(m_target_y - node->y);
    }

    bool enterable(int x, int y) const { return m_map.cell_cost(x, y) > 0; }
    bool nearest_enterable(Routing::Cell& cell) const;
    Node* new_node(int32_t cost, int x, int y, Node* parent);
    void remove_sorted(Node* node);
    void record_child(Node* parent, Node* child);
    void move_under(Node* node, Node* parent);
    void recost_children(Node* node);
    bool line_clear(Routing::Cell a, Routing::Cell b) const;
    void smooth(std::deque<Routing::Cell>& path) const;

    const Routing::Map& m_map;
    // m_open and m_open_sorted hold the same nodes: the map finds a node by its cell, and the
    // multiset gives the lowest priority first.
    std::unordered_map<uint32_t, Node*, Cell_hash> m_open;
    std::multiset<Node*, By_priority> m_open_sorted;
    std::unordered_map<uint32_t, Node*, Cell_hash> m_closed;
    // Blocks are never freed during a search, so Node pointers stay valid as the vector grows.
    std::vector<std::unique_ptr<Node[]>> m_allocated_nodes;
    // Unused nodes left at the end of the last block.
    int m_free_in_block = 0;
    int16_t m_target_x = 0;
    int16_t m_target_y = 0;
};

// Scans square rings of growing radius k around the cell (top row, bottom row, left column, right
// column) and moves the cell to the first enterable one; k = 0 checks the cell itself. Gives false
// once ring k lies wholly outside the map on all four sides.
bool Reference_search::nearest_enterable(Routing::Cell& cell) const
{
    const int x0 = cell.x, y0 = cell.y;
    for (int k = 0;; ++k)
    {
        if (x0 - k < 0 && y0 - k < 0 && x0 + k >= m_map.get_width() && y0 + k >= m_map.get_height())
            return false;
        for (int x = x0 - k; x <= x0 + k; ++x)
            if (enterable(x, y0 - k))
                return cell = Routing::Cell{x, y0 - k}, true;
        for (int x = x0 - k; x <= x0 + k; ++x)
            if (enterable(x, y0 + k))
                return cell = Routing::Cell{x, y0 + k}, true;
        for (int y = y0 - k; y <= y0 + k; ++y)
            if (enterable(x0 - k, y))
                return cell = Routing::Cell{x0 - k, y}, true;
        for (int y = y0 - k; y <= y0 + k; ++y)
            if (enterable(x0 + k, y))
                return cell = Routing::Cell{x0 + k, y}, true;
    }
}

Node* Reference_search::new_node(int32_t cost, int x, int y, Node* parent)
{
    if (m_free_in_block == 0)
    {
        m_allocated_nodes.emplace_back(new Node[k_block_size]);
        m_free_in_block = k_block_size;
    }
    // Takes the next unused slot: with 1024 free the index is 0, leaving 1023. The empty braces
    // null all eight children.
    Node* node = &m_allocated_nodes.back()[k_block_size - m_free_in_block--];
    *node = Node{cost, static_cast<int16_t>(x), static_cast<int16_t>(y), parent, {}};
    return node;
}

void Reference_search::remove_sorted(Node* node)
{
    // Equal priority does not mean the same node, so the range is scanned for this exact pointer.
    // If the pointer is absent, nothing is removed.
    auto range = m_open_sorted.equal_range(node);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (*it == node)
        {
            m_open_sorted.erase(it);
            return;
        }
    }
}

void Reference_search::record_child(Node* parent, Node* child)
{
    // Does nothing if all eight slots are in use.
    for (Node*& slot : parent->children)
    {
        if (!slot)
        {
            slot = child;
            return;
        }
    }
}

void Reference_search::move_under(Node* node, Node* parent)
{
    // Needs a non-null parent. The start node, at cost 0, is never moved, because every step adds
    // a positive cost.
    for (Node*& slot : node->parent->children)
        if (slot == node)
            slot = nullptr;
    node->parent = parent;
    record_child(parent, node);
}

void Reference_search::recost_children(Node* node)
{
    // Gives each child its parent's cost plus one and recurses through the whole subtree.
    for (Node* child : node->children)
    {
        if (!child)
            continue;
        const int32_t cost = node->cost + 1;
        // An open child is taken out of the multiset before its cost changes and put back
        // afterwards, so the set's order stays valid.
        if (cost != child->cost && m_open.count(node_key(child)))
        {
            remove_sorted(child);
            child->cost = cost;
            m_open_sorted.insert(child);
        }
        child->cost = cost;
        recost_children(child);
    }
}

bool Reference_search::find_path(Routing::Cell start, Routing::Cell target, std::deque<Routing::Cell>& path)
{
    if (!nearest_enterable(start) || !nearest_enterable(target))
        return false;
    Node* first = new_node(0, start.x, start.y, nullptr);
    m_open[node_key(first)] = first;
    // The target is stored before the first insert, since the multiset orders nodes by their
    // distance to it.
    m_target_x = static_cast<int16_t>(target.x);
    m_target_y = static_cast<int16_t>(target.y);
    m_open_sorted.insert(first);

    // Neighbour offsets, clockwise from the upper left. A diagonal step costs the same cell cost
    // as a straight one.
    static const int step_x[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    static const int step_y[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    while (!m_open_sorted.empty())
    {
        Node* n = *m_open_sorted.begin();
        // The target is left in the set, so after the loop the set is empty only when every
        // reachable cell was expanded without reaching it.
        if (n->x == m_target_x && n->y == m_target_y)
            break;
        m_open_sorted.erase(m_open_sorted.begin());
        m_open.erase(node_key(n));
        m_closed[node_key(n)] = n;
        for (int d = 0; d < 8; ++d)
        {
            const int x = n->x + step_x[d];
            const int y = n->y + step_y[d];
            const int c = m_map.cell_cost(x, y);
            // Zero or negative cost marks a cell that cannot be entered.
            if (c <= 0)
                continue;
            const int32_t g = n->cost + c;
            const auto open = m_open.find(cell_key(x, y));
            if (open != m_open.end())
            {
                Node* m = open->second;
                if (g >= m->cost)
                    continue;
                // Removed before its cost drops and reinserted afterwards, so its place matches
                // its new priority.
                remove_sorted(m);
                m->cost = g;
                move_under(m, n);
                m_open_sorted.insert(m);
                continue;
            }
            const auto closed = m_closed.find(cell_key(x, y));
            if (closed != m_closed.end())
            {
                Node* m = closed->second;
                if (g >= m->cost)
                    continue;
                // A closed node reached more cheaply stays closed; its new cost is pushed down to
                // its descendants instead.
                m->cost = g;
                move_under(m, n);
                recost_children(m);
                continue;
            }
            Node* m = new_node(g, x, y, n);
            record_child(n, m);
            m_open[node_key(m)] = m;
            m_open_sorted.insert(m);
        }
    }
    if (m_open_sorted.empty())
        return false;
    // Walks parent links from the target back to the start, pushing to the front so the start
    // comes first.
    for (const Node* node = *m_open_sorted.begin(); node; node = node->parent)
        path.push_front(Routing::Cell{node->x, node->y});
    smooth(path);
    return true;
}

// Steps along the longer axis and checks each cell on the line from a to b. The other coordinate
// moves by the summed offset divided by the run, truncated, and each cell must cost exactly 1. For
// example, (0, 0) to (4, 2) checks (0, 0), (1, 0), (2, 1), (3, 1) and (4, 2).
bool Reference_search::line_clear(Routing::Cell a, Routing::Cell b) const
{
    int x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    if (std::abs(x1 - x0) > std::abs(y1 - y0))
    {
        if (x0 > x1)
        {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        int s = 0;
        for (int x = x0; x <= x1; ++x)
        {
            if (m_map.cell_cost(x, y0 + s / (x1 - x0)) != 1)
                return false;
            s += y1 - y0;
        }
        return true;
    }
    if (y0 > y1)
    {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // Equal y here means a and b are the same cell, since |dx| is at most |dy|. The check also
    // keeps the division below from dividing by zero.
    if (y0 == y1)
        return m_map.cell_cost(x0, y0) == 1;
    int s = 0;
    for (int y = y0; y <= y1; ++y)
    {
        if (m_map.cell_cost(x0 + s / (y1 - y0), y) != 1)
            return false;
        s += x1 - x0;
    }
    return true;
}

// From each kept point i, tries the farthest point j first and moves j back until the line between
// them is clear, then drops the points in between. Adjacent points need no check. For example,
// five points whose ends see each other shrink to two.
void Reference_search::smooth(std::deque<Routing::Cell>& path) const
{
    if (path.size() == 1)
        return;
    size_t i = 0;
    size_t j = path.size() - 1;
    while (i != path.size() - 1)
    {
        if (j == i + 1)
        {
            i = j;
            j = path.size() - 1;
        }
        else if (line_clear(path[i], path[j]))
        {
            const auto first = path.begin() + static_cast<std::ptrdiff_t>(i);
            // Erases indices i + 1 through j - 1, so the old path[j] now sits at i + 1, where i
            // moves next.
            path.erase(first + 1, first + static_cast<std::ptrdiff_t>(j - i));
            i = i + 1;
            j = path.size() - 1;
        }
        else
        {
            j = j - 1;
        }
    }
}

} // namespace

// Runs one search in a fresh object and copies the result. path is left as it was when no path
// exists.
bool find_reference_path(const Routing::Map& map, Routing::Cell start, Routing::Cell target,
                         std::vector<Routing::Cell>& path)
{
    std::deque<Routing::Cell> found;
    Reference_search search(map);
    if (!search.find_path(start, target, found))
        return false;
    path.assign(found.begin(), found.end());
    return true;
}
