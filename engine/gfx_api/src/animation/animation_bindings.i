/* Animation trees and their nodes. Nodes belong to the tree they are made
 * for: their script objects own nothing, and nothing deletes a node but its
 * tree. Only the script operations are declared here. */
%{
#include "animation/anim_tree.h"
#include "animation/anim_tree_animation.h"
#include "animation/anim_tree_blend.h"
#include "animation/anim_tree_crossfade.h"
#include "animation/anim_tree_view_direction.h"
#include "characters/character.h"
%}

enum Anim_tree_node_type
{
    ANIM_TREE_ANIMATION = 0,
    ANIM_TREE_CROSSFADE = 1,
    ANIM_TREE_BLEND = 2,
    ANIM_TREE_CROSSFADE_SUBTREE = 3,
    ANIM_TREE_VIEW_DIRECTION = 4
};

class Animation;
class Granny_object;
class Anim_tree_node;
struct Track_mask;
typedef std::vector<Vector3> Targets;

/* A node handed to a script comes as its own kind, so that the kind's
 * operations are at hand (get_node("move").set_max_weight(...)). */
%typemap(out) Anim_tree_node*, Anim_tree_crossfade* get_deepest_crossfade {
  Anim_tree_node* node = $1;
  if (auto* leaf = dynamic_cast<Anim_tree_animation*>(node))
    $result = SWIG_NewPointerObj(SWIG_as_voidptr(leaf), $descriptor(Anim_tree_animation*), 0);
  else if (auto* subtree = dynamic_cast<Anim_tree_crossfade_subtree*>(node))
    $result = SWIG_NewPointerObj(SWIG_as_voidptr(subtree), $descriptor(Anim_tree_crossfade_subtree*), 0);
  else if (auto* crossfade = dynamic_cast<Anim_tree_crossfade*>(node))
    $result = SWIG_NewPointerObj(SWIG_as_voidptr(crossfade), $descriptor(Anim_tree_crossfade*), 0);
  else if (auto* blend = dynamic_cast<Anim_tree_blend*>(node))
    $result = SWIG_NewPointerObj(SWIG_as_voidptr(blend), $descriptor(Anim_tree_blend*), 0);
  else if (auto* view = dynamic_cast<Anim_tree_view_direction*>(node))
    $result = SWIG_NewPointerObj(SWIG_as_voidptr(view), $descriptor(Anim_tree_view_direction*), 0);
  else
    $result = SWIG_NewPointerObj(SWIG_as_voidptr(node), $descriptor(Anim_tree_node*), 0);
}

/* The model a tree poses comes as what it is: a character with its walker
 * and identifier, or a plain model object. */
%typemap(out) Granny_object* get_object, Granny_object* get_granny_object {
  Granny_object* model = $1;
  if (auto* character = dynamic_cast<Character*>(model))
    $result = SWIG_NewPointerObj(SWIG_as_voidptr(character), $descriptor(Character*), 0);
  else
    $result = SWIG_NewPointerObj(SWIG_as_voidptr(model), $descriptor(Granny_object*), 0);
}

%nodefaultctor Anim_tree;
%nodefaultdtor Anim_tree;
class Anim_tree
{
public:
    bool set_root(Anim_tree_node* node);
    Anim_tree_node* get_root() const;
    Anim_tree_node* get_node(const std::string& name) const;
    bool has_node(const std::string& name) const;
    void rotate(float duration, float direction, float delay = 0.0f);
    bool is_rotating() const;
    bool is_fading() const;
    void cancel_fades();
    Granny_object* get_object() const;
};

%nodefaultctor Anim_tree_node;
%nodefaultdtor Anim_tree_node;
class Anim_tree_node
{
public:
    virtual void set_weight(float weight, bool cancel_fades);
    virtual float get_weight() const;
    virtual bool add_node(Anim_tree_node* child);
    virtual bool remove_node(Anim_tree_node* child);
    void fade_in(float duration, float target = 1.0f, float delay = 0.0f);
    void fade_out(float duration, float target = 0.0f, float delay = 0.0f);
    void cancel_fades();
    Anim_tree* get_animation_tree() const;
    Granny_object* get_granny_object() const;
    const std::string& get_node_name() const;
    virtual int get_type() const;
    virtual int get_child_count() const;
    virtual Anim_tree_node* get_child(int index) const;
};

