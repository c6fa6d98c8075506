// The dialog toolkit: mouse layer, status line, buttons and check boxes,
// the input line editor and the element table with its event loop.
#include "MAUS.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "COLOR.h"
#include "INSTALL.h"
#include "RESOURCE.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "host.h"
#include "pc/intr.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/timer.h"

// ==== Mouse layer ===========================================================

MouseStatus MStat;

// Arrow pointing up and to the left, black outline, white inside; the tip
// (column 2, row 1) is the hot spot.
MouseShape maus_pfeil = {
    2,
    1,
    {0xFFFF, 0xCFFF, 0xC7FF, 0xC3FF, 0xC1FF, 0xC0FF, 0xC07F, 0xC03F, 0xC01F, 0xC00F, 0xC007, 0xC007, 0xE00F, 0xFF0F,
     0xFFFF, 0xFFFF},
    {0x0000, 0x0000, 0x1000, 0x1800, 0x1C00, 0x1E00, 0x1F00, 0x1F80, 0x1FC0, 0x1FE0, 0x1B80, 0x01C0, 0x0000, 0x0000,
     0x0000, 0x0000},
};

namespace {

constexpr int kMouseInt = 0x33;
// The driver's functions the toolkit calls.
constexpr std::uint16_t kMouseReset = 0x00;
constexpr std::uint16_t kMouseShow = 0x01;
constexpr std::uint16_t kMouseHide = 0x02;
constexpr std::uint16_t kMouseStatus = 0x03;
constexpr std::uint16_t kMouseShape = 0x09;
constexpr std::uint16_t kMouseRatio = 0x0F;
constexpr std::uint8_t kReleased = 0x80;  // port 60h: a release code has this bit

// Requests and answers both travel through the shared RP record, so the other registers must be
// loaded before this call and the results read before the next interrupt that uses RP.
void mouse_call(std::uint16_t function) {
  RP.r_ax = function;
  pc::intr(kMouseInt, &RP);
}

// The pointer of the last poll lies in the rectangle, edges included,
// compared as the driver's unsigned 16-bit values.
bool polled_in(int x1, int y1, int x2, int y2) {
  // The casts matter for rectangles that begin off screen: a left edge of -1 becomes 65535, and no
  // pointer column below that passes the first comparison.
  return static_cast<std::uint16_t>(x1) <= MStat.x && MStat.x <= static_cast<std::uint16_t>(x2) &&
         static_cast<std::uint16_t>(y1) <= MStat.y && MStat.y <= static_cast<std::uint16_t>(y2);
}

// Port 60h still holds the last scan code the keyboard sent. A value below 80h is a press, so the
// key is taken as still held down.
bool last_key_released() { return pc::inportb(pc::kKeyboardData) >= kReleased; }

}  // namespace

std::uint16_t InitMouse() {
  mouse_call(kMouseReset);
  return RP.r_ax;
}

// The driver counts hides, so two hides need two shows before the pointer appears again. Callers
// therefore pair the calls strictly; a drawing routine that hides and shows may be called while
// the pointer is already hidden.
void ShowMouse(std::uint8_t show) {
  if (globalmaus == 1) mouse_call(show ? kMouseShow : kMouseHide);
}

// The driver is given the address of the screen mask alone and reads 32 words from it, so the
// pointer mask must follow the screen mask directly in MouseShape.
void MouseArt(MouseShape* shape) {
  if (globalmaus != 1) return;
  RP.r_bx = static_cast<std::uint16_t>(shape->hot_x);
  RP.r_cx = static_cast<std::uint16_t>(shape->hot_y);
  RP.r_es = pc::FP_SEG(shape->screen_mask);
  RP.r_dx = pc::FP_OFF(shape->screen_mask);
  mouse_call(kMouseShape);
}

// The driver takes the ratio as mouse movement per eight pixels, here the same for both axes, so a
// larger value makes the pointer slower.
void MSpeed(int ratio) {
  if (globalmaus != 1) return;
  RP.r_cx = RP.r_dx = static_cast<std::uint16_t>(ratio);
  mouse_call(kMouseRatio);
}

// Refreshes MStat, which polled_in and the click handlers then read without asking the driver
// again. With no mouse the record becomes all zero, so loops that wait for a button release end at
// once.
std::uint16_t MouseStat() {
  if (globalmaus != 0) {
    mouse_call(kMouseStatus);
  } else {
    RP.r_bx = RP.r_cx = RP.r_dx = 0;
  }
  MStat = {RP.r_cx, RP.r_dx, RP.r_bx};
  return MStat.buttons;
}

// Polls first, unlike polled_in, which judges the position of the previous poll. After the call
// MStat also holds the matching button state, which KlickButton relies on.
int IsMouseInArea(int x1, int y1, int x2, int y2) {
  MouseStat();
  return polled_in(x1, y1, x2, y2) ? 1 : 0;
}

// Waits until no button is down, so that one long press is not taken for a second click by the
// next poll.
int While_Klick() {
  while (MouseStat()) {
  }
  return 0;
}

// Returns 1 as soon as neither a mouse button nor a key is held, or 0 when the time ran out with
// something still down. Emptying the keyboard buffer on each pass keeps the repeats of a held key
// from piling up.
int WaitDelay(unsigned ms) {
  for (unsigned pass = 0; pass < ms; ++pass) {
    LoschTbuf();
    if (!MouseStat() && last_key_released()) return 1;
    pc::delay(1);
  }
  return 0;
}

// The BIOS key ring is empty when head equals tail, so copying the tail into the head discards
// what is waiting. Interrupts are off so that the keyboard handler cannot add a key between the
// read and the write.
void LoschTbuf() {
  pc::disable();
  pc::poke(pc::kBiosDataSeg, pc::kBdaKbdHead, pc::peek(pc::kBiosDataSeg, pc::kBdaKbdTail));
  pc::enable();
}

// ==== Status line ===========================================================

