// Where a frame goes in a window of any size: the largest integer scale at
// which it fits (at least 1), centred, the rest black.
#pragma once

namespace pc {

struct Placement {
  int scale, x, y;  // top left corner of the scaled frame in the window
};

// The scale and the frame's top left corner in the window.
inline Placement place_frame(int window_w, int window_h, int frame_w, int frame_h) {
  int scale = window_w / frame_w < window_h / frame_h ? window_w / frame_w : window_h / frame_h;
  if (scale < 1) scale = 1;
  return {scale, (window_w - frame_w * scale) / 2, (window_h - frame_h * scale) / 2};
}

// A window coordinate on the frame's pixel grid, limited to the frame.
inline int frame_coordinate(int window, int offset, int scale, int size) {
  int v = window - offset < 0 ? 0 : (window - offset) / scale;
  return v < size ? v : size - 1;
}

}  // namespace pc
