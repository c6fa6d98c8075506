// The dialog toolkit: mouse layer, status line, buttons and check boxes,
// the input line editor and the element table with its event loop.
#pragma once
#include <cstdint>

// ---- Mouse layer ----------------------------------------------------------

struct MouseStatus {
  std::uint16_t x, y, buttons;
};
extern MouseStatus MStat;  // the last poll

struct MouseShape {
  std::int16_t hot_x, hot_y;
  std::uint16_t screen_mask[16];
  std::uint16_t cursor_mask[16];
};
extern MouseShape maus_pfeil;  // the program's arrow pointer

std::uint16_t InitMouse();                          // driver reset: non-zero (FFFFh) = driver there, 0 = none
void ShowMouse(std::uint8_t show);                  // non-zero shows, 0 hides; the driver counts nested hides
void MouseArt(MouseShape* shape);                   // sets the pointer shape (only with a driver)
void MSpeed(int ratio);                             // mickeys per 8 pixels, both directions
std::uint16_t MouseStat();                          // polls into MStat; returns the button bits (0 = none down)
int IsMouseInArea(int x1, int y1, int x2, int y2);  // polls; 1 = inside (edges included, unsigned), else 0
int While_Klick();                                  // busy-waits until no button is down; returns 0
int WaitDelay(unsigned ms);  // 1 = buttons and keys released within ms passes, 0 = still held (or ms = 0)
void LoschTbuf();            // empties the BIOS keyboard ring

// ---- Status line ----------------------------------------------------------

// The latch: 1 while a message stands (written only by the status line and
// the element table's event loop, which frees it on a key or a click).
extern std::uint8_t msg_to_Klick;
void ResetStatusLatch();                      // frees the latch (program start, tests)
void ClearStatus();                           // clears the status line unless a message is latched
void PrintStatus(const char* text);           // shows text unless a message is latched
void PrintStatus_to_Klick(const char* text);  // shows text whatever the latch, then latches it
void ErrorMsg(const char* text);              // latched "ERROR: text" (at most 62 characters) and the error sound
void Hinweis(const char* text);               // latched "HINT: text" (at most 63 characters) and the hint sound

// ---- Buttons and check boxes ----------------------------------------------

// hot is the 1-based position of the underlined letter, 0 for none.
void Button(int x1, int y1, int x2, int y2, const char* label,
            int hot);                                         // a raised button with its label; pointer not hidden
void OutLineTextxy(int x, int y, const char* text, int hot);  // text in the current colour, hot letter underlined
// ButtonDown saves the inside into a block it allocates in *saved (ends the
// program with exit 255 when it cannot); the one ButtonUp that must follow
// puts it back and frees it.
void ButtonDown(void** saved, int x1, int y1, int x2, int y2);
void ButtonUp(void** saved, int x1, int y1, int x2, int y2);
std::uint8_t KlickButton(int x1, int y1, int x2,
                         int y2);         // 1 = released over it or no button was down, 0 = released outside
void CheckBox(int x, int y, int ticked);  // the 13 x 13 box, ticked when non-zero
void KlickCheckBox(int x, int y);         // pressed look, returns when no button is down
// The focus frames: exactly 1 draws the focused look, any other value the unfocused one.
void ButtonRahmen(int x1, int y1, int x2, int y2, std::uint8_t focused);
void CheckBoxRahmen(int x, int y, std::uint8_t focused);

// ---- Element table --------------------------------------------------------

constexpr std::uint16_t EL_START = 0x8000;
constexpr std::uint16_t EL_FOCUSABLE = 0x4000;
constexpr std::uint16_t EL_HOTKEY = 0x2000;
constexpr std::uint16_t EL_HELP = 0x1000;
constexpr std::uint16_t EL_INITIAL_FOCUS = 0x0800;
constexpr std::uint16_t EL_CHECKBOX = 0;
constexpr std::uint16_t EL_BUTTON = 1;
constexpr std::uint16_t EL_INPUT = 2;

// The table's state besides a hover help ordinal (0 and up).
constexpr std::int16_t EL_IDLE = -1;
constexpr std::int16_t EL_SET_UP = -2;  // the next pass draws everything and takes the initial focus
constexpr std::int16_t EL_REDRAW = -3;  // the next pass draws everything, the focus stays

// Focus directions of ElementeRahmen.
constexpr std::uint8_t FOCUS_FORWARD = 1;
constexpr std::uint8_t FOCUS_BACKWARD = 2;
constexpr std::uint8_t FOCUS_DRAW_ONLY = 3;

struct ElementTable {
  std::int16_t* origin_x;
  std::int16_t* origin_y;
  std::int16_t count;
  std::int16_t state;       // EL_SET_UP, EL_REDRAW, EL_IDLE, or n: hover help n shown
  const char* const* help;  // one text per element with EL_HELP
  std::uint8_t help_on_hover;
  const std::uint16_t* words;  // the element records
  void* const* data;           // one pointer per data of check boxes and input lines
  std::int16_t focus_word;
  std::int16_t focus_data;
  std::int16_t focus_element;
  std::int16_t focus_help;
  std::int16_t last_word;
  std::int16_t last_data;
};

// What one record holds, by its type word.
struct Element {
  int hotkeys;  // 0 or 1
  int data;     // data pointers
  int length;   // record length in words
};

// One pass of the event loop (set-up or redraw when the state asks for it,
// else hover help, one key or one click): -1 = nothing activated, else the
// number of the element activated in this call.
int __CheckMousepos(ElementTable* table);
int Anzahl_Eintraege_pro_Typ(std::uint16_t type,
                             Element* counts = nullptr);  // record length in words; fills counts when given
int Is_Mouse_at_Element(ElementTable* table, int word);   // 1 = the last poll lies in the element's hit area, else 0
void InitElemente(ElementTable* table, int word,
                  int data);  // draws a check box or an input line's text; a button draws nothing
int MakeKlick(ElementTable* table, int word, int data);  // 0 = the element was activated, 1 = not
// Erases and redraws the focus, moving it by direction (FOCUS_FORWARD,
// FOCUS_BACKWARD, FOCUS_DRAW_ONLY); redraw 1 draws input lines without
// editing them. 0 = an edit
// this call started changed a text, else 1.
std::uint8_t ElementeRahmen(ElementTable* table, std::uint8_t redraw, std::uint8_t direction);
int Taste_Umformen(std::uint16_t hotkey, int shift);  // the key code a hot-key word matches under these shift flags

// ---- Input line editor ----------------------------------------------------

// Edits the line until Enter, Tab, Ctrl+Enter, Shift+Tab or a press outside:
// 1 = text changed (new text in text), 0 = unchanged, -1 = no memory (unchanged).
int _Input(int x, int y, int w, char* text, int max);
void InitInputLine(ElementTable* table, int word, int data);  // the element's field, unhighlighted; pointer not hidden
void InputRahmen(int x, int y, int w, const char* text,
                 std::uint8_t focused);  // the field, highlighted when focused is exactly 1
// Brings a column of n or -1 back into the window, scrolling by one character.
void ScollInputLine(int tx, int ty, int* column, int n, int max, int* cursor, char* buffer);
void WhiteClearN(int px, int ty, int k);                 // white background of k characters from px
void OutTextN(int px, int ty, const char* text, int k);  // at most k (<= 81) characters in black
void InputReverse(int tx, int ty, int k);                // XOR highlight of the first k characters; twice restores
int extended_ungetch(int scan);  // puts key 0/scan before all waiting keys: scan, or -1 when the ring is full
