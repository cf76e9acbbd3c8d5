#pragma once

#include <vector>

class Render_context;

// Something drawn at a fixed point of the frame: particle systems, script
// objects.
class Renderable
{
public:
    virtual ~Renderable() = default;
    virtual void render(Render_context* render_context) = 0;
};

// An ordered list of renderables, not owned, drawn one after the other with
// the same render context. The game hub owns one, drawn after the scene's
// characters.
class Render_group : public Renderable
{
public:
    void render(Render_context* render_context) override;
    // Null items are refused (logged, false).
    bool add(Renderable* item);
    // Inserts `item` directly before `before`; refused (logged, false) when
    // `before` is not a member.
    bool insert(Renderable* item, Renderable* before);
    // Removes the first occurrence; refused (logged, false) when absent.
    bool remove(Renderable* item);
    const std::vector<Renderable*>& get_items() const { return m_items; }

private:
    std::vector<Renderable*> m_items;
};
