/*
 * Moves key words through the BIOS ring: kbd_push stores at the tail, getch and bioskey take from
 * the head, and both pointers live in emulated memory. The list held records the ring slot of each
 * key pushed with modifiers, so that its shift flags last until the key is read or flushed.
 * Waiting calls keep polling the front end, which is what brings new keys in.
 */
#include "pc/keyboard.h"
#include "pc/keyboard_host.h"

#include <vector>

#include "host.h"
#include "pc/memory.h"

namespace pc {

namespace {

struct HeldModifier {
  std::uint16_t slot;  // ring slot of the key
  int flags;
  bool read;  // first code read, the extended code still to come
};

std::vector<HeldModifier> held;
int host_shift;
int ungot = -1;         // ungetch
int pending_ext = -1;   // second code of an extended key
int pending_slot = -1;  // slot the extended key came from
std::uint8_t port60 = 0x80;

std::uint16_t head() { return peek(kBiosDataSeg, kBdaKbdHead); }
std::uint16_t tail() { return peek(kBiosDataSeg, kBdaKbdTail); }

std::uint16_t next_slot(std::uint16_t slot) {
  slot = static_cast<std::uint16_t>(slot + 2);
  return slot >= kBdaKbdEnd ? kBdaKbdStart : slot;
}

bool slot_waiting(std::uint16_t slot) {
  for (std::uint16_t s = head(); s != tail(); s = next_slot(s))
    if (s == slot) return true;
  return false;
}

void update_shift_flags() {
  int flags = host_shift;
  for (const auto& h : held) flags |= h.flags;
  std::uint8_t* bda = bios_data_area();
  // Only the low four bits are replaced; the upper four keep their value.
  bda[kBdaShiftFlags] = static_cast<std::uint8_t>((bda[kBdaShiftFlags] & ~0x0F) | (flags & 0x0F));
}

// Modifiers of keys that were read or thrown away (buffer flushed) are let
// go, in place (every poll of the keyboard asks).
void release_modifiers(int consumed_slot) {
  // A key whose first code was read has already left the ring, so its read flag keeps it from
  // being dropped as flushed. A consumed_slot of -1 equals no slot and only sweeps out flushed
  // keys.
  std::erase_if(held, [consumed_slot](const HeldModifier& h) {
    return h.slot == consumed_slot || (!h.read && !slot_waiting(h.slot));
  });
  update_shift_flags();
}

void mark_first_code_read(std::uint16_t slot) {
  for (auto& h : held)
    if (h.slot == slot) h.read = true;
}

// Waits for the next key word in the ring and takes it.
std::uint16_t take_word(std::uint16_t* slot) {
  while (head() == tail()) frontend().poll();
  std::uint16_t s = head();
  std::uint16_t word = peek(kBiosDataSeg, s);
  poke(kBiosDataSeg, kBdaKbdHead, next_slot(s));
  *slot = s;
  return word;
}

}  // namespace

void kbd_reset() {
  held.clear();
  host_shift = 0;
  // The empty mark is -1 because 0 is a possible character code.
  ungot = pending_ext = pending_slot = -1;
  port60 = 0x80;
  poke(kBiosDataSeg, kBdaKbdHead, kBdaKbdStart);
  poke(kBiosDataSeg, kBdaKbdTail, kBdaKbdStart);
  bios_data_area()[kBdaShiftFlags] = 0;
}

int kbhit() {
  frontend().poll();
  release_modifiers(-1);
  return ungot >= 0 || pending_ext >= 0 || head() != tail();
}

int getch() {
  // A character pushed back comes out even before the second code of an extended key.
  if (ungot >= 0) {
    int c = ungot;
    ungot = -1;
    return c;
  }
  if (pending_ext >= 0) {
    int c = pending_ext;
    pending_ext = -1;
    release_modifiers(pending_slot);
    pending_slot = -1;
    return c;
  }
  std::uint16_t slot;
  std::uint16_t word = take_word(&slot);
  int ch = word & 0xFF;
  // F1 is stored as 0x3B00: this call returns 0 and the next 0x3B. The modifiers are let go only
  // with that second code.
  if (ch == 0) {
    pending_ext = word >> 8;
    pending_slot = slot;
    mark_first_code_read(slot);
    return 0;
  }
  release_modifiers(slot);
  return ch;
}

int ungetch(int ch) {
  if (ungot >= 0) return -1;
  ungot = ch & 0xFF;
  return ungot;
}

int bioskey(int cmd) {
  switch (cmd) {
    case 0: {
      std::uint16_t slot;
      std::uint16_t word = take_word(&slot);
      release_modifiers(slot);
      return word;
    }
    case 1:
      frontend().poll();
      // Looks at the ring alone, so a character from ungetch or a pending second code does not
      // show here.
      return head() != tail() ? peek(kBiosDataSeg, head()) : 0;
    case 2:
      frontend().poll();
      return bios_data_area()[kBdaShiftFlags];
    default:
      return 0;
  }
}

// One slot stays free, since head equal to tail means empty: 16 slots hold 15 keys.
bool kbd_full() { return next_slot(tail()) == head(); }
bool kbd_empty() { return head() == tail(); }

bool kbd_push(std::uint16_t word, int modifiers) {
  if (kbd_full()) return false;
  std::uint16_t slot = tail();
  poke(kBiosDataSeg, slot, word);
  poke(kBiosDataSeg, kBdaKbdTail, next_slot(slot));
  if (modifiers & 0x0F) {
    held.push_back({slot, modifiers & 0x0F, false});
    update_shift_flags();
  }
  return true;
}

bool kbd_modifier_pending() {
  release_modifiers(-1);
  return !held.empty();
}

void kbd_scan(std::uint8_t code) { port60 = code; }
std::uint8_t kbd_port60() {
  frontend().poll();
  return port60;
}

void kbd_set_shift(int flags) {
  host_shift = flags & 0x0F;
  update_shift_flags();
}

}  // namespace pc
