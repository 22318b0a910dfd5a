/*
 * Builds the starting state of a new game, moves progress between the live World and a SaveImage,
 * and stores images as text files, one per slot. Writing goes from World through
 * save_capture_image and the formatter to a file replace; loading runs from file to reader to
 * image and stops there, so the World changes only when save_restore_image is called. Both
 * directions share save_copy_story, which keeps the set of saved story fields the same each way. A
 * failed load leaves a freshly constructed image rather than a half-read one.
 */
#include "src/saves/saves.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/fs.h"
#include "src/saves/saves_internal.h"
#include "src/story/story.h"
#include "src/world/garages.h"
#include "src/world/profile.h"
#include "src/world/rumble.h"
#include "src/world/world.h"

void save_default_profile(PilotProfile& p) {
  p = PilotProfile{};
  static constexpr int16_t kName[10] = {169, 200, 4, 177, 175, 157, -1, -1, -1, -1};
  std::copy(std::begin(kName), std::end(kName), p.name);
  // The -1 fill has to come before the first entry is set, or it would wipe that entry out.
  for (auto& list : p.music.playlists) std::fill(std::begin(list), std::end(list), -1);
  p.music.playlists[0][0] = 77;
  for (auto& name : p.music.playlist_names) std::fill(std::begin(name), std::end(name), -1);
  std::fill(std::begin(p.music.zerer_ara_stock), std::end(p.music.zerer_ara_stock), -1);
  p.shortest_battle = 215996400;
  p.camera_view = 1;
  p.button_config = PlayerButtons{};
}

void save_default_garages(Garages& g) {
  g = Garages{};  // every slot and garage empty, garages 0..2 open, none selected
  g.colors_owned[0] = 1;
  g.stickers_owned[205] = 1;
}

void save_default_rumble(RumbleContext& context) { RumbleContext::init(context); }

void save_apply_seat_buttons(World& world, int seat) {
  // The seat indexes player_buttons directly, so anything outside 0..3 must stop here.
  if (seat < 0 || seat > 3) return;
  world.player_buttons[seat] = world.profile.button_config;
}

void save_new_game_state(World& world, const StoryTables& tables) {
  story_reset(world.story, tables);
  save_default_garages(world.garages);
  save_default_profile(world.profile);
  for (RumbleContext& r : world.rumble) save_default_rumble(r);
  // Must follow save_default_profile, because the buttons are copied out of the profile; run
  // earlier, seat 0 would keep the previous game's configuration.
  save_apply_seat_buttons(world, 0);
}

std::string save_folder_path() {
  const std::string pref = platform_pref_path("Duskmantle", "Duskmantle");
  // The folder name is appended with no separator, so the platform path has to end with one.
  return pref.empty() ? std::string("saves") : pref + "saves";
}

SaveImage::SaveImage() {
  for (RumbleContext& r : rumble) save_default_rumble(r);
}

// Field by field rather than a struct assignment, so a story field added later is neither captured
// nor restored until it gets a line here.
void save_copy_story(const StoryProgress& from, StoryProgress& to) {
  // sizeof counts bytes, which equals the number of entries only while a pool entry is one byte
  // wide.
  std::copy(&from.pools[0][0], &from.pools[0][0] + sizeof from.pools, &to.pools[0][0]);
  std::copy(std::begin(from.tournament_won), std::end(from.tournament_won), to.tournament_won);
  to.day = from.day;
  to.money = from.money;
  to.beaten = from.beaten;
  std::copy(std::begin(from.songs), std::end(from.songs), to.songs);
  std::copy(std::begin(from.events_done), std::end(from.events_done), to.events_done);
  std::copy(std::begin(from.lineup), std::end(from.lineup), to.lineup);
  to.cycles = from.cycles;
  to.days_played = from.days_played;
  to.cheated = from.cheated;
  to.infinite_money = from.infinite_money;
  to.tune_divisor = from.tune_divisor;
  to.shop_divisor = from.shop_divisor;
  to.money_won = from.money_won;
  to.map_spin_money = from.map_spin_money;
  to.area_selected = from.area_selected;
}

