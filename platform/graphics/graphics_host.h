// The graphics library's host side: the adapter the machine has, the
// library as at power-on, and the record of drawn texts that the host's
// reports and the tests read. The program's side is graphics.h.
#pragma once
#include <string>
#include <vector>

namespace pc {

// Which adapter the machine has ("vga", "ega" or none).
enum class Adapter { Vga, Ega, None };
void graphics_set_adapter(Adapter adapter);
void graphics_reset();  // drawing state, registration and graph mode as at power-on (not the adapter)

// Every text drawn with outtextxy, for tests that read back what the screen
// says (the status line, messages): position, colour and the text.
struct TextRecord {
  int x, y, colour;
  std::string text;
};
const std::vector<TextRecord>& text_log();  // every text since the last clear, oldest first
void text_log_clear();

}  // namespace pc
