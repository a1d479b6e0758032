// renderer_rooms.h -- rooms of the fixture background handed to the renderer tests' game: each room's
// vertices and console lists as the fixture builder writes them (uncompressed), so the renderer finds
// commands in real room lists. Header-only: only executables that link the fixture builder include it.
#pragma once
#include <cstdint>
#include <vector>

#include "support/renderer_game.h"
#include "tools/fixture/fixture_bg.h"

namespace testsupport {

struct FixtureRooms {
    // Rooms 1 to count - 1 take the standard fixture background's rooms in turn (room 2 of every three
    // has no translucent list); `extraSecondary` more translucent combine commands go before each
    // translucent list's end.
    explicit FixtureRooms(int32_t count, int extraSecondary = 0) : count_(count) {
        const fixture::FxBgDesc desc = fixture::fxStandardBackground();
        vertices_.resize(count);
        primary_.resize(count);
        secondary_.resize(count);
        rooms_.resize(count, RendererGameRoom{nullptr, 0, {0, 0, 0}});
        for (int32_t r = 1; r < count; ++r) {
            const fixture::FxBgRoom& from = desc.rooms[(r - 1) % desc.rooms.size()];
            vertices_[r] = from.vertices;
            primary_[r] = from.primary;
            secondary_[r] = from.secondary;
            if (!secondary_[r].empty() && extraSecondary > 0) {
                secondary_[r].resize(secondary_[r].size() - 8); // its end command goes last again
                for (int i = 0; i < extraSecondary; ++i)
                    fixture::fxGfxWords(secondary_[r], fixture::fxbg::kSecondaryCombine[0],
                                        fixture::fxbg::kSecondaryCombine[1]);
                fixture::fxGfxEnd(secondary_[r]);
            }
            RendererGameRoom& room = rooms_[r];
            room.vertices = vertices_[r].data();
            room.bytes = vertices_[r].size();
            for (int i = 0; i < 3; ++i) room.origin[i] = from.origin[i];
            room.primary = primary_[r].data();
            room.primaryBytes = int32_t(primary_[r].size());
            room.secondary = secondary_[r].empty() ? nullptr : secondary_[r].data();
            room.secondaryBytes = int32_t(secondary_[r].size());
        }
    }
    FixtureRooms(const FixtureRooms&) = delete;
    FixtureRooms& operator=(const FixtureRooms&) = delete;

    // Hands the rooms to the test game (after each reset of it).
    void install(float scale = 1.0f) const { setRooms(rooms_.data(), count_, scale); }

    // The address of 8-byte command `index` of a room's opaque or translucent list.
    const uint8_t* primaryCmd(int32_t room, int index) const { return primary_[room].data() + 8 * index; }
    const uint8_t* secondaryCmd(int32_t room, int index) const { return secondary_[room].data() + 8 * index; }
    int32_t primaryBytes(int32_t room) const { return int32_t(primary_[room].size()); }
    int32_t secondaryBytes(int32_t room) const { return int32_t(secondary_[room].size()); }

private:
    int32_t count_;
    std::vector<std::vector<uint8_t>> vertices_, primary_, secondary_;
    std::vector<RendererGameRoom> rooms_;
};

} // namespace testsupport