std::uint8_t msg_to_Klick;

namespace {

// A null text just clears the line. The pointer is hidden while drawing, since it would otherwise
// be painted over and later restore old pixels.
void draw_status(const char* text) {
  pc::setfillstyle(pc::SOLID_FILL, kLightGrey);
  ShowMouse(0);
  pc::bar(10, 460, 559, 474);
  if (text) {
    pc::setcolor(kBlack);
    pc::outtextxy(15, 463, text);
  }
  ShowMouse(1);
}

// "PREFIX: text" in a 70-byte line; a longer text is cut.
void show_message(const char* prefix, const char* text) {
  // The prefix counts towards the limit: of the 69 characters that fit, "ERROR: " takes 7 and
  // leaves 62 for the text.
  char line[70];
  std::snprintf(line, sizeof line, "%s%s", prefix, text);
  PrintStatus_to_Klick(line);
}

}  // namespace

void ResetStatusLatch() { msg_to_Klick = 0; }

// While the latch is set this does nothing, so hover help passing by cannot wipe an error message
// before the user has reacted to it.
void ClearStatus() {
  if (!msg_to_Klick) draw_status(nullptr);
}

void PrintStatus(const char* text) {
  if (!msg_to_Klick) draw_status(text);
}

// Draws regardless of the latch, so a newer message replaces an older one, and then sets it. A
// successful activation, Tab, Shift+Tab or Ctrl+Enter in the event loop releases it, as does
// ResetStatusLatch.
void PrintStatus_to_Klick(const char* text) {
  draw_status(text);
  msg_to_Klick = 1;
}

void ErrorMsg(const char* text) {
  show_message("ERROR: ", text);
  ErrorSound();
}

void Hinweis(const char* text) {
  show_message("HINT: ", text);
  HinweisSound();
}

// ==== Buttons and check boxes ===============================================

