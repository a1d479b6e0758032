// imgui_headless.h -- a launcher panel drawn on an ImGui context without a window: the context, frames
// with the text they showed, windows found by name, widgets by their identifier path, and mouse
// clicks on them.
#pragma once
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "launcher/app_theme.h"

namespace headless {

// A new current context of that display size with the launcher's theme, its fonts built, and no
// settings file; the caller destroys it.
inline void newContext(ImVec2 displaySize = ImVec2(1280, 800)) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = displaySize;
    io.DeltaTime = 1.0f / 60.0f;
    AppTheme::setup(1.0f);
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

// The window drawn in the last frame whose name holds `part`, the shortest such name (children are
// "parent/child_id").
inline ImGuiWindow* window(const char* part) {
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, part) && (!found || std::strlen(w->Name) < std::strlen(found->Name)))
            found = w;
    return found;
}

class Panel {
public:
    Panel() { newContext(); }
    ~Panel() { ImGui::DestroyContext(); }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // One frame with draw() inside a full-screen window "host"; returns the text the frame showed
    // (collapsed headers stay as they are while it is recorded). ImGui ends a record whenever a
    // window of its own (a popup, a tooltip) ends, handing the text to the clipboard: the clipboard
    // here collects it, so popups are seen too, though the host's widgets after a popup are not.
    std::string frame(const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        io.SetClipboardTextFn = [](void* user, const char* text) { *static_cast<std::string*>(user) += text; };
        io.ClipboardUserData = &shown_;
        shown_.clear();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::LogToClipboard(0);
        draw();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
        return shown_;
    }

    // The identifier of a widget: its labels and pushed scopes hashed from the window's own id.
    static ImGuiID id(ImGuiWindow* window, std::initializer_list<const char*> path) {
        ImGuiID seed = window->ID;
        for (const char* part : path) seed = ImHashStr(part, 0, seed);
        return seed;
    }

    // Where the widget was drawn, in screen space: the navigation cursor is put on it for a frame
    // (again, while a window's first navigation target still takes the cursor).
    ImVec2 centreOf(ImGuiWindow* window, ImGuiID item, const std::function<void()>& draw) {
        for (int tries = 0; tries < 3; ++tries) {
            ImGui::SetFocusID(item, window);
            frame(draw);
            if (GImGui->NavId == item && GImGui->NavIdIsAlive) break;
        }
        EXPECT_TRUE(GImGui->NavId == item && GImGui->NavIdIsAlive) << "no widget " << item << " in " << window->Name;
        return toScreen(window, window->NavRectRel[0].GetCenter());
    }

    // The navigation rectangle is kept relative to where the window's content starts.
    static ImVec2 toScreen(ImGuiWindow* window, ImVec2 rel) {
        return ImVec2(window->DC.CursorStartPos.x + rel.x, window->DC.CursorStartPos.y + rel.y);
    }

    // A left click at a point: pressed in one frame, released in the next; returns the second text.
    std::string clickAt(ImVec2 at, const std::function<void()>& draw, const std::function<void()>& betweenFrames = {}) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = true;
        frame(draw);
        if (betweenFrames) betweenFrames();
        io.MouseDown[0] = false;
        std::string text = frame(draw);
        io.MousePos = ImVec2(-1, -1);
        return text;
    }

    std::string click(ImGuiWindow* window, ImGuiID item, const std::function<void()>& draw) {
        return clickAt(centreOf(window, item, draw), draw);
    }

private:
    std::string shown_;
};

} // namespace headless
