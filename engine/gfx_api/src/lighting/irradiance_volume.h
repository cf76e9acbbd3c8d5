#pragma once

#include "math/math_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One light sample of a volume: second-order spherical-harmonic radiance
// coefficients L0 ... L8 per colour channel, in the basis and signs that
// `Adventure_render::set_irradiance` takes (L1 ~ -y, L2 ~ z, L3 ~ -x,
// L4 ~ xy, L5 ~ -yz, L6 ~ 3z^2 - 1, L7 ~ -xz, L8 ~ x^2 - y^2 of the
// direction in the engine's world frame); a light colour kept as a weighted
// colour with its weight, so that blends of samples stay weighted averages;
// and the direction towards the dominant light.
struct Irradiance_sample
{
    Vector3 position;
    float red[9] = {};
    float green[9] = {};
    float blue[9] = {};
    Vector3 colour_weight;
    Vector3 weighted_colour;
    Vector3 light_direction;
};

// A cell of the octree. Corner and child number k (0-7) take the high side
// of x with bit 4, of y with bit 2, of z with bit 1: corner 0 is the
// minimum, corner 7 the maximum of the cell's box.
struct Irradiance_cell
{
    bool subdivided = false;
    std::unique_ptr<Irradiance_cell> children[8];
    // Kept from the file; their meaning is not defined.
    uint8_t cell_bytes[8] = {};
    uint32_t corner_samples[8] = {};
    Vector3 corners[8];

    const Vector3& min() const { return corners[0]; }
    const Vector3& max() const { return corners[7]; }
};

// Precomputed light of a scene's space: samples at the corners of the cells
// of an octree. Sampling at a point blends the eight corner samples of the
// leaf cell that holds it. Loaded on the load worker, sampled on the main
// thread; it has no lock, so nobody samples a volume while it loads.
//
// File (little-endian): the sample count N (32 bits); N samples of 156 bytes
// (position, red, green and blue coefficients, colour weight, weighted
// colour, light direction: 39 floats); then the cells depth first, root
// first, 137 bytes each (subdivided flag byte, 8 cell bytes, 8 corner
// sample indices of 32 bits, 8 corner positions of 3 floats), a subdivided
// cell followed at once by the subtrees of its children 0 to 7.
class Irradiance_volume
{
public:
    static constexpr int k_sample_bytes = 156;
    static constexpr int k_cell_bytes = 137;
    // Deeper trees are refused: real volumes have a few levels, and the
    // reader descends recursively.
    static constexpr int k_max_depth = 32;

    // Empty: the root's box is the point (0, 0, 0), no samples.
    Irradiance_volume();
    ~Irradiance_volume();

    // Replaces samples and tree by those of the resource. False (logged)
    // when the resource is missing, ends early, or holds a corner index
    // beyond the samples or a tree deeper than k_max_depth; the volume is
    // then empty.
    bool load(const std::string& resource_id);
    // The same from the bytes of a file; `name` goes into the log.
    bool read(const void* data, size_t size, const std::string& name);

    // The blend of the eight corner samples of the leaf that holds `point`,
    // with the light direction normalised; true when there is such a leaf.
    // Outside the volume: coefficients 0, colour weight and weighted colour
    // (1, 1, 1), the light direction left as it was, false. A leaf that is
    // flat on an axis blends its two sides equally there.
    bool sample(const Vector3& point, Irradiance_sample& result) const;

    // The light colour of a sample: weighted colour / colour weight, per
    // component; a component of weight 0 gives 1.
    static Vector3 light_colour(const Irradiance_sample& sample);

    // The light that the effect "adventure_solid_irr" gives a surface of
    // unit normal `normal` under this sample, per channel (irradiance / pi):
    // what a white surface shows.
    static Vector3 evaluate(const Irradiance_sample& sample, const Vector3& normal);

    const std::vector<Irradiance_sample>& get_samples() const { return m_samples; }

private:
    class Reader;

    // Splits a leaf into eight children covering its octants.
    static void subdivide(Irradiance_cell& cell);
    static void collapse(Irradiance_cell& cell);
    void clear();
    // What is wrong with the cell's subtree, or null.
    const char* read_cell(Reader& reader, Irradiance_cell& cell, int depth);
    const Irradiance_cell* find_leaf(const Vector3& point) const;

    Irradiance_cell m_root;
    std::vector<Irradiance_sample> m_samples;
};