void Button(int x1, int y1, int x2, int y2, const char* label, int hot) {
  // The drawing colour is global to the graphics library, so it is saved here and put back at the
  // end.
  const int colour = pc::getcolor();
  pc::setfillstyle(pc::SOLID_FILL, kLightGrey);
  pc::bar(x1 + 2, y1 + 2, x2 - 2, y2 - 2);
  pc::setcolor(kWhite);
  // The relief comes from two opposed edges: white below and right of the outline but above and
  // left inside it, with grey in the opposite places. The ring outside the outline is the part
  // ButtonRahmen later redraws.
  pc::line(x1 - 1, y2 + 1, x2 + 1, y2 + 1);
  pc::line(x2 + 1, y1 - 1, x2 + 1, y2 + 1);
  pc::line(x2 - 1, y1 + 1, x1 + 1, y1 + 1);
  pc::line(x1 + 1, y1 + 1, x1 + 1, y2 - 1);
  pc::setcolor(kMidGrey);
  pc::line(x1 - 1, y1 - 1, x1 - 1, y2 + 1);
  pc::line(x1 - 1, y1 - 1, x2, y1 - 1);
  pc::line(x1 + 2, y2 - 2, x2 - 1, y2 - 2);
  pc::line(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
  pc::line(x2 - 2, y2 - 1, x2 - 2, y1 + 2);
  pc::line(x2 - 1, y2 - 1, x2 - 1, y1 + 1);
  pc::setcolor(kBlack);
  pc::rectangle(x1, y1, x2, y2);
  const int length = static_cast<int>(std::strlen(label));
  // Characters are 8 pixels wide, so 4 * length is half the label. From x1 = 100 to x2 = 200 a
  // two-letter label starts at 100 + 50 - 8 = 142.
  OutLineTextxy(x1 + ((x2 - x1) >> 1) - 4 * length, y1 + ((y2 - y1) >> 1) - 3, label, hot);
  pc::setcolor(colour);
}

// hot counts characters from 1, and 0 means no underline. With x = 100 and hot = 2 the line runs
// from 107 to 115, under the second character.
void OutLineTextxy(int x, int y, const char* text, int hot) {
  pc::outtextxy(x, y, text);
  if (hot != 0) pc::line(x + 8 * (hot - 1) - 1, y + 9, x + 8 * (hot - 1) + 7, y + 9);
}

// Allocates the image of the button's face and hands it to the caller, who must pass it to
// ButtonUp with the same coordinates to restore the face and free it. The drawing colour is left
// changed.
void ButtonDown(void** saved, int x1, int y1, int x2, int y2) {
  *saved = pc::malloc(pc::imagesize(x1 + 2, y1 + 2, x2 - 2, y2 - 2));
  // Graphics mode is closed first so that the message appears on the text screen. The program ends
  // here, so callers need not test for null.
  if (!*saved) {
    pc::closegraph();
    pc::puts("Not enough memory");
    pc::exit(255);
  }
  // The inside moves one pixel down and right inside a sunken edge.
  ShowMouse(0);
  pc::getimage(x1 + 2, y1 + 2, x2 - 2, y2 - 2, *saved);
  // The shifted copy ends at x2 - 1 and y2 - 1 and so covers the inner edge on the right and
  // below; the lines that follow must come after it to draw the sunken edge.
  pc::putimage(x1 + 3, y1 + 3, *saved, pc::COPY_PUT);
  pc::setcolor(kMidGrey);
  pc::line(x2 - 1, y1 + 1, x1 + 1, y1 + 1);
  pc::line(x1 + 1, y1 + 1, x1 + 1, y2 - 1);
  pc::setcolor(kLightGrey);
  pc::line(x1 + 2, y1 + 2, x1 + 2, y2 - 2);
  pc::line(x1 + 3, y1 + 2, x2 - 2, y1 + 2);
  pc::line(x1 + 2, y2 - 1, x2 - 1, y2 - 1);
  pc::line(x2 - 1, y2 - 2, x2 - 1, y1 + 2);
  ShowMouse(1);
  OkSound();
}

// Puts the face back at its old place and redraws the raised edge that ButtonDown replaced. The
// pointer is cleared after the free, so the next press starts with none.
void ButtonUp(void** saved, int x1, int y1, int x2, int y2) {
  ShowMouse(0);
  pc::putimage(x1 + 2, y1 + 2, *saved, pc::COPY_PUT);
  pc::setcolor(kMidGrey);
  pc::line(x2 - 1, y1 + 2, x2 - 1, y2 - 1);
  pc::line(x1 + 2, y2 - 1, x2 - 2, y2 - 1);
  pc::setcolor(kWhite);
  pc::line(x1 + 1, y1 + 1, x2 - 2, y1 + 1);
  pc::line(x1 + 1, y1 + 2, x1 + 1, y2 - 2);
  ShowMouse(1);
  pc::free(*saved);
  *saved = nullptr;
}

// Follows the pointer while the button is held: leaving the area raises the button, coming back
// lowers it again. The result is the position at the poll that saw the release, so dragging off
// before letting go cancels the click.
std::uint8_t KlickButton(int x1, int y1, int x2, int y2) {
  // A key press reaches here with no mouse button down: clicked at once.
  if (!MStat.buttons) return 1;
  const int colour = pc::getcolor();
  void* saved = nullptr;
  bool pressed = false;
  int inside = 0;
  do {
    inside = IsMouseInArea(x1, y1, x2, y2);
    // Pressing is tested before releasing, so a click already over at the first poll is still
    // shown down and up once, and the saved image is freed in the same pass.
    if (!pressed && inside) {
      ButtonDown(&saved, x1, y1, x2, y2);
      pressed = true;
    }
    if (pressed && (!inside || !MStat.buttons)) {
      ButtonUp(&saved, x1, y1, x2, y2);
      pressed = false;
    }
  } while (MStat.buttons || pressed);
  pc::setcolor(colour);
  return static_cast<std::uint8_t>(inside);
}

void CheckBox(int x, int y, int ticked) {
  const int colour = pc::getcolor();
  pc::setfillstyle(pc::SOLID_FILL, kLightGrey);
  pc::bar(x + 1, y + 1, x + 11, y + 11);
  if (ticked) {
    pc::setcolor(kBlack);
    pc::line(x + 2, y + 6, x + 2, y + 10);
    pc::line(x + 3, y + 5, x + 3, y + 10);
    pc::line(x + 4, y + 8, x + 9, y + 3);
    pc::line(x + 4, y + 9, x + 10, y + 3);
  }
  pc::setcolor(kWhite);
  pc::line(x, y, x + 12, y);
  pc::line(x, y, x, y + 12);
  pc::setcolor(kMidGrey);
  pc::line(x + 12, y, x + 12, y + 12);
  pc::line(x, y + 12, x + 12, y + 12);
  pc::setcolor(colour);
}

namespace {

void square(int x1, int y1, int x2, int y2) {
  pc::line(x1, y1, x2, y1);
  pc::line(x2, y1, x2, y2);
  pc::line(x2, y2, x1, y2);
  pc::line(x1, y2, x1, y1);
}

}  // namespace

// Shows a thick black frame until the mouse button is released. The place of the release is not
// looked at, so a press on a check box cannot be cancelled by dragging away. After a hot key no
// button is down and the wait ends at once.
void KlickCheckBox(int x, int y) {
  const int colour = pc::getcolor();
  pc::setcolor(kBlack);
  ShowMouse(0);
  square(x, y, x + 12, y + 12);
  square(x + 1, y + 1, x + 11, y + 11);
  ShowMouse(1);
  pc::setcolor(colour);
  While_Klick();
}

// Takes the element's rectangle, which lies one pixel outside the outline that Button draws.
// Without focus it redraws the white and grey ring of Button, which removes the black focus frame.
void ButtonRahmen(int x1, int y1, int x2, int y2, std::uint8_t focused) {
  const int colour = pc::getcolor();
  if (focused == 1) {
    pc::setcolor(kBlack);
    pc::rectangle(x1, y1, x2, y2);
  } else {
    pc::setcolor(kWhite);
    pc::line(x1, y2, x2, y2);
    pc::line(x2, y2, x2, y1);
    pc::setcolor(kMidGrey);
    pc::line(x1, y1, x1, y2);
    pc::line(x1, y1, x2, y1);
  }
  pc::setcolor(colour);
}

// The frame lies one pixel outside the 13-pixel box. Without focus it is drawn in light grey, the
// dialog's face colour, which erases it.
void CheckBoxRahmen(int x, int y, std::uint8_t focused) {
  const int colour = pc::getcolor();
  pc::setcolor(focused == 1 ? kBlack : kLightGrey);
  pc::rectangle(x - 1, y - 1, x + 13, y + 13);
  pc::setcolor(colour);
}

// ==== Input line editor =====================================================

namespace {

// Where an input line of width w at (x, y) draws: text origin and the
// number of visible characters.
struct Field {
  int x, y, w;
  int tx, ty, n;
};

// The 18 pixels on either side make room for the 14-pixel arrow buttons, and the rest is divided
// into 8-pixel characters. A width of 236 gives (236 - 36) / 8 = 25; a remainder is left unused.
Field field_at(int x, int y, int w) { return {x, y, w, x + 18, y + 5, (w - 36) / 8}; }

int text_length(const char* text) { return static_cast<int>(std::strlen(text)); }

// The ten-pixel cursor bar under column c, XORed in the current colour.
void draw_cursor(const Field& f, int column) {
  // The caller sets XOR mode and the colour beforehand. Drawing twice at the same column then
  // restores the background, so no copy of it is needed.
  const int left = f.tx + 8 * column - 1, right = f.tx + 8 * column + 8;
  pc::line(left, f.ty + 8, left, f.ty + 8);
  pc::line(right, f.ty + 8, right, f.ty + 8);
  pc::line(left, f.ty + 9, right, f.ty + 9);
}

void reverse(const Field& f, int k) {
  ShowMouse(0);
  InputReverse(f.tx, f.ty, k);
  ShowMouse(1);
}

// The editor's state for one _Input call.
struct Edit {
  Field f;
  char* buf;  // max + 2 bytes
  int max;
  // Index in buf at which the next character goes in, from 0 to the text's length.
  int cursor = 0;
  // Window column of the cursor; the first visible character is buf[cursor - column], so both must
  // move together unless the window is to scroll. It may briefly be -1 or n, which the next scroll
  // step corrects.
  int column = 0;
  bool selected = false;
  int selection = 0;  // highlighted characters
  bool done = false;
};

// Corrects the column by one at most, so a caller may push the cursor no further than one column
// outside the window before calling it.
void scroll_step(Edit& e) {
  ShowMouse(0);
  ScollInputLine(e.f.tx, e.f.ty, &e.column, e.f.n, e.max, &e.cursor, e.buf);
  ShowMouse(1);
}

// The caller's text into the work buffer, drawn from its start and
// highlighted; an empty text leaves the window clear.
void load_text(Edit& e, const char* text) {
  std::memset(e.buf, 0, static_cast<std::size_t>(e.max) + 2);
  // strncpy writes no NUL when the text fills max characters; the clearing of the whole buffer
  // just before supplies it.
  std::strncpy(e.buf, text, static_cast<std::size_t>(e.max));
  e.cursor = e.column = 0;
  ShowMouse(0);
  WhiteClearN(e.f.tx, e.f.ty, e.f.n);
  e.selected = e.buf[0] != 0;
  if (e.selected) {
    OutTextN(e.f.tx, e.f.ty, e.buf, e.f.n);
    // Limited to the visible part, because this count is used again later to XOR the same area
    // back.
    e.selection = std::min(text_length(e.buf), e.f.n);
    InputReverse(e.f.tx, e.f.ty, e.selection);
  }
  ShowMouse(1);
}

// Arrow held down: one step at once, the next after about 0.6 s, then one
// about every 30 ms while the mouse button (or a key) stays down.
void scroll_arrow(Edit& e, bool left) {
  const Field& f = e.f;
  const int ax1 = left ? f.x : f.x + f.w - 14, ax2 = left ? f.x + 14 : f.x + f.w;
  void* saved = nullptr;
  ButtonDown(&saved, ax1, f.y, ax2, f.y + 16);
  const int length = text_length(e.buf);
  // The cursor first jumps to the window's edge, so that the steps below scroll at once. To the
  // left, cursor 12 in column 5 becomes cursor 7 in column 0 with the same text in view.
  if (left && e.column > 0) {
    e.cursor -= e.column;
    e.column = 0;
  } else if (!left && e.column < f.n - 1) {
    // To the last visible column, but never past the end of the text (a
    // shortened text may end inside the window); the window stays put.
    const int to = std::min(e.cursor + f.n - 1 - e.column, length);
    // The column must be moved first, while the old cursor is still known. With n = 25, cursor 10,
    // column 4 and length 40, the target is 10 + 24 - 4 = 30 and the column becomes 24.
    e.column += to - e.cursor;
    e.cursor = to;
  }
  for (bool first = true;; first = false) {
    LoschTbuf();
    MouseStat();
    // The cursor stands at the window's edge here, so one step takes the column to -1 or n and
    // makes scroll_step shift the text. At the end of the text the loop idles until the release.
    if (left ? e.cursor > 0 : e.cursor < length) {
      const int d = left ? -1 : 1;
      e.cursor += d;
      e.column += d;
      scroll_step(e);
      pc::delay(30);
    }
    if (first ? WaitDelay(600) == 1 : !MouseStat() && last_key_released()) break;
  }
  ButtonUp(&saved, ax1, f.y, ax2, f.y + 16);
}

void mouse_press(Edit& e) {
  const Field& f = e.f;
  // A click drops the highlight but keeps the text, so the next character is inserted and does not
  // replace everything.
  if (e.selected) {
    reverse(f, e.selection);
    e.selected = false;
  }
  if (!polled_in(f.x, f.y, f.x + f.w, f.y + 16)) {
    e.done = true;  // the button stays down for the event loop to act on
    return;
  }
  const int px = MStat.x;
  const int to_end = text_length(e.buf) - e.cursor;
  // A click counts up to the cell just behind the text, so the cursor can be set at its end. With
  // tx = 118, five characters and the cursor at index 2 in column 2, the limit is 118 + 8 * 5 + 7
  // = 165, and a click there gives column 5.
  if (f.tx <= px && px <= f.tx + 8 * (f.n - 1) && px <= f.tx + 8 * (e.column + to_end) + 7) {
    const int column = (px - f.tx) / 8;
    // The shift is taken from the old column, so this must come before the column is replaced.
    e.cursor += column - e.column;
    e.column = column;
  } else if (polled_in(f.x, f.y, f.x + 14, f.y + 16)) {
    scroll_arrow(e, true);
  } else if (polled_in(f.x + f.w - 14, f.y, f.x + f.w, f.y + 16)) {
    scroll_arrow(e, false);
  }
  While_Klick();
}

void type_char(Edit& e, int c, bool* redraw) {
  const Field& f = e.f;
  // A character typed over the highlighted text replaces all of it. Cursor and column are still 0
  // then, because a click or an editing key clears the flag before they can move.
  if (e.selected) {
    ShowMouse(0);
    WhiteClearN(f.tx, f.ty, f.n);
    ShowMouse(1);
    std::memset(e.buf, 0, static_cast<std::size_t>(e.max) + 1);
    e.selected = false;
  }
  const int length = text_length(e.buf);
  if (length >= e.max) return;  // a full text takes no more
  // The count includes the NUL. At a length of max - 1 the NUL lands at index max, still inside
  // the buffer.
  std::memmove(e.buf + e.cursor + 1, e.buf + e.cursor, static_cast<std::size_t>(length - e.cursor) + 1);
  e.buf[e.cursor] = static_cast<char>(c);
  ShowMouse(0);
  WhiteClearN(f.tx + 8 * e.column, f.ty, 1);
  OutTextN(f.tx + 8 * e.column, f.ty, e.buf + e.cursor, 1);
  ShowMouse(1);
  ++e.cursor;
  ++e.column;
  *redraw = true;
}

void extended_key(Edit& e, int code, bool* redraw) {
  const int length = text_length(e.buf);
  // The highlight is gone from the screen already, and dropping the flag keeps the text: after a
  // cursor key, typing inserts.
  e.selected = false;
  switch (code) {
    case pc::kScanShiftTab:  // handed on to the event loop
      extended_ungetch(pc::kScanShiftTab);
      e.done = true;
      break;
    case pc::kScanHome:
      e.cursor = e.column = 0;
      *redraw = true;
      break;
    case pc::kScanLeft:
      // In the first column this leaves -1, and the scroll step at the end of key_press brings the
      // character before the window into view.
      if (e.cursor > 0) --e.cursor, --e.column;
      break;
    case pc::kScanRight:
      if (e.cursor < length) ++e.cursor, ++e.column;
      break;
    case pc::kScanEnd:
      e.cursor = length;
      // For a text as long as the window or longer, column n is outside on purpose, so that the
      // scroll step shows the end. With n = 25 and length 40 the column becomes 24 and characters
      // 16 to 39 are drawn.
      e.column = std::min(length, e.f.n);
      *redraw = true;
      break;
    case pc::kScanDel:
      if (e.cursor < length) {
        std::memmove(e.buf + e.cursor, e.buf + e.cursor + 1, static_cast<std::size_t>(length - e.cursor));
        *redraw = true;
      }
      break;
    default:
      break;
  }
}

// One key; a click may have ended the edit already, the key still counts.
void key_press(Edit& e, const char* original) {
  const Field& f = e.f;
  // XOR removes the highlight before the key is handled, but the flag stays set so that type_char
  // can tell that the text is to be replaced.
  if (e.selected) reverse(f, e.selection);
  // The earlier end is put aside so that done shows whether this very key ended the edit; the two
  // are joined again below. A key that did not end it still gets its redraw.
  const bool ended_before = e.done;
  e.done = false;
  bool redraw = false;
  const int c = pc::getch();
  switch (c) {
    case 0:
      extended_key(e, pc::getch(), &redraw);
      break;
    case pc::kKeyBackspace:
      e.selected = false;
      if (e.cursor > 0) {
        std::memmove(e.buf + e.cursor - 1, e.buf + e.cursor, std::strlen(e.buf + e.cursor) + 1);
        --e.cursor;
        --e.column;
        redraw = true;
      }
      break;
    case pc::kKeyTab:
    case pc::kKeyCtrlEnter:
      // The key goes back into the keyboard so that the event loop finds it next and moves the
      // focus or activates the element.
      pc::ungetch(c);
      e.done = true;
      break;
    case pc::kKeyEnter:
      e.done = true;
      break;
    case pc::kKeyEsc:  // the text of the start again, the edit goes on
      // The caller's text is untouched until the edit ends, so it can serve as the original here.
      load_text(e, original);
      break;
    default:
      type_char(e, c, &redraw);
      break;
  }
  const bool ended = e.done;
  e.done = ended_before || ended;
  if (ended) return;
  // A column of -1 is left to the scroll step, which redraws the whole
  // window; clearing from there would paint over the left arrow.
  if (redraw && e.column >= 0) {
    ShowMouse(0);
    WhiteClearN(f.tx + 8 * e.column, f.ty, f.n - e.column);
    OutTextN(f.tx + 8 * e.column, f.ty, e.buf + e.cursor, f.n - e.column);
    ShowMouse(1);
  }
  scroll_step(e);
}

bool event_waiting() {
  MouseStat();
  return pc::kbhit() || MStat.buttons;
}

// Blinks the cursor (about 151 ms on, 151 ms off) until a key or a mouse
// button arrives; the cursor is off when it returns.
void blink(const Edit& e) {
  pc::setcolor(kWhite);
  pc::setwritemode(pc::XOR_PUT);
  bool on = false, event = false;
  for (;;) {
    ShowMouse(0);
    draw_cursor(e.f, e.column);
    ShowMouse(1);
    on = !on;
    // Leaves after an even number of drawings, when XOR has removed the cursor. An event during
    // the off phase therefore costs one more drawing and its removal.
    if (event && !on) break;
    for (int pass = 0; pass < 151 && !event; ++pass) {
      event = event_waiting();
      if (!event) pc::delay(1);
    }
  }
  // Without this, later lines and bars of the dialog would still be XORed.
  pc::setwritemode(pc::COPY_PUT);
}

}  // namespace

// Edits a copy and returns 1 when the text changed, 0 when it did not, and -1 without memory. The
// caller's text needs room for max characters and the NUL.
int _Input(int x, int y, int w, char* text, int max) {
  auto* buf = static_cast<char*>(pc::malloc(static_cast<std::size_t>(max) + 2));
  if (!buf) {
    ErrorMsg("Not enough memory");
    return -1;
  }
  Edit e{field_at(x, y, w), buf, max};
  load_text(e, text);
  while (!e.done) {
    if (MouseStat()) mouse_press(e);
    if (pc::kbhit()) key_press(e, text);
    if (!e.done) blink(e);
  }
  const bool changed = std::strcmp(text, buf) != 0;
  if (changed) std::strcpy(text, buf);
  pc::free(buf);
  return changed ? 1 : 0;
}

namespace {

// The origin is read through a pointer at every use, so a dialog that changes the value moves its
// elements without a new table.
std::int16_t origin_x(const ElementTable* t) { return *t->origin_x; }
std::int16_t origin_y(const ElementTable* t) { return *t->origin_y; }

}  // namespace

void InitInputLine(ElementTable* table, int word, int data) {
  const std::uint16_t* r = table->words + word;
  const Field f = field_at(origin_x(table) + r[1], origin_y(table) + r[2], r[3]);
  const auto* text = static_cast<const char*>(table->data[data]);
  WhiteClearN(f.tx, f.ty, f.n);
  OutTextN(f.tx, f.ty, text, f.n);
}

// Shows the line as it looks with or without focus but does not start the editor, which suits a
// redraw.
void InputRahmen(int x, int y, int w, const char* text, std::uint8_t focused) {
  const int colour = pc::getcolor();
  const Field f = field_at(x, y, w);
  WhiteClearN(f.tx, f.ty, f.n);
  OutTextN(f.tx, f.ty, text, f.n);
  if (focused == 1) InputReverse(f.tx, f.ty, std::min(text_length(text), f.n));
  pc::setcolor(colour);
}

void ScollInputLine(int tx, int ty, int* column, int n, int /*max*/, int* cursor, char* buffer) {
  // With n = 25, column 25 and cursor 30, the column becomes 24 and the window starts at index 30
  // - 24 = 6, showing 24 characters.
  if (*column > n - 1) {
    // The cursor's column, the last, stays empty.
    --*column;
    WhiteClearN(tx, ty, n);
    OutTextN(tx, ty, buffer + *cursor - *column, n - 1);
  } else if (*column < 0 && *cursor >= 0) {
    ++*column;
    WhiteClearN(tx, ty, n);
    OutTextN(tx, ty, buffer + *cursor, n);
  }
}

// Reaches one pixel beyond the characters at both sides and from ty - 3 to ty + 10, so it also
// clears the highlight and the cursor bar.
void WhiteClearN(int px, int ty, int k) {
  pc::setfillstyle(pc::SOLID_FILL, kWhite);
  pc::bar(px - 1, ty - 3, px + 8 * k + 1, ty + 10);
}

void OutTextN(int px, int ty, const char* text, int k) {
  // At most k characters, and never more than the 82-byte line holds.
  char line[82];
  // A negative k gives size 1 and so an empty line; a k of 100 is cut to 81 characters and the
  // NUL.
  const std::size_t size = static_cast<std::size_t>(std::clamp(k, 0, 81)) + 1;
  std::snprintf(line, size, "%s", text);
  pc::setcolor(kBlack);
  pc::outtextxy(px, ty, line);
}

// One thin line and four lines three pixels thick cover the rows ty - 3 to ty + 9 without
// overlapping, as XOR would undo an overlap. A second call with the same k restores the text.
void InputReverse(int tx, int ty, int k) {
  const int right = tx + 8 * k;
  pc::setcolor(kWhite);
  pc::setwritemode(pc::XOR_PUT);
  pc::line(tx - 1, ty - 3, right, ty - 3);
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::THICK_WIDTH);
  for (int row : {ty - 1, ty + 2, ty + 5, ty + 8}) pc::line(tx - 1, row, right, row);
  pc::setwritemode(pc::COPY_PUT);
  pc::setlinestyle(pc::SOLID_LINE, 0, pc::NORM_WIDTH);
}

