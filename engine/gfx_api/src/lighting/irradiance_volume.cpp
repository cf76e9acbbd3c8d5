/*
 * Loads an irradiance volume from a flat byte layout and samples it at points. read takes a sample
 * count, the samples, then an octree of cells stored depth first, each with a subdivision flag,
 * eight cell bytes, corner sample indices and corner positions. sample descends through find_leaf
 * to the leaf containing a point and blends its eight corner samples trilinearly. evaluate turns a
 * sample's nine coefficients per channel into a colour for a normal, and light_colour divides
 * weighted colour by weight per channel.
 */
#include "lighting/irradiance_volume.h"

#include "core/assertion.h"
#include "core/log.h"

#include <cmath>
#include <cstring>

namespace {

const char* const k_module = "irradiance";

void accumulate(float* sum, const float* values, int count, float weight)
{
    for (int i = 0; i < count; ++i)
        sum[i] += weight * values[i];
}

void accumulate(Vector3& sum, const Vector3& value, float weight)
{
    sum.x += weight * value.x;
    sum.y += weight * value.y;
    sum.z += weight * value.z;
}

// The fraction of the way from `low` to `high`; a flat range is crossed
// half way, so that both of its sides count.
float fraction(float value, float low, float high)
{
    const float extent = high - low;
    return extent != 0.0f ? (value - low) / extent : 0.5f;
}

} // namespace

