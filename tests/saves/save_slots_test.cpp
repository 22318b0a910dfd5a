// The slot store's finding of slot files, the save image's base, capture and
// restore, and the slot view the save and load menus share, on temporary
// folders and a Ui without packs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "src/frontend/frontend.h"
#include "src/saves/save_slots.h"
#include "src/saves/saves.h"
#include "src/ui/ui_kit.h"
#include "src/world/world.h"

namespace {

// Checks the save image by itself first, then a store on a real folder, then the slot view through
// a wired FrontEnd. The image cases fill a World and GameOptions, capture them into a SaveImage
// and restore that into a second World. The fixture cases share one World, one GameOptions and one
// folder, which the FrontEnd reaches by pointer or path, so a load shows up directly in the
// fixture's own objects. Folders are named by prefix and process id: cases of one process reuse a
// path, and the wipe at both ends of a TempFolder's life keeps them apart.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const char* name)
      : path(std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next load reads it.
  void write(const std::string& file, const std::string& text) const { std::ofstream(path / file) << text; }
};

TEST(SaveImage, BaseImage) {
  auto image = std::make_unique<SaveImage>();
  EXPECT_EQ(image->valid, 0);
  EXPECT_EQ(image->written, 0);
  // The story and garages start as the World's do (its own tests hold those
  // values).
  auto story = std::make_unique<StoryProgress>();
  auto garages = std::make_unique<Garages>();
  // A byte compare covers padding as well as fields, so both objects must be built alike, not just
  // hold equal values.
  EXPECT_EQ(std::memcmp(&image->story, story.get(), sizeof *story), 0);
  EXPECT_EQ(std::memcmp(&image->garages, garages.get(), sizeof *garages), 0);
  EXPECT_EQ(image->garages.colors_owned[0], 0);  // a base owns nothing, unlike a new game
  EXPECT_EQ(image->profile.name[0], 0);
  EXPECT_EQ(image->profile.music.playlists[0][0], 0);
  EXPECT_EQ(image->profile.shortest_battle, 215996400);
  EXPECT_EQ(image->profile.camera_view, 1);
  EXPECT_EQ(image->profile.button_config.buttons[0], 5);
  EXPECT_EQ(image->profile.button_config.buttons[7], 2);
  auto empty = std::make_unique<RumbleContext>();
  RumbleContext::init(*empty);
  for (const RumbleContext& r : image->rumble) EXPECT_EQ(std::memcmp(&r, empty.get(), sizeof r), 0);
  EXPECT_EQ(image->options.music_volume, 255);
  EXPECT_EQ(image->options.se_volume, 225);

  // Dirties one field of the image itself and one of its profile, so the zeros below can only come
  // from the reset.
  image->valid = 1;
  image->profile.wins = 3;
  frontend_reset_save_image(*image);
  EXPECT_EQ(image->valid, 0);
  EXPECT_EQ(image->profile.wins, 0);
}

TEST(SaveImage, CaptureAndRestoreCopyOnlyTheSavedStoryFields) {
  auto world = std::make_unique<World>();
  World& w = *world;
  w.story.pools[3][2] = 1;
  w.story.day = 9;
  w.story.money = 1234;
  // The top bit of the word: a copy through a narrower or wrongly converted type would lose or
  // change it.
  w.story.events_done[4] = 0x80000000u;
  w.story.area_selected = 5;
  w.story.class_wins_at_entry = 7;  // not saved
  w.story.talk_src = 60;            // not saved
  w.garages.selected = 2;
  w.profile.wins = 11;
  w.rumble[3].entrants = 4;
  GameOptions options;
  // A negative shift, followed through both the capture and the restore.
  options.screen_shift[1] = -3;

  auto image = std::make_unique<SaveImage>();
  save_capture_image(*image, w, options, 1700000000);
  EXPECT_EQ(image->valid, 1);
  EXPECT_EQ(image->written, 1700000000);
  EXPECT_EQ(image->story.pools[3][2], 1);
  EXPECT_EQ(image->story.day, 9);
  EXPECT_EQ(image->story.events_done[4], 0x80000000u);
  EXPECT_EQ(image->story.area_selected, 5);
  // The world held 7 and 60 in these two fields; neither may reach the image.
  EXPECT_EQ(image->story.class_wins_at_entry, 0);
  EXPECT_EQ(image->story.talk_src, 159);
  EXPECT_EQ(image->garages.selected, 2);
  EXPECT_EQ(image->profile.wins, 11);
  EXPECT_EQ(image->rumble[3].entrants, 4);
  EXPECT_EQ(image->options.screen_shift[1], -3);

  auto other = std::make_unique<World>();
  // The target world gets values of its own in fields that are not saved. A restore that copied
  // the whole story would replace the 2 with the image's 0.
  other->story.class_wins_at_entry = 2;
  other->story.talk_dst = 70;
  GameOptions restored;
  save_restore_image(*image, *other, restored);
  EXPECT_EQ(other->story.money, 1234);
  EXPECT_EQ(other->story.pools[3][2], 1);
  EXPECT_EQ(other->story.class_wins_at_entry, 2);  // the world's own, never the image's 0
  EXPECT_EQ(other->story.talk_dst, 70);
  EXPECT_EQ(other->profile.wins, 11);
  EXPECT_EQ(other->rumble[3].entrants, 4);
  EXPECT_EQ(restored.screen_shift[1], -3);
}

TEST(SaveStore, MissingSlotIsNoFileAndAnExistingOneIsNeverTakenForEmpty) {
  TempFolder folder("save_store_");
  SaveStore store{folder.path.string()};
  EXPECT_EQ(save_slot_path(store, 2), folder.path.string() + "/slot2.sexp");
  auto image = std::make_unique<SaveImage>();
  // Set beforehand so that the load itself has to clear it; a failed load must not leave an image
  // that looks usable.
  image->valid = 1;
  // A missing file is not an error, so the caller's text must come back untouched.
  std::string error = "kept";
  EXPECT_EQ(save_load_slot(store, 0, *image, error), kSaveNoFile);
  EXPECT_EQ(error, "kept");
  EXPECT_EQ(image->valid, 0);

  folder.write("slot1.sexp", "hello");
  image->valid = 1;
  error.clear();
  EXPECT_EQ(save_load_slot(store, 1, *image, error), kSaveUnreadable);
  EXPECT_EQ(error, save_slot_path(store, 1) + ": the save is missing forms");
  EXPECT_EQ(image->valid, 0);

  // A folder that does not exist, two levels down, counts as an empty slot too, not as an
  // unreadable one.
  SaveStore nowhere{(folder.path / "none" / "deeper").string()};
  EXPECT_EQ(save_load_slot(nowhere, 0, *image, error), kSaveNoFile);
}

struct SlotFixture : ::testing::Test {
  TempFolder folder{"save_slots_"};
  std::unique_ptr<World> world = std::make_unique<World>();
  GameOptions options;
  // Declared after the world, options and folder it refers to, so it is destroyed before them.
  std::unique_ptr<FrontEnd> fe = std::make_unique<FrontEnd>();
  std::unique_ptr<Ui> ui = std::make_unique<Ui>();