int extended_ungetch(int scan) {
  // In front of the BIOS ring: the head moves back one slot.
  std::uint16_t head = pc::peek(pc::kBiosDataSeg, pc::kBdaKbdHead);
  head =
      head == pc::kBdaKbdStart ? static_cast<std::uint16_t>(pc::kBdaKbdEnd - 2) : static_cast<std::uint16_t>(head - 2);
  // A head that met the tail would make the full ring look empty, so the key is refused and
  // nothing is written.
  if (head == pc::peek(pc::kBiosDataSeg, pc::kBdaKbdTail)) return -1;
  pc::poke(pc::kBiosDataSeg, pc::kBdaKbdHead, head);
  // The scan code goes into the high byte and 0 into the character byte, so the next getch returns
  // 0 and the one after it the code.
  pc::poke(pc::kBiosDataSeg, head, static_cast<std::uint16_t>(scan << 8));
  return scan;
}

// ==== Element table =========================================================

namespace {

int kind(std::uint16_t type) { return type & 0xFF; }

// Help ordinal of an element: the elements with help texts before it.
int help_ordinal(const ElementTable* t, int element) {
  int ordinal = 0;
  for (int i = 0, word = 0; i < element; ++i) {
    if (t->words[word] & EL_HELP) ++ordinal;
    word += Anzahl_Eintraege_pro_Typ(t->words[word]);
  }
  return ordinal;
}

// The hot key is the last word of a record. Without EL_HOTKEY that word is a coordinate or a
// length, so callers test the flag first.
int hotkey_of(const ElementTable* t, int word) { return t->words[word + Anzahl_Eintraege_pro_Typ(t->words[word]) - 1]; }

// Word index, data index and element number describe the same element and must move together,
// since records and their data differ in size.
void focus_forward(ElementTable* t) {
  Element e;
  Anzahl_Eintraege_pro_Typ(t->words[t->focus_word], &e);
  if (t->focus_element == t->count - 1) {
    t->focus_word = t->focus_data = t->focus_element = 0;
  } else {
    t->focus_word = static_cast<std::int16_t>(t->focus_word + e.length);
    t->focus_data = static_cast<std::int16_t>(t->focus_data + e.data);
    ++t->focus_element;
  }
}

void focus_backward(ElementTable* t) {
  if (t->focus_element == 0) {
    t->focus_word = t->last_word;
    t->focus_data = t->last_data;
    t->focus_element = static_cast<std::int16_t>(t->count - 1);
    return;
  }
  // Records vary in length, so the previous one is found by searching back for its type word. No
  // other word of a table may have the EL_START bit, or the search would stop inside a record.
  int word = t->focus_word - 1;
  while (!(t->words[word] & EL_START)) --word;
  Element e;
  Anzahl_Eintraege_pro_Typ(t->words[word], &e);
  t->focus_word = static_cast<std::int16_t>(word);
  t->focus_data = static_cast<std::int16_t>(t->focus_data - e.data);
  --t->focus_element;
}

// Next (or previous) focusable element, wrapping at most twice.
void move_focus(ElementTable* t, std::uint8_t direction) {
  // Stopping at the second wrap keeps a table without a focusable element from looping for ever.
  int wraps = 0;
  do {
    // Decided before the move, which changes focus_element.
    const bool wrap = direction == FOCUS_FORWARD ? t->focus_element == t->count - 1 : t->focus_element == 0;
    if (direction == FOCUS_FORWARD)
      focus_forward(t);
    else
      focus_backward(t);
    wraps += wrap;
  } while (!(t->words[t->focus_word] & EL_FOCUSABLE) && wraps < 2);
  t->focus_help = static_cast<std::int16_t>(help_ordinal(t, t->focus_element));
}

int result_for(const ElementTable* t, bool activated) { return activated ? t->focus_element : -1; }

}  // namespace