// Reads the file's fields in order from its bytes; every read must find
// all its bytes before the end.
class Irradiance_volume::Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool bytes(void* buffer, size_t count)
    {
        // Compared against the bytes remaining rather than as m_position + count, so a huge count
        // cannot wrap around; the position never passes the size.
        if (count > m_size - m_position)
            return false;
        std::memcpy(buffer, m_data + m_position, count);
        m_position += count;
        return true;
    }

    bool floats(float* values, int count) { return bytes(values, sizeof(float) * size_t(count)); }

    bool vector(Vector3& v)
    {
        float values[3];
        if (!floats(values, 3))
            return false;
        v = Vector3(values[0], values[1], values[2]);
        return true;
    }

    // Bytes not yet read, used to check the sample count before any memory is reserved.
    size_t left() const { return m_size - m_position; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

Irradiance_volume::Irradiance_volume() = default;

Irradiance_volume::~Irradiance_volume() = default;

// Frees the octree below the root and zeroes the root, leaving no samples, so find_leaf finds
// nothing.
void Irradiance_volume::clear()
{
    m_samples.clear();
    collapse(m_root);
    std::memset(m_root.cell_bytes, 0, sizeof m_root.cell_bytes);
    std::memset(m_root.corner_samples, 0, sizeof m_root.corner_samples);
    for (Vector3& corner : m_root.corners)
        corner = Vector3();
}

bool Irradiance_volume::read(const void* data, size_t size, const std::string& name)
{
    clear();
    // A null buffer reads as empty, so the first read fails instead of touching it.
    Reader reader(static_cast<const uint8_t*>(data), data ? size : 0);
    // Read in host byte order; the size check below multiplies in 64 bits so that count times
    // k_sample_bytes cannot wrap.
    uint32_t count = 0;
    // The count must fit the file before anything is reserved for it.
    if (!reader.bytes(&count, 4) || uint64_t(count) * k_sample_bytes > reader.left())
    {
        REFUSE(k_module, "irradiance volume %s: too short for its samples", name.c_str());
        return false;
    }
    // Each sample is read in order: position, nine floats each for red, green and blue, then
    // colour weight, weighted colour and light direction.
    m_samples.resize(count);
    for (Irradiance_sample& s : m_samples)
        if (!(reader.vector(s.position) && reader.floats(s.red, 9) && reader.floats(s.green, 9) &&
              reader.floats(s.blue, 9) && reader.vector(s.colour_weight) && reader.vector(s.weighted_colour) &&
              reader.vector(s.light_direction)))
        {
            REFUSE(k_module, "irradiance volume %s: too short for its samples", name.c_str());
            clear();
            return false;
        }
    // The octree comes after the samples, so each corner index can be checked against the known
    // sample count.
    const char* problem = read_cell(reader, m_root, 0);
    if (problem)
    {
        REFUSE(k_module, "irradiance volume %s: %s", name.c_str(), problem);
        clear();
        return false;
    }
    LOG_INFO(k_module, "irradiance volume %s: %u samples", name.c_str(), count);
    return true;
}

const char* Irradiance_volume::read_cell(Reader& reader, Irradiance_cell& cell, int depth)
{
    // The depth check comes before any read, so nested subdivision flags cannot recurse without
    // limit; the root is depth 0.
    if (depth > k_max_depth)
        return "octree deeper than 32 levels";
    uint8_t flag = 0;
    if (!reader.bytes(&flag, 1) || !reader.bytes(cell.cell_bytes, 8) ||
        !reader.bytes(cell.corner_samples, sizeof cell.corner_samples))
        return "ends inside a cell";
    for (Vector3& corner : cell.corners)
        if (!reader.vector(corner))
            return "ends inside a cell";
    for (uint32_t index : cell.corner_samples)
        if (index >= m_samples.size())
            return "corner sample index beyond the samples";
    // A zero flag marks a leaf; any other value means eight children follow, read in child index
    // order.
    if (flag == 0)
        return nullptr;
    // subdivide derives each child's corners from the parent's bounds, but the recursive read then
    // overwrites them with the stored corners.
    subdivide(cell);
    for (std::unique_ptr<Irradiance_cell>& child : cell.children)
        if (const char* problem = read_cell(reader, *child, depth + 1))
            return problem;
    return nullptr;
}

void Irradiance_volume::subdivide(Irradiance_cell& cell)
{
    ENGINE_ASSERT(!cell.subdivided);
    const Vector3 low = cell.min(), high = cell.max();
    const Vector3 mid = (low + high) * 0.5f;
    for (int j = 0; j < 8; ++j)
    {
        auto child = std::make_unique<Irradiance_cell>();
        // Child index bits pick halves: 4 selects upper x, 2 upper y, 1 upper z; child 5, for
        // example, spans mid.x to high.x, low.y to mid.y and mid.z to high.z.
        const Vector3 child_low(j & 4 ? mid.x : low.x, j & 2 ? mid.y : low.y, j & 1 ? mid.z : low.z);
        const Vector3 child_high(j & 4 ? high.x : mid.x, j & 2 ? high.y : mid.y, j & 1 ? high.z : mid.z);
        // Corners use the same bit order, so corner 0 sits at child_low and corner 7 at
        // child_high.
        for (int k = 0; k < 8; ++k)
            child->corners[k] = Vector3(k & 4 ? child_high.x : child_low.x, k & 2 ? child_high.y : child_low.y,
                                        k & 1 ? child_high.z : child_low.z);
        cell.children[j] = std::move(child);
    }
    cell.subdivided = true;
}

// Releases the subtree depth first; the cell itself stays, only its children go.
void Irradiance_volume::collapse(Irradiance_cell& cell)
{
    for (std::unique_ptr<Irradiance_cell>& child : cell.children)
    {
        if (child)
            collapse(*child);
        child.reset();
    }
    cell.subdivided = false;
}

const Irradiance_cell* Irradiance_volume::find_leaf(const Vector3& p) const
{
    // An empty volume's root is a point with no samples to blend.
    if (m_samples.empty())
        return nullptr;
    const Irradiance_cell* cell = &m_root;
    for (;;)
    {
        const Vector3& low = cell->min();
        const Vector3& high = cell->max();
        // A point outside this cell's box, including outside the root, finds no leaf; points on a
        // face count as inside.
        if (p.x < low.x || p.y < low.y || p.z < low.z || p.x > high.x || p.y > high.y || p.z > high.z)
            return nullptr;
        if (!cell->subdivided)
            return cell;
        const Vector3 mid = (low + high) * 0.5f;
        // Same child numbering as subdivide; a point exactly on a midpoint goes to the upper half.
        cell = cell->children[(p.x >= mid.x ? 4 : 0) | (p.y >= mid.y ? 2 : 0) | (p.z >= mid.z ? 1 : 0)].get();
    }
}

bool Irradiance_volume::sample(const Vector3& point, Irradiance_sample& result) const
{
    result.position = point;
    std::memset(result.red, 0, sizeof result.red);
    std::memset(result.green, 0, sizeof result.green);
    std::memset(result.blue, 0, sizeof result.blue);
    const Irradiance_cell* leaf = find_leaf(point);
    if (!leaf)
    {
        // With no leaf, the coefficients stay zero and colour weight and weighted colour are one,
        // so light_colour gives (1, 1, 1).
        result.colour_weight = Vector3(1, 1, 1);
        result.weighted_colour = Vector3(1, 1, 1);
        return false;
    }
    // Position inside the leaf box per axis, 0 at min and 1 at max; x = 3 in a leaf spanning 2 to
    // 6 gives 0.25.
    const float fx = fraction(point.x, leaf->min().x, leaf->max().x);
    const float fy = fraction(point.y, leaf->min().y, leaf->max().y);
    const float fz = fraction(point.z, leaf->min().z, leaf->max().z);
    result.colour_weight = Vector3();
    result.weighted_colour = Vector3();
    result.light_direction = Vector3();
    for (int k = 0; k < 8; ++k)
    {
        // Trilinear weights in corner bit order, summing to 1; fx = 0.25 with fy = fz = 0 gives
        // 0.75 to corner 0 and 0.25 to corner 4.
        const float w = (k & 4 ? fx : 1 - fx) * (k & 2 ? fy : 1 - fy) * (k & 1 ? fz : 1 - fz);
        const Irradiance_sample& s = m_samples[leaf->corner_samples[k]];
        accumulate(result.red, s.red, 9, w);
        accumulate(result.green, s.green, 9, w);
        accumulate(result.blue, s.blue, 9, w);
        accumulate(result.colour_weight, s.colour_weight, w);
        accumulate(result.weighted_colour, s.weighted_colour, w);
        accumulate(result.light_direction, s.light_direction, w);
    }
    // Blending changes the direction's length, so it is rescaled to unit length.
    result.light_direction.normalize();
    return true;
}

Vector3 Irradiance_volume::light_colour(const Irradiance_sample& s)
{
    // A zero weight gives 1 for that channel instead of dividing by zero; weighted colour 0.5 over
    // weight 2 gives 0.25.
    auto ratio = [](float colour, float weight) { return weight != 0.0f ? colour / weight : 1.0f; };
    return Vector3(ratio(s.weighted_colour.x, s.colour_weight.x), ratio(s.weighted_colour.y, s.colour_weight.y),
                   ratio(s.weighted_colour.z, s.colour_weight.z));
}

Vector3 Irradiance_volume::evaluate(const Irradiance_sample& s, const Vector3& n)
{
    // The constants and terms of set_irradiance and the effect's shader.
    const float k = 1.7724539f;
    const float c0 = 1.0f / (2.0f * k);
    const float c1 = std::sqrt(3.0f) / (3.0f * k);
    const float c2 = std::sqrt(15.0f) / (8.0f * k);
    const float c3 = std::sqrt(5.0f) / (16.0f * k);
    const float c4 = c2 / 2.0f;
    // Combines the constant, linear and quadratic terms of one channel's nine coefficients for the
    // normal n, which is used as given without normalizing.
    auto channel = [&](const float* l) {
        const float linear = -c1 * l[3] * n.x - c1 * l[1] * n.y + c1 * l[2] * n.z + c0 * l[0] - c3 * l[6];
        const float squares =
            c2 * l[4] * n.x * n.y - c2 * l[5] * n.y * n.z + 3.0f * c3 * l[6] * n.z * n.z - c2 * l[7] * n.z * n.x;
        return linear + squares + c4 * l[8] * (n.x * n.x - n.y * n.y);
    };
    return Vector3(channel(s.red), channel(s.green), channel(s.blue));
}
