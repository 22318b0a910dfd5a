// The bug-report screen, drawn over the game's own screens in the 640 x 480
// space with the PC text font: the consent question, asked once a run on the
// title, and the report form, where the player types or picks a short note,
// keeps or drops a picture of the fight and sends it as a "manual" report.
// It lives in the front end's record; the front end runs it before the
// current state (so it takes the pad first), draws it after, and offers it
// every SDL event first. Main thread only.
//
// The reports sit below the PC text font and the front end, so the screen
// reaches both through the links the front end fills
// (frontend_report_screen_links).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct FrontEnd;
struct Ui;
struct PcArt;
struct World;
struct UiRect;
struct SDL_Window;
union SDL_Event;

enum ReportScreenMode : int32_t { kReportClosed = 0, kReportQuestion = 1, kReportForm = 2 };
// wanted -> requested (the run loop captures that frame) -> taken.
enum ReportPicturePhase : int32_t { kPictureNone = 0, kPictureWanted = 1, kPictureTaken = 2, kPictureRequested = 3 };

struct ReportScreen {
  int32_t mode = kReportClosed;
  int32_t row = 0;     // form: 0 note and letters, 1 picture, 2 buttons
  int32_t focus = 0;   // question: 0 YES, 1 NO; buttons: 0 SEND, 1 CANCEL
  int32_t picker = 0;  // the highlighted letter
  std::string note;
  bool picture_allowed = false;
  bool picture_chosen = false;
  int32_t picture_phase = kPictureNone;
  std::string message;  // shown under the form while the timer runs
  int32_t message_timer = 0;
  bool asked = false;       // the question was shown this run
  bool text_input = false;  // SDL text input was started here
};

// The letters a note may hold; the space is index 36.
inline constexpr std::string_view kReportLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-/:+";
inline constexpr size_t kReportNoteMax = 180;

// The PC text font's calls the screen draws with.
struct ReportScreenCalls {
  void (*load_art)(PcArt& art, Ui& ui);
  int32_t (*text_width)(const PcArt& art, std::string_view text);
  void (*draw_text)(Ui& ui, PcArt& art, std::string_view text, float x, float y, uint32_t layer, uint32_t colour,
                    uint32_t flags);
  void (*draw_button)(Ui& ui, PcArt& art, std::string_view text, float x, float y, bool lit, uint32_t layer,
                      uint32_t flags);
  std::string (*rules_text)(const World* world);  // "retail" without a game
};

// The parts of the front end the screen works on.
struct ReportScreenLinks {
  ReportScreen& screen;
  PcArt& art;
  int32_t state;           // the front end's current state
  int32_t update_counter;  // advanced once a tick
  bool fighting;           // a fight runs
  bool fight_paused;
  const World* world;  // the game of the moment, may be null
  SDL_Window* window;  // for text input; null in headless runs
  const ReportScreenCalls& calls;
};
ReportScreenLinks frontend_report_screen_links(FrontEnd& fe);
const ReportScreen& frontend_report_screen(const FrontEnd& fe);

// Opens the form when reports can be sent; with_picture asks for a picture
// of the frame under it. With reports off it shows why for 120 ticks and
// closes.
void report_screen_open(FrontEnd& fe, bool with_picture);
void report_screen_close(FrontEnd& fe);
// Queues the note (and the picture when it was kept and taken) and shows
// the outcome for 120 ticks.
void report_screen_send(FrontEnd& fe, Ui& ui);
// Letters typed on the keyboard: capitals of the letter set only, at most
// kReportNoteMax.
void report_screen_type_text(ReportScreen& screen, std::string_view text);

// The front end's tick and event router call these.
void report_screen_update(FrontEnd& fe, Ui& ui);
void report_screen_draw(FrontEnd& fe, Ui& ui);
bool report_screen_event(FrontEnd& fe, Ui& ui, const SDL_Event& event);
// Asked by the run loop once a frame: the path to save the frame just drawn
// at (the form leaves that frame), or empty.
std::string report_screen_shot_request(FrontEnd& fe);
// The run loop could not save that picture: the form sends without one.
void report_screen_shot_failed(FrontEnd& fe);
// The screen's mode, 0 while it is closed.
int32_t report_screen_state(const FrontEnd& fe);
// The form waits for its picture: the pause leaves its overlay out.
bool report_screen_capturing(const FrontEnd& fe);
