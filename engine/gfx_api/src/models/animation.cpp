/*
 * Holds the single Animation_manager and its cache. get_animation splits a resource id into a file
 * id and a clip name, and get_file reads each file id once and keeps it shared. Each Animation
 * then holds that shared file with the index and length of its clip. init_instance must run before
 * get_instance returns anything, and release deletes the manager together with every cached
 * Animation.
 */
#include "models/animation.h"

#include "core/assertion.h"
#include "core/log.h"
#include "models/model_file.h"

namespace {

const char* const k_module = "model";

} // namespace

Animation_manager* Animation_manager::m_animation_manager = nullptr;

const Animation_clip* Animation::get_clip() const
{
    // The clip index stays -1 when the file has no clips, so this check keeps an empty file from
    // indexing its clips.
    return m_file && m_clip >= 0 ? &m_file->clips[m_clip] : nullptr;
}

Animation_manager* Animation_manager::init_instance()
{
    // A second call finds the instance already set and returns null instead of replacing it.
    if (!DATA_CHECK(m_animation_manager == NULL))
        return nullptr;
    m_animation_manager = new Animation_manager();
    return m_animation_manager;
}

Animation_manager* Animation_manager::get_instance()
{
    DATA_CHECK(m_animation_manager != NULL);
    return m_animation_manager;
}

void Animation_manager::release()
{
    ENGINE_ASSERT(m_animation_manager != NULL);
    delete m_animation_manager;
    m_animation_manager = nullptr;
}

Animation_manager::~Animation_manager() = default;

std::shared_ptr<const Model_file> Animation_manager::get_file(const std::string& file_id)
{
    // Files are cached by file id, so "a.glb#Walk" and "a.glb#Run" share one read of "a.glb".
    const auto cached = m_files.find(file_id);
    if (cached != m_files.end())
        return cached->second;
    std::string error;
    std::shared_ptr<const Model_file> file = Model_file::read_resource(file_id, error);
    // A failed read is not cached, so the next request for the same id tries to read the file
    // again.
    if (!file)
    {
        REFUSE("assert", "Assertion failed! (m_animation != 0). %s: %s", file_id.c_str(), error.c_str());
        return nullptr;
    }
    LOG_INFO(k_module, "read %s: %d bones, %zu meshes, %zu clips", file_id.c_str(), file->skeleton.get_bone_count(),
             file->meshes.size(), file->clips.size());
    m_files[file_id] = file;
    return file;
}

Animation* Animation_manager::get_animation(const std::string& resource_id)
{
    const auto cached = m_animations.find(resource_id);
    if (cached != m_animations.end())
        return cached->second.get();

    // The last '#' splits the id: "a.glb#Walk" gives file "a.glb" and clip "Walk", and an id
    // without '#' names the whole file.
    const size_t hash = resource_id.rfind('#');
    const std::string file_id = hash == std::string::npos ? resource_id : resource_id.substr(0, hash);
    std::shared_ptr<const Model_file> file = get_file(file_id);
    if (!file)
        return nullptr;
    auto animation = std::make_unique<Animation>();
    animation->m_resource_id = resource_id;
    animation->m_file = file;
    if (hash != std::string::npos)
    {
        const std::string clip_name = resource_id.substr(hash + 1);
        animation->m_clip = file->find_clip(clip_name);
        // An unknown clip name is refused before the Animation is cached, although get_file has
        // already cached the file itself.
        if (animation->m_clip < 0)
        {
            REFUSE(k_module, "%s has no clip \"%s\"", file_id.c_str(), clip_name.c_str());
            return nullptr;
        }
    }
    else if (!file->clips.empty())
        animation->m_clip = 0;
    if (animation->m_clip >= 0)
        animation->m_length = file->clips[animation->m_clip].duration;
    // The pointer stays valid after the move because the map keeps owning the object until the
    // manager is released.
    Animation* result = animation.get();
    m_animations[resource_id] = std::move(animation);
    return result;
}