void save_capture_image(SaveImage& image, const World& world, const GameOptions& options, int64_t written) {
  image.valid = 1;
  image.written = written;
  // The copy below touches only saved fields, so a reused image would otherwise keep old values in
  // the others.
  image.story = StoryProgress{};
  save_copy_story(world.story, image.story);
  image.garages = world.garages;
  image.profile = world.profile;
  std::copy(std::begin(world.rumble), std::end(world.rumble), image.rumble);
  image.options = options;
}

void save_restore_image(const SaveImage& image, World& world, GameOptions& options) {
  save_copy_story(image.story, world.story);
  world.garages = image.garages;
  world.profile = image.profile;
  std::copy(std::begin(image.rumble), std::end(image.rumble), world.rumble);
  options = image.options;
}

namespace {

// The whole stream in one allocation of its size.
bool read_whole(std::ifstream& in, std::string& text) {
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 when the stream has failed, which must not reach resize as a huge unsigned
  // size.
  if (size < 0) return false;
  text.resize(static_cast<size_t>(size));
  in.seekg(0, std::ios::beg);
  in.read(text.data(), size);
  // A short read counts as failure; an empty file passes with 0 == 0 and is left for the reader to
  // judge.
  return in.gcount() == size;
}

}  // namespace

std::string save_slot_path(const SaveStore& store, int slot) {
  return store.folder + "/slot" + std::to_string(slot) + ".sexp";
}

int save_load_slot(const SaveStore& store, int slot, SaveImage& image, std::string& error) {
  // The base image on every way out but a read, which sets the image itself.
  const std::string path = save_slot_path(store, slot);
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  // A status lookup that fails also ends here as no file, with the error text untouched.
  if (ec || !std::filesystem::exists(st)) {
    image = SaveImage{};
    return kSaveNoFile;
  }
  // Binary: the text is read byte for byte, as it was written.
  std::ifstream in(path, std::ios::binary);
  std::string text;
  // Some platforms let a directory be opened as a stream, so the type is tested before read_whole
  // asks for a size.
  if (!in || std::filesystem::is_directory(st) || !read_whole(in, text)) {
    error = "can't open " + path;
    image = SaveImage{};
    return kSaveUnreadable;
  }
  std::string message;
  // The reader takes over the text, so it can't be used after this call, and a failure leaves the
  // image in no particular state, hence the reset below.
  if (!save_read_owned_text(std::move(text), image, message)) {
    error = path + ": " + message;
    image = SaveImage{};
    return kSaveUnreadable;
  }
  return kSaveLoaded;
}

bool save_write_slot(const SaveStore& store, int slot, World& world, const GameOptions& options, std::string& error) {
  const int32_t saves_before = world.profile.saves;
  // Raised before the capture so the file includes this save. Capping before adding holds the
  // limit without overflow: 12 becomes 13, 9998 becomes 9999, and 9999 stays.
  world.profile.saves = std::min(saves_before, 9998) + 1;
  auto image = std::make_unique<SaveImage>();
  save_capture_image(*image, world, options, static_cast<int64_t>(std::time(nullptr)));
  const std::string text = save_format_text(*image);
  const std::string path = save_slot_path(store, slot);
  platform_create_directory(store.folder);  // a failure shows as the write's
  // Only points into the text, which must stay alive and unchanged until the replace returns.
  const PlatformBytes piece{text.data(), text.size()};
  std::string why;
  if (!platform_replace_file(path, &piece, 1, why)) {
    error = "can't write " + path;
    world.profile.saves = saves_before;
    return false;
  }
  return true;
}

int save_newest_slot(const SaveImage* images, int n) {
  int best = -1;
  for (int i = 0; i < n; ++i) {
    if (!images[i].valid) continue;
    // Strictly greater, so a tie keeps the earlier index: times 50, 80, 80 give 1.
    if (best < 0 || images[i].written > images[best].written) best = i;
  }
  return best;
}