// A check box holds type, x, y; a button type, x1, x2, y1, y2; an input line type, x, y, width,
// maximum length. A hot key adds one word, so a button with one has 6 words and no data pointer.
int Anzahl_Eintraege_pro_Typ(std::uint16_t type, Element* counts) {
  constexpr int kWords[] = {3, 5, 5};  // check box, button, input line
  constexpr int kData[] = {1, 0, 1};
  const int k = std::min(kind(type), 2);
  const int hotkeys = (type & EL_HOTKEY) ? 1 : 0;
  const int length = kWords[k] + hotkeys;
  if (counts) *counts = {hotkeys, kData[k], length};
  return length;
}

int Is_Mouse_at_Element(ElementTable* table, int word) {
  const std::uint16_t* r = table->words + word;
  const int x0 = origin_x(table), y0 = origin_y(table);
  switch (kind(r[0])) {
    case EL_CHECKBOX:
      return polled_in(x0 + r[1], y0 + r[2], x0 + r[1] + 12, y0 + r[2] + 12);
    case EL_BUTTON:
      return polled_in(x0 + r[1], y0 + r[3], x0 + r[2], y0 + r[4]);
    default:
      return polled_in(x0 + r[1], y0 + r[2], x0 + r[1] + r[3], y0 + r[2] + 16);
  }
}

