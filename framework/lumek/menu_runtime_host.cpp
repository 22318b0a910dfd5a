// The menu runtime over the whole context: the layouts, the UI sounds, the
// pointer as the input snapshot saw it and the page callbacks' context.
#include "framework/debug/debug.h"
#include "framework/lumek/framework.h"
#include "framework/menus/runtime.h"

namespace lumek {
namespace {

// Bridges the menu runtime to the framework context. It holds only a reference, so the context
// must outlive it; menu_update makes a fresh one on the stack for each frame, and no state carries
// over between frames here.
class ContextMenuHost final : public IMenuHost {
 public:
  explicit ContextMenuHost(FrameworkContext& ctx) : ctx_(ctx) {}
  FrameworkContext* context() override { return &ctx_; }
  const UiLayout* pick_layout(int32_t id, int32_t width, int32_t height) override {
    return lumek_pick_layout_variant(ctx_, id, width, height);
  }
  void play_sound(const char* name) override { menu_play_sound(ctx_, name); }
  MenuPointer pointer(int32_t width, int32_t height) override {
    MenuPointer p;
    p.window_x = ctx_.input.mouse_x;
    p.window_y = ctx_.input.mouse_y;
    // While ImGui or the layout editor has the mouse, only the window position is reported; live,
    // x, y and the held button keep MenuPointer's defaults.
    if (menu_imgui_wants_mouse() || layout_editor_active(ctx_)) return p;
    p.live = true;
    // The window position is the starting value and stands unchanged when width or height is below
    // 1, because the conversion to render coordinates is then skipped.
    p.x = static_cast<float>(p.window_x);
    p.y = static_cast<float>(p.window_y);
    if (width >= 1 && height >= 1)
      lumek_mouse_render_position(ctx_, static_cast<float>(width), static_cast<float>(height), p.x, p.y);
    // Bit 0 of the button mask is the left button.
    p.left_held = (ctx_.input.mouse_buttons & 1u) != 0;
    return p;
  }

 private:
  FrameworkContext& ctx_;
};

}  // namespace

MenuRuntime& menu_runtime(FrameworkContext& ctx) { return ctx.menu_runtime; }
const MenuRuntime& menu_runtime_ref(const FrameworkContext& ctx) { return ctx.menu_runtime; }

void menu_update(FrameworkContext& ctx, float dt, int32_t width, int32_t height) {
  ContextMenuHost host(ctx);
  menu_runtime_frame(ctx.menu_runtime, ctx.menu_stack, host, dt, width, height);
}

bool menu_shown(const FrameworkContext& ctx) { return ctx.menu_runtime.shown; }

void menu_reset(FrameworkContext& ctx) { menu_reset_runtime(ctx.menu_runtime); }

void menu_play_sound(FrameworkContext& ctx, const char* name) {
  // A null or empty name means no sound, so callers can pass an optional name without checking it
  // first.
  if (!name || !*name) return;
  lumek_play_ui_sound(ctx, name, 0, UINT32_MAX);
}

void menu_sound_cursor_move(FrameworkContext& ctx) { menu_play_sound(ctx, kSoundCursorMove); }
void menu_sound_confirm(FrameworkContext& ctx) { menu_play_sound(ctx, kSoundConfirm); }
void menu_sound_cant(FrameworkContext& ctx) { menu_play_sound(ctx, kSoundCant); }
void menu_sound_left(FrameworkContext& ctx) { menu_play_sound(ctx, kSoundLeft); }
void menu_sound_right(FrameworkContext& ctx) { menu_play_sound(ctx, kSoundRight); }

}  // namespace lumek
