// The window front end (SDL2): the screen scaled in a window, PC keyboard
// and mouse, the speaker as a square wave, real time.
#pragma once
#include <memory>
#include <string>

#include "host.h"
#include "host/script_record.h"

namespace pc {

struct WindowOptions {
  int scale = 0;                   // 0: fit the display
  bool exit_at_end = false;        // no text screen at the end
  ScriptRecord* record = nullptr;  // when set, the user's input is written down there
};

// nullptr with error set when no window can be opened.
std::unique_ptr<Frontend> make_window_frontend(const WindowOptions& options, std::string* error);

// The host keys of the window (drive faults and the like), for --help.
std::string window_keys_help();

}  // namespace pc
