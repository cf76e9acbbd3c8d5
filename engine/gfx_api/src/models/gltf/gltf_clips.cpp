/*
 * Turns each glTF animation into an Animation_clip whose tracks hold key times and values
 * converted into the model's own space. read_clips walks each animation's channels and keeps only
 * translation, rotation and scale channels aimed at an existing node. It hands each kept channel
 * to read_track, which reads the sampler's two accessors, checks them and converts every stored
 * vector. Any track error ends the whole read, and a clip is still added when none of its channels
 * were kept.
 */
#include "models/gltf/gltf_reading.h"
#include "models/model_file.h"

#include <algorithm>

namespace gltf_reading {

namespace {

bool read_track(const tinygltf::Model& model, const tinygltf::Animation& animation,
                const tinygltf::AnimationChannel& channel, Clip_track& track, std::string& error)
{
    if (channel.sampler < 0 || channel.sampler >= static_cast<int>(animation.samplers.size()))
    {
        error = "an animation channel names a sampler that does not exist";
        return false;
    }
    const tinygltf::AnimationSampler& sampler = animation.samplers[channel.sampler];
    // Any other interpolation name leaves the track's default interpolation.
    if (sampler.interpolation == "STEP")
        track.interpolation = Clip_track::STEP;
    else if (sampler.interpolation == "CUBICSPLINE")
        track.interpolation = Clip_track::CUBIC_SPLINE;
    const int width = track.get_width();
    std::vector<float> values;
    if (!read_floats(model, sampler.input, 1, track.times, error) ||
        !read_floats(model, sampler.output, width, values, error))
        return false;
    // Cubic-spline keys store an in-tangent, a value and an out-tangent, so each key takes three
    // widths: 5 rotation keys need 5 * 3 * 4 = 60 floats. Surplus values are dropped by the resize
    // below.
    const size_t per_key = (track.interpolation == Clip_track::CUBIC_SPLINE ? 3 : 1) * width;
    if (values.size() < track.times.size() * per_key)
    {
        error = "an animation sampler has fewer values than keys";
        return false;
    }
    values.resize(track.times.size() * per_key);
    // The negated test also rejects NaN times; equal neighbouring times are allowed.
    for (size_t i = 1; i < track.times.size(); ++i)
        if (!(track.times[i] >= track.times[i - 1]))
        {
            error = "the key times of an animation sampler decrease";
            return false;
        }
    track.values.resize(values.size());
    // Steps one vector at a time, so the tangents of a cubic spline are converted exactly like its
    // values.
    for (size_t at = 0; at < values.size(); at += width)
    {
        const float* v = values.data() + at;
        float* out = track.values.data() + at;
        if (track.path == Clip_track::ROTATION)
        {
            // Tangents are converted by the same linear change, unnormalised.
            const Quaternion q{v[2], v[0], v[1], v[3]};
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        }
        else
        {
            const Vector3 p = track.path == Clip_track::TRANSLATION ? to_model_point(v[0], v[1], v[2])
                                                                     : to_model_scale(v[0], v[1], v[2]);
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
        }
    }
    return true;
}

} // namespace

bool read_clips(const tinygltf::Model& model, Model_file& file, std::string& error)
{
    for (const tinygltf::Animation& animation : model.animations)
    {
        Animation_clip clip;
        clip.name = animation.name;
        for (const tinygltf::AnimationChannel& channel : animation.channels)
        {
            Clip_track track;
            if (channel.target_path == "translation")
                track.path = Clip_track::TRANSLATION;
            else if (channel.target_path == "rotation")
                track.path = Clip_track::ROTATION;
            else if (channel.target_path == "scale")
                track.path = Clip_track::SCALE;
            else
                continue;
            // Channels aimed at a missing node are dropped without failing the read.
            if (channel.target_node < 0 || channel.target_node >= static_cast<int>(model.nodes.size()))
                continue;
            track.bone_name = node_name(model, channel.target_node);
            if (!read_track(model, animation, channel, track, error))
                return false;
            // The clip lasts until the latest final key over all its tracks; a clip without keys
            // keeps its initial duration.
            if (!track.times.empty())
                clip.duration = std::max(clip.duration, track.times.back());
            clip.tracks.push_back(std::move(track));
        }
        file.clips.push_back(std::move(clip));
    }
    return true;
}

} // namespace gltf_reading
