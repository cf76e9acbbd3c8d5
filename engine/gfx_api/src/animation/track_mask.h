#pragma once

#include <vector>

// A weight per bone of a skeleton (0 to 1): the part of the skeleton a masked
// crossfade reaches. Made from the bones' extended data when a model loads.
struct Track_mask
{
    std::vector<float> weights;

    float get_weight(int bone) const
    {
        return bone >= 0 && bone < static_cast<int>(weights.size()) ? weights[bone] : 0.0f;
    }
};