/* Script-made nodes are the tree's from the start. */
%define %tree_owned_node(CLASS)
%refusing_constructor(CLASS)
%feature("pythonappend") CLASS::CLASS %{
        self.thisown = False
%}
%nodefaultdtor CLASS;
%enddef

%tree_owned_node(Anim_tree_animation)
class Anim_tree_animation : public Anim_tree_node
{
public:
    Anim_tree_animation(Anim_tree* tree, const std::string& name, Animation* animation);
    virtual bool add_node(Anim_tree_node* child);
    virtual bool remove_node(Anim_tree_node* child);
    void set_animation_speed(float speed);
    Animation* get_animation() const;
    float get_animation_move_distance() const;
    bool set_relative_progress(float progress);
    float get_relative_progress() const;
    void set_looping(bool looping);
    virtual int get_type() const;
    virtual int get_child_count() const;
    virtual Anim_tree_node* get_child(int index) const;
};

%tree_owned_node(Anim_tree_blend)
class Anim_tree_blend : public Anim_tree_node
{
public:
    Anim_tree_blend(Anim_tree* tree, const std::string& name);
    virtual bool add_node(Anim_tree_node* child);
    virtual bool remove_node(Anim_tree_node* child);
    virtual int get_type() const;
    virtual int get_child_count() const;
    virtual Anim_tree_node* get_child(int index) const;
    void set_max_weight(float weight);
};

%tree_owned_node(Anim_tree_crossfade)
class Anim_tree_crossfade : public Anim_tree_node
{
public:
    Anim_tree_crossfade(Anim_tree* tree, const std::string& name, Track_mask* mask = nullptr);
    virtual bool add_node(Anim_tree_node* child);
    virtual bool remove_node(Anim_tree_node* child);
    virtual int get_type() const;
    virtual int get_child_count() const;
    virtual Anim_tree_node* get_child(int index) const;
};

%tree_owned_node(Anim_tree_crossfade_subtree)
class Anim_tree_crossfade_subtree : public Anim_tree_crossfade
{
public:
    Anim_tree_crossfade_subtree(Anim_tree* tree, const std::string& name, Track_mask* mask = nullptr);
    virtual bool add_node(Anim_tree_node* child);
    virtual bool remove_node(Anim_tree_node* child);
    virtual int get_type() const;
    void add_animation_to_list(Animation* animation, const std::string& name);
    bool build_sub_tree(bool open_end = false);
    int get_count_animation_nodes() const;
    Anim_tree_animation* get_animation_node(int index) const;
    Anim_tree_crossfade* get_deepest_crossfade() const;
    bool remove_animation(const std::string& name);
};

%tree_owned_node(Anim_tree_view_direction)
class Anim_tree_view_direction : public Anim_tree_node
{
public:
    Anim_tree_view_direction(Anim_tree* tree, const std::string& name);
    virtual bool add_node(Anim_tree_node* child);
    virtual bool remove_node(Anim_tree_node* child);
    virtual int get_child_count() const;
    virtual Anim_tree_node* get_child(int index) const;
    virtual int get_type() const;
    void set_eye_animations(Anim_tree_node* node0, Anim_tree_node* node1, Anim_tree_node* node2,
                            Anim_tree_node* node3);
    void set_head_animations(Anim_tree_node* node0, Anim_tree_node* node1, Anim_tree_node* node2,
                             Anim_tree_node* node3);
    bool set_eye_bone(const std::string& name);
    bool set_direction_bone(const std::string& name);
    void set_targets(const Targets& targets);
};

%clear Anim_tree_node*, Anim_tree_crossfade* get_deepest_crossfade;