  void SetUp() override {
    fe->world = world.get();
    fe->game_options = &options;
    fe->save_store.folder = folder.path.string();
    // A font of the full-width range and the pilot's glyph codes.
    ui->font.left.assign(300, 1);
    // 300 entries cover the indexes used here: the loop maps 0xFF01 to 1 and 0xFF5E to 94, and the
    // names in the cases use 12 and 33.
    ui->font.advance.assign(300, 18);
    ui->font.glyph_of[0x3000] = 0;
    for (uint32_t c = 0xFF01; c <= 0xFF5E; ++c) ui->font.glyph_of[c] = static_cast<int32_t>(c - 0xFF00);
  }
  // Glyph quads on the draw code at row y.
  int glyphs_at(uint32_t layer, float y, uint32_t colour) const {
    int n = 0;
    // The band is half open: for y 286 it takes tops from 286 up to but not including 304, so a
    // row starting 18 lower is not counted twice.
    for (const SpriteQuad& q : ui->sprites)
      n += q.layer == layer && q.position[1] >= y && q.position[1] < y + 18 && q.colour == colour;
    return n;
  }
};

TEST_F(SlotFixture, ScanReportsEachSlotAndOnlyLoadedValidSlotsAreUsed) {
  folder.write("slot1.sexp", "(version 7)");
  SaveSlots& slots = fe->save_slots;
  // Capture has to start before the scan, since the report goes straight to stderr.
  testing::internal::CaptureStderr();
  save_scan_slots(*fe, slots);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(slots.status[0], kSaveNoFile);
  EXPECT_EQ(slots.status[1], kSaveUnreadable);
  EXPECT_EQ(slots.status[2], kSaveNoFile);
  // rfind from position 0 is a starts-with test; the reason after the path is left open.
  EXPECT_EQ(err.rfind("save: slot 1: " + save_slot_path(fe->save_store, 1) + ": ", 0), 0u) << err;
  // A single newline means that the two missing slots, 0 and 2, print nothing.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

  // -1 and 3 lie just outside the three slots and must answer false like the unused ones.
  for (int s : {-1, 0, 1, 2, 3}) EXPECT_FALSE(save_slot_used(slots, s)) << s;
  slots.status[2] = kSaveLoaded;
  EXPECT_FALSE(save_slot_used(slots, 2));  // loaded but not valid
  slots.images[2].valid = 1;
  EXPECT_TRUE(save_slot_used(slots, 2));
}

TEST_F(SlotFixture, DetailsPanelByStatus) {
  SaveSlots& slots = fe->save_slots;
  struct Case {
    int cursor;
    uint8_t status;
    int name_glyphs;     // white glyphs at y 286
    int damaged_glyphs;  // at y 286 in 0xFFEE8866
  } cases[] = {{1, kSaveUnreadable, 0, 7}, {0, kSaveNoFile, 0, 0}, {2, kSaveLoaded, 9, 0}};
  for (const Case& c : cases) {
    // Quads pile up in the draw list, so without this a case would also count the glyphs of the
    // one before.
    ui->clear_draw_list();
    slots.cursor = c.cursor;
    slots.status[c.cursor] = c.status;
    slots.images[c.cursor].valid = c.status == kSaveLoaded;
    // Ten name glyphs: the panel shows nine.
    for (int16_t& g : slots.images[c.cursor].profile.name) g = 33;
    save_draw_slot_details(*fe, *ui, slots);
    EXPECT_EQ(glyphs_at(259, 262, 0xFFF0F0F0u), 3) << c.cursor;  // "n/3"
    // The name is filled in for all three cases, so the zeros show that the status decides whether
    // it is drawn, not the name's contents.
    EXPECT_EQ(glyphs_at(258, 286, 0xFFFFFFFFu), c.name_glyphs) << c.cursor;
    EXPECT_EQ(glyphs_at(258, 286, 0xFFEE8866u), c.damaged_glyphs) << c.cursor;
  }
}

TEST_F(SlotFixture, ApplyInstallsTheImageAsTheCurrentGame) {
  auto source = std::make_unique<World>();
  source->story.money = 777;
  source->profile.name[0] = 12;
  // -1 ends the name; the talk view's text below is expected to keep it as its last element.
  source->profile.name[1] = -1;
  source->profile.button_config.control = 1;
  GameOptions saved;
  saved.music_volume = 40;
  auto image = std::make_unique<SaveImage>();
  save_capture_image(*image, *source, saved, 5);
  // Not part of a save, so it has to survive the apply while money changes to 777.
  world->story.talk_src = 99;

  save_apply_slot(*fe, *ui, 2, *image);
  EXPECT_EQ(world->story.money, 777);
  EXPECT_EQ(world->story.talk_src, 99);
  EXPECT_EQ(options.music_volume, 40);
  EXPECT_EQ(fe->current_slot, 2);
  // The first player's buttons live outside the profile, so the apply has to carry the loaded
  // configuration over to them.
  EXPECT_EQ(world->player_buttons[0].control, 1);
  EXPECT_EQ(fe->talk_view.player, (GlyphText{12, -1}));
}

TEST_F(SlotFixture, DevLoadTriesOnceAndMovesTheScreenShiftEveryTick) {
  // The environment belongs to the whole process, so the variable is removed again before the
  // checks, or later cases would see it.
  setenv("KESTRELGRIND_LOAD_SLOT", "1", 1);
  options.screen_shift[0] = 4;
  options.screen_shift[1] = -2;
  testing::internal::CaptureStderr();
  save_dev_load_slot(*fe, *ui);
  // The second call must not try the slot again: the expected text holds one line, not two.
  save_dev_load_slot(*fe, *ui);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("KESTRELGRIND_LOAD_SLOT");
  EXPECT_EQ(err, "load slot 1: \n");  // no file: an empty message, once
  EXPECT_EQ(ui->picture_offset[0], 4);
  EXPECT_EQ(ui->picture_offset[1], -2);
  // Slot 1 was asked for but has no file, so it must not become the current slot.
  EXPECT_EQ(fe->current_slot, 0);
}

TEST_F(SlotFixture, DevLoadReadsTheSlotNumberLikeAtoiWithItsOverflowChecked) {
  world->story.money = 31;
  std::string error;
  // Only slots 0 and 2 get a file. Both hold money 31, and the world is then zeroed, so seeing 31
  // again proves that a load took place.
  for (int slot : {0, 2}) ASSERT_TRUE(save_write_slot(fe->save_store, slot, *world, options, error)) << error;
  world->story.money = 0;
  // " 2abc" skips the space and stops at the a, giving 2. "none" has no digits and gives 0. The
  // last two do not fit a 32-bit int and must fall back to 0, not wrap to some other slot.
  struct Case {
    const char* value;
    int slot;
  } cases[] = {{"2", 2}, {" 2abc", 2}, {"none", 0}, {"99999999999", 0}, {"-99999999999", 0}};
  for (const Case& c : cases) {
    // Without clearing this flag only the first value would be tried. The -1 below keeps an
    // expected slot 0 apart from a slot that was never set.
    fe->dev_slot_tried = false;
    fe->current_slot = -1;
    setenv("KESTRELGRIND_LOAD_SLOT", c.value, 1);
    testing::internal::CaptureStdout();
    save_dev_load_slot(*fe, *ui);
    save_dev_load_slot(*fe, *ui);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("KESTRELGRIND_LOAD_SLOT");
    EXPECT_EQ(out, "loaded slot " + std::to_string(c.slot) + "\n") << c.value;
    EXPECT_EQ(fe->current_slot, c.slot) << c.value;
    EXPECT_EQ(world->story.money, 31) << c.value;
    world->story.money = 0;
  }
}

}  // namespace
