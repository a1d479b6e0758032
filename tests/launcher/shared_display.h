// shared_display.h -- a launcher window under test on a display that other tests' windows share.
#pragma once
#include <SDL.h>
#include <imgui.h>

namespace shareddisplay {

// Other tests' windows come and go on the same display: ours may lose the focus at any moment, which
// would clear the keys ImGui holds down and silence the controllers. Focus changes are dropped and
// controllers are heard in the background, so pushed input lands as it would for a user at the
// keyboard. The display's pointer lies wherever it was left; a pointer that moves hides the keyboard
// focus, so these users have no mouse.
inline void keepKeyboardAndPads() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetEventFilter(
        [](void*, SDL_Event* e) {
            return e->type == SDL_WINDOWEVENT && (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                                                  e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                       ? 0
                       : 1;
        },
        nullptr);
    if (ImGui::GetCurrentContext()) ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
}

} // namespace shareddisplay
