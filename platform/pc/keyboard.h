// Keyboard: the BIOS keyboard buffer (16-word ring in the BIOS data area,
// head at 0040h:001Ah, tail at 0040h:001Ch, slots 1Eh to 3Dh), the shift
// flags (0040h:0017h) and the keyboard controller's data port 60h, which
// holds the last scan code (make code on press, make code + 80h on release).
#pragma once
#include <cstdint>

namespace pc {

constexpr std::uint16_t kKeyboardData = 0x60;  // the controller's data port

// Shift flag bits of 0040h:0017h, as bioskey(2) returns them.
constexpr int kShiftRight = 0x01;
constexpr int kShiftLeft = 0x02;
constexpr int kShiftCtrl = 0x04;
constexpr int kShiftAlt = 0x08;

// What getch gives for the keys the dialogs handle. These keys give one
// code, their character:
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyCtrlEnter = 10;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
// These give 0 first, then their scan code:
constexpr int kScanShiftTab = 15;
constexpr int kScanHome = 71;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDel = 83;

int kbhit();           // non-zero when a key (or the second code of one) waits
int getch();           // waits; an extended key gives 0, then its scan code
int ungetch(int ch);   // pushes one character back in front of the buffer: ch & FFh, or -1 when one waits already
int bioskey(int cmd);  // cmd 2: shift flags; 0: next key word; 1: peek word or 0

// The machine's side: port 60h as the controller holds it, and the
// keyboard as at power-on. What the front ends feed in is in keyboard_host.h.
std::uint8_t kbd_port60();  // the last scan code (release: make code + 80h)
void kbd_reset();

}  // namespace pc