void InitElemente(ElementTable* table, int word, int data) {
  const std::uint16_t* r = table->words + word;
  switch (kind(r[0])) {
    case EL_CHECKBOX:
      ShowMouse(0);
      CheckBox(origin_x(table) + r[1], origin_y(table) + r[2], *static_cast<std::uint8_t*>(table->data[data]));
      ShowMouse(1);
      break;
    case EL_INPUT:
      ShowMouse(0);
      InitInputLine(table, word, data);
      ShowMouse(1);
      break;
    default:
      break;
  }
}

// Returns 0 when the element was activated and 1 when not, the reverse of a truth value. A check
// box counts at once, a button when released inside, an input line when _Input returns non-zero.
int MakeKlick(ElementTable* table, int word, int data) {
  const std::uint16_t* r = table->words + word;
  const int x0 = origin_x(table), y0 = origin_y(table);
  switch (kind(r[0])) {
    case EL_CHECKBOX: {
      auto* state = static_cast<std::uint8_t*>(table->data[data]);
      KlickCheckBox(x0 + r[1], y0 + r[2]);
      *state = *state == 1 ? 0 : 1;
      ShowMouse(0);
      CheckBox(x0 + r[1], y0 + r[2], *state);
      ShowMouse(1);
      return 0;
    }
    case EL_BUTTON:
      // The table stores the frame around the button; one pixel inside it lies the outline that
      // the button routines expect.
      return KlickButton(x0 + r[1] + 1, y0 + r[3] + 1, x0 + r[2] - 1, y0 + r[4] - 1) ? 0 : 1;
    default:
      return _Input(x0 + r[1], y0 + r[2], r[3], static_cast<char*>(table->data[data]), r[4]) != 0 ? 0 : 1;
  }
}

