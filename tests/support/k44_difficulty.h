// k44_difficulty.h -- the K44 difficulty as the guards read it: the selected difficulty 3 with the
// multipliers and reaction speed a test chooses, and back to difficulty 0 with the sliders' start values.
#pragma once
#include "game/front/front_rules.h"
#include "game/lv/lv.h"

namespace testsupport {

// What the guards' getters answer on the K44 difficulty.
struct K44Modifiers {
    float reaction = 0.0f;
    float health = 1.0f;
    float accuracy = 1.0f;
    float damage = 1.0f;
};

inline void k44Difficulty(const K44Modifiers& m) {
    lvlSetSelectedDifficulty(3);
    slider_K44_mode_reaction = m.reaction;
    slider_K44_mode_health = m.health;
    // The two sliders' names are crossed.
    slider_K44_mode_damage = m.accuracy;
    slider_K44_mode_accuracy = m.damage;
}

inline void k44Reset() {
    lvlSetSelectedDifficulty(0);
    slider_K44_mode_reaction = 0.0f;
    slider_K44_mode_health = slider_K44_mode_accuracy = slider_K44_mode_damage = 1.0f;
}

} // namespace testsupport
