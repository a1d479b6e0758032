// ui_settings_standin.cpp -- stand-in settings page: says what it will offer.
#include "launcher/ui_common.h"
#include "launcher/ui_panels.h"
#include "launcher/ui_placeholder.h"
#include "platform/config/qelt_config.h"

// Shows how many settings are registered and a fixed card describing the page to come; it reads
// only the registry's count, changes no setting, and offers no control of its own.
void Settings_draw() {
    ui::TextSubtle("%d settings registered.", qelt_config_count());
    ui::Gap(6);
    uiPlaceholderCard("##settingssoon", "Coming to this page",
                      {"One tab per section (Video, Input, Audio, Game, UI), one widget per setting.",
                       "Player settings first, expert settings folded away below them.",
                       "A restart badge on settings that apply at the next launch; Save writes halvo.ini."});
}