std::uint8_t ElementeRahmen(ElementTable* table, std::uint8_t redraw, std::uint8_t direction) {
  std::uint8_t result = 1;
  ShowMouse(0);
  // In both cases there is no old focus to take away, so the first pass, which removes the frame
  // and moves the focus, is left out.
  const bool draw_only = table->state == EL_SET_UP || direction == FOCUS_DRAW_ONLY;
  for (int pass = draw_only ? 1 : 0; pass < 2; ++pass) {
    const std::uint8_t focused = pass == 1 ? 1 : 0;
    // Read anew in the second pass, because move_focus has changed the focus in between.
    const std::uint16_t* r = table->words + table->focus_word;
    const int x0 = origin_x(table), y0 = origin_y(table);
    if (focused && table->help_on_hover == 1) {
      if (r[0] & EL_HELP)
        PrintStatus(table->help[table->focus_help]);
      else
        ClearStatus();
    }
    switch (kind(r[0])) {
      case EL_CHECKBOX:
        CheckBoxRahmen(x0 + r[1], y0 + r[2], focused);
        break;
      case EL_BUTTON:
        ButtonRahmen(x0 + r[1], y0 + r[3], x0 + r[2], y0 + r[4], focused);
        break;
      default: {
        auto* text = static_cast<char*>(table->data[table->focus_data]);
        if (redraw) {
          InputRahmen(x0 + r[1], y0 + r[2], r[3], text, focused);
        } else if (focused) {
          // The editor runs inside this call until the user leaves the line, so the pointer must
          // be visible meanwhile and hidden again for the rest of the drawing.
          ShowMouse(1);
          if (_Input(x0 + r[1], y0 + r[2], r[3], text, r[4]) == 1) result = 0;
          ShowMouse(0);
        }
        break;
      }
    }
    if (!focused) move_focus(table, direction);
  }
  ShowMouse(1);
  return result;
}

