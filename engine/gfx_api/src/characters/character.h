#pragma once

#include "models/granny_object.h"

#include <memory>
#include <string>

class Char_move;

// A model object that walks: an identifier, a walker (`Char_move`) and the
// bones of its feet ("Bip01 L Toe0" and "Bip01 R Toe0", -1 where the
// skeleton has none). Adventure scenes create and own their characters.
//
// Each game step (`update`) the animation tree advances first, moving the
// placement by the clips' root motion; the walker then turns that motion
// into progress along its walk curve.
class Character : public Granny_object
{
public:
    explicit Character(const std::string& identifier);
    ~Character() override;

    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    void update(float elapsed) override;

    Char_move* get_char_move() const { return m_char_move.get(); }
    int get_foot_bone_left() const { return m_foot_bone_left; }
    int get_foot_bone_right() const { return m_foot_bone_right; }
    const std::string& get_identifier() const { return m_identifier; }

protected:
    void on_model_loaded() override;

private:
    std::string m_identifier;
    std::unique_ptr<Char_move> m_char_move;
    int m_foot_bone_left = -1;
    int m_foot_bone_right = -1;
};
