#pragma once

#include <map>
#include <memory>
#include <string>

class Animation_clip;
class Model_file;

// A model file's content as scripts and models use it, keyed by resource id:
// the file (shared by every id naming it) and the clip in use, the first of
// the file, or with an id "file.glb#Name" the clip of that name.
class Animation
{
public:
    // The clip's length in seconds; 0 without a clip.
    float get_animation_length() const { return m_length; }

    const std::string& get_resource_id() const { return m_resource_id; }
    const Model_file* get_file() const { return m_file.get(); }
    const std::shared_ptr<const Model_file>& get_shared_file() const { return m_file; }
    // Null when the file holds no clip.
    const Animation_clip* get_clip() const;

private:
    friend class Animation_manager;

    std::string m_resource_id;
    std::shared_ptr<const Model_file> m_file;
    int m_clip = -1;
    float m_length = 0.0f;
};

// The cache of model files: every `Animation` lives here until the manager
// is released; a file is read once however many ids name it. Made and
// released by the game hub.
class Animation_manager
{
public:
    // Refused (logged, null) when there is one already.
    static Animation_manager* init_instance();
    // Null (logged) without one.
    static Animation_manager* get_instance();
    static bool has_instance() { return m_animation_manager != nullptr; }
    static void release();

    // The cached entry, or a new one read from the resource. Refused (logged,
    // null) for a file that cannot be read or a clip name it lacks.
    Animation* get_animation(const std::string& resource_id);

private:
    Animation_manager() = default;
    ~Animation_manager();
    std::shared_ptr<const Model_file> get_file(const std::string& file_id);

    static Animation_manager* m_animation_manager;
    std::map<std::string, std::unique_ptr<Animation>> m_animations;
    std::map<std::string, std::shared_ptr<const Model_file>> m_files;
};
