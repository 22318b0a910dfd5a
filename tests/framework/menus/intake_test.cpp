// The framework's event intake over a started framework: quit, typed text
// and Backspace into a text field whose text lives in its page's state, and
// wheel notches. Events are made here and handed in as the host would.
#include <SDL.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "framework/lumek/framework.h"
#include "framework/lumek/menu_input.h"
#include "tests/framework/lumek_fixture.h"

using namespace lumek;

namespace {

constexpr uint32_t kFieldPage = 0x700;

void init_text(void* state) { new (state) std::string(); }
void destroy_text(void* state) { static_cast<std::string*>(state)->~basic_string(); }

void build_field(MenuBuild& out, MenuContext& mctx) {
  static std::vector<MenuItem> items;
  items.clear();
  MenuItem field;
  field.id = 1;
  field.kind = static_cast<uint8_t>(MenuItemKind::text_field);
  field.text = static_cast<std::string*>(mctx.state);
  field.text_max = 8;
  items.push_back(field);
  out.items = items.data();
  out.item_count = items.size();
}

SDL_Event text_event(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  return e;
}

SDL_Event key_event(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event wheel_event(Sint32 y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  return e;
}

class Intake : public lumek_test::DataRoot {
 protected:
  void SetUp() override {
    DataRoot::SetUp();
    lumek_create(fw);
    fw.start(data_config());
    MenuPage p;
    p.id = kFieldPage;
    p.state_size = sizeof(std::string);
    p.state_align = alignof(std::string);
    p.init = init_text;
    p.destroy = destroy_text;
    p.build = build_field;
    menu_register_page(fw.context().menu_stack, p);
    ASSERT_TRUE(fw.push_menu_page(kFieldPage));
    fw.update_menus(1.0f / 60, 640, 480);
  }
  void TearDown() override {
    lumek_destroy(fw);
    DataRoot::TearDown();
  }
  std::string& text() { return *static_cast<std::string*>(fw.context().menu_stack.stack.back().state); }

  Framework fw;
};

TEST_F(Intake, TypingAndBackspaceKeepWholeCharacters) {
  // Backspace on the focused field starts editing it (and deletes nothing yet).
  fw.handle_event(key_event(SDLK_BACKSPACE));
  ASSERT_TRUE(fw.menu_text_editing());
  fw.handle_event(
      text_event("\xC3\xA9"
                 "1"));
  EXPECT_EQ(text(),
            "\xC3\xA9"
            "1");
  fw.handle_event(key_event(SDLK_BACKSPACE));
  EXPECT_EQ(text(), "\xC3\xA9");
  fw.handle_event(key_event(SDLK_BACKSPACE));
  EXPECT_EQ(text(), "");
  fw.handle_event(text_event("abcdefghij"));  // a paste keeps its head
  EXPECT_EQ(text(), "abcdefgh");
  fw.handle_event(key_event(SDLK_BACKSPACE, KMOD_LCTRL));
  EXPECT_EQ(text(), "");
  // Other keys are not the intake's.
  fw.handle_event(key_event(SDLK_a));
  EXPECT_EQ(text(), "");
}

TEST_F(Intake, ClosingThePageEndsTheEditingFirst) {
  fw.handle_event(key_event(SDLK_BACKSPACE));
  ASSERT_TRUE(fw.menu_text_editing());
  fw.clear_menus();  // frees the page state holding the text
  EXPECT_FALSE(fw.menu_text_editing());
  fw.handle_event(text_event("x"));  // must not reach the freed text
  fw.handle_event(key_event(SDLK_BACKSPACE));
  EXPECT_FALSE(fw.menu_text_editing());
}

TEST_F(Intake, QuitAndWheel) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  fw.handle_event(quit);
  EXPECT_FALSE(fw.context().running);
  // SDL2's integer amount: 0.9 of a notch arrives as 0.
  for (Sint32 y : {0, 1, 1, 1, -1}) fw.handle_event(wheel_event(y));
  EXPECT_EQ(fw.context().input.wheel, 2);
  fw.poll_input();
  EXPECT_EQ(fw.context().input.wheel, 2);
}

}  // namespace
