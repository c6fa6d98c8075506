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

std::uint16_t InitMouse();
void ShowMouse(std::uint8_t show);
void MouseArt(MouseShape* shape);
void MSpeed(int ratio);
std::uint16_t MouseStat();
int IsMouseInArea(int x1, int y1, int x2, int y2);
int While_Klick();
int WaitDelay(unsigned ms);
void LoschTbuf();

// ---- Status line ----------------------------------------------------------

void ClearStatus();
void PrintStatus(const char* text);
void PrintStatus_to_Klick(const char* text);
void ErrorMsg(const char* text);
void Hinweis(const char* text);

// ---- Buttons and check boxes ----------------------------------------------

void Button(int x1, int y1, int x2, int y2, const char* label, int hot);
void OutLineTextxy(int x, int y, const char* text, int hot);
void ButtonDown(void** saved, int x1, int y1, int x2, int y2);
void ButtonUp(void** saved, int x1, int y1, int x2, int y2);
std::uint8_t KlickButton(int x1, int y1, int x2, int y2);
void CheckBox(int x, int y, int ticked);
void KlickCheckBox(int x, int y);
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

struct ElementTable {
  std::int16_t* origin_x;
  std::int16_t* origin_y;
  std::int16_t count;
  std::int16_t state;               // -2 set up, -3 redraw, -1 idle, n hover help shown
  const char* const* help;          // one text per element with EL_HELP
  std::uint8_t help_on_hover;
  const std::uint16_t* words;       // the element records
  void* const* data;                // one pointer per data of check boxes and input lines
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

int __CheckMousepos(ElementTable* table);
int Anzahl_Eintraege_pro_Typ(std::uint16_t type, Element* counts = nullptr);
int Is_Mouse_at_Element(ElementTable* table, int word);
void InitElemente(ElementTable* table, int word, int data);
int MakeKlick(ElementTable* table, int word, int data);
std::uint8_t ElementeRahmen(ElementTable* table, std::uint8_t redraw, std::uint8_t direction);
int Taste_Umformen(std::uint16_t hotkey, int shift);

// ---- Input line editor ----------------------------------------------------

int _Input(int x, int y, int w, char* text, int max);
void InitInputLine(ElementTable* table, int word, int data);
void InputRahmen(int x, int y, int w, const char* text, std::uint8_t focused);
void ScollInputLine(int tx, int ty, int* column, int n, int max, int* cursor, char* buffer);
void WhiteClearN(int px, int ty, int k);
void OutTextN(int px, int ty, const char* text, int k);
void InputReverse(int tx, int ty, int k);
int extended_ungetch(int scan);
