// shot_registers.h -- what the current player's shot registers gained during a test step, for tests of
// the code that counts shots and hits. Header-only: only executables that link the game include it.
#pragma once
#include <initializer_list>
#include <utility>
#include <vector>

#include "game/gun/gun.h"
#include "game/player/player.h"

namespace testsupport {

// Snapshots the current player's registers. The items named are made to count for the watch's life
// (their accuracy flag set, restored after), so the slot a caller picks shows for items that would
// not count.
class ShotRegisterWatch {
public:
    explicit ShotRegisterWatch(std::initializer_list<int32_t> countedItems = {}) {
        for (int32_t item : countedItems) {
            WeaponStats* s = get_ptr_item_statistics(item);
            granted_.emplace_back(s, s->flags);
            s->flags |= ITEM_FLAG_ACCURACY;
        }
        reset();
    }
    ~ShotRegisterWatch() {
        // Backwards: items that share one statistics record come back to its first value.
        for (auto it = granted_.rbegin(); it != granted_.rend(); ++it) it->first->flags = it->second;
    }
    ShotRegisterWatch(const ShotRegisterWatch&) = delete;
    ShotRegisterWatch& operator=(const ShotRegisterWatch&) = delete;
    void reset() {
        for (int32_t i = 0; i < GUN_SHOT_REGISTERS; ++i) before_[i] = get_curplayer_shot_register(i);
    }
    // One entry per count, slots in ascending order.
    std::vector<int32_t> raised() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < GUN_SHOT_REGISTERS; ++i)
            for (int32_t n = before_[i]; n < get_curplayer_shot_register(i); ++n) out.push_back(i);
        return out;
    }

private:
    int32_t before_[GUN_SHOT_REGISTERS] = {};
    std::vector<std::pair<WeaponStats*, uint32_t>> granted_;
};

} // namespace testsupport