// Table hot keys carry 0x200 for Ctrl and 0x100 for Alt on top of the scan code: 0x11E with Alt
// held becomes 0x1E. Without Alt it stays 0x11E, which no single key byte equals. The mask drops
// the lock states.
int Taste_Umformen(std::uint16_t hotkey, int shift) {
  switch (shift & 0x0F) {
    case pc::kShiftCtrl:
      return hotkey - 0x200;
    case pc::kShiftAlt:
      return hotkey - 0x100;
    default:
      return hotkey;
  }
}

namespace {

// Set-up or redraw of the whole table.
int set_up(ElementTable* t) {
  const bool first = t->state == EL_SET_UP;
  if (first) {
    t->focus_word = t->focus_data = t->focus_element = t->focus_help = 0;
    ClearStatus();
  }
  for (int i = 0, word = 0, data = 0, ordinal = 0; i < t->count; ++i) {
    const std::uint16_t type = t->words[word];
    InitElemente(t, word, data);
    if (first && (type & EL_INITIAL_FOCUS)) {
      t->focus_word = static_cast<std::int16_t>(word);
      t->focus_data = static_cast<std::int16_t>(data);
      t->focus_element = static_cast<std::int16_t>(i);
      t->focus_help = static_cast<std::int16_t>(ordinal);
    }
    // Remembered for focus_backward, which needs the last record when it wraps from the first
    // element.
    if (first && i == t->count - 1) {
      t->last_word = static_cast<std::int16_t>(word);
      t->last_data = static_cast<std::int16_t>(data);
    }
    Element e;
    Anzahl_Eintraege_pro_Typ(type, &e);
    word += e.length;
    data += e.data;
    ordinal += (type & EL_HELP) ? 1 : 0;
  }
  int result = -1;
  if (first)
    result = result_for(t, ElementeRahmen(t, 0, FOCUS_FORWARD) == 0);
  else
    ElementeRahmen(t, 1, FOCUS_DRAW_ONLY);
  // Must follow the drawing: ElementeRahmen recognises the set-up by the state and would otherwise
  // move the focus off the initial element.
  t->state = EL_IDLE;
  return result;
}

void hover_help(ElementTable* t) {
  for (int i = 0, word = 0, ordinal = 0; i < t->count; ++i) {
    const std::uint16_t type = t->words[word];
    if (type & EL_HELP) {
      if (Is_Mouse_at_Element(t, word)) {
        // While the pointer is over help, state holds the ordinal of that text, so the line is
        // drawn on a change and not at each poll, which would flicker.
        if (t->state != ordinal) {
          t->state = static_cast<std::int16_t>(ordinal);
          PrintStatus(t->help[ordinal]);
        }
        return;
      }
      ++ordinal;
    }
    word += Anzahl_Eintraege_pro_Typ(type);
  }
  if (t->state != EL_IDLE) {
    ClearStatus();
    t->state = EL_IDLE;
  }
}

// Every element whose hot key matches is activated; the last one counts.
int hot_key(ElementTable* t, int key, int shift) {
  int result = -1;
  for (int i = 0, word = 0, data = 0; i < t->count; ++i) {
    Element e;
    Anzahl_Eintraege_pro_Typ(t->words[word], &e);
    if ((t->words[word] & EL_HOTKEY) && Taste_Umformen(static_cast<std::uint16_t>(hotkey_of(t, word)), shift) == key &&
        MakeKlick(t, word, data) == 0)
      result = i;
    word += e.length;
    data += e.data;
  }
  return result;
}

// The first element under the pointer gets the click.
int click(ElementTable* t) {
  for (int i = 0, word = 0, data = 0; i < t->count; ++i) {
    Element e;
    Anzahl_Eintraege_pro_Typ(t->words[word], &e);
    if (Is_Mouse_at_Element(t, word)) return MakeKlick(t, word, data) == 0 ? i : -1;
    word += e.length;
    data += e.data;
  }
  return -1;
}

int key_event(ElementTable* t) {
  int key = pc::getch();
  int shift = 0;
  if (key == pc::kKeyTab || key == pc::kKeyCtrlEnter) {
    msg_to_Klick = 0;
    if (key == pc::kKeyTab) return result_for(t, ElementeRahmen(t, 0, FOCUS_FORWARD) == 0);
    return result_for(t, MakeKlick(t, t->focus_word, t->focus_data) == 0);
  }
  if (key == 0) {
    // For an extended key the shift state is fetched at once, while the modifier is probably still
    // held; Taste_Umformen needs it to tell Alt from Ctrl.
    shift = pc::bioskey(2);
    key = pc::getch();
    if (key == pc::kScanShiftTab) {
      msg_to_Klick = 0;
      return result_for(t, ElementeRahmen(t, 0, FOCUS_BACKWARD) == 0);
    }
  }
  const int result = hot_key(t, key, shift);
  // A key that activates nothing leaves the latch alone, so a message stays readable.
  if (result != -1) msg_to_Klick = 0;
  return result;
}

}  // namespace

// One turn of the event loop, to be called repeatedly: it returns the number of the activated
// element or -1. Set-up or redraw takes a whole call, and a waiting key goes before a mouse click.
// The first call needs the state EL_SET_UP, which initialises the focus and the last element.
int __CheckMousepos(ElementTable* table) {
  if (table->state == EL_SET_UP || table->state == EL_REDRAW) return set_up(table);
  MouseStat();
  if (table->help_on_hover == 1) hover_help(table);
  if (pc::kbhit()) return key_event(table);
  if (!MStat.buttons) return -1;
  const int result = click(table);
  if (result != -1) msg_to_Klick = 0;
  return result;
}
