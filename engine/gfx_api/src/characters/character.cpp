/*
 * Steps a character and looks up its foot bones once the model has loaded.
 */
#include "characters/character.h"

#include "characters/char_move.h"

Character::Character(const std::string& identifier)
    : m_identifier(identifier), m_char_move(std::make_unique<Char_move>(this))
{
}

Character::~Character() = default;

void Character::update(float elapsed)
{
    // Recorded before the animation advances, so the walker can measure the root motion this step
    // adds.
    m_char_move->set_previous_placement(get_transform());
    Granny_object::update(elapsed);
    m_char_move->update(elapsed);
}

void Character::on_model_loaded()
{
    m_foot_bone_left = get_bone_index("Bip01 L Toe0");
    m_foot_bone_right = get_bone_index("Bip01 R Toe0");
}
