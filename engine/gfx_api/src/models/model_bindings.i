/* Model objects, the model file cache and the model checks. Only the
 * script operations are declared here. */
%{
#include "models/animation.h"
#include "models/granny_object.h"
#include "models/granny_sanity_check.h"
#include "animation/track_mask.h"
%}

/* Files live in the cache until the game hub goes. */
%nodefaultctor Animation;
%nodefaultdtor Animation;
class Animation
{
public:
    float get_animation_length() const;
};

%nodefaultctor Animation_manager;
%nodefaultdtor Animation_manager;
%script_precondition(Animation_manager::get_instance, Animation_manager::has_instance(), "m_animation_manager != NULL")
class Animation_manager
{
public:
    static Animation_manager* get_instance();
    Animation* get_animation(const std::string& resource_id);
};

/* Skeletons and track masks are handed around as opaque objects. */
class Model_skeleton;
struct Track_mask;
class Anim_tree;

class Granny_object
{
public:
    Granny_object();
    virtual ~Granny_object();
    virtual void render();
    virtual void update(float elapsed);
    bool load_granny_file(const std::string& resource_id);
    Matrix get_transform() const;
    void get_transform(Matrix& transform) const;
    void set_transform(const Matrix& transform);
    float get_x() const;
    float get_y() const;
    void set_position(float x, float y);
    void set_z_offset(float z_offset);
    float get_z_offset() const;
    void set_z_absolute(float z);
    float get_z_absolute() const;
    float get_model_z() const;
    void set_direction(float angle);
    float get_direction() const;
    void rotate(float duration, float direction, float delay = 0.0f);
    bool set_scale(float scale);
    float get_scale() const;
    int get_bone_index(const std::string& name) const;
    bool get_bone_transform(int index, Matrix& transform);
    const Model_skeleton* get_skeleton() const;
    Track_mask* get_track_mask(const std::string& name) const;
    Stringvec list_track_masks() const;
    Anim_tree* get_animation_tree() const;
    void set_visible(bool visible);
    bool get_visible() const;
    void set_enable_shadow(bool enable);
    bool get_enable_shadow() const;
    void set_block_routing(bool block);
    bool get_block_routing() const;
    void reset();
    std::string get_resource_id() const;
    void get_bounding_box(Vector3& min, Vector3& max);
};

class Granny_sanity_check_report
{
public:
    Granny_sanity_check_report();
    explicit Granny_sanity_check_report(int32_t error_code);
    virtual ~Granny_sanity_check_report();
    int32_t get_error_code() const;
    int get_error_param_count() const;
    std::string get_error_param(int index) const;
    void add_error_param(const std::string& param);
};

/* A report is a copy the script owns. */
%newobject Granny_sanity_check::get_error;
class Granny_sanity_check
{
public:
    Granny_sanity_check();
    virtual ~Granny_sanity_check();
    bool load_granny_file(const std::string& path);
    bool load_granny_animation_file(const std::string& path);
    int get_error_count() const;
    Granny_sanity_check_report* get_error(int index) const;
    void clear_errors();
};
