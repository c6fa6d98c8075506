// The critical-error handler and its Retry/Cancel/Ignore window.
#pragma once

// Answers DOS through pc::hardresume with the choice of error_win.
[[noreturn]] int CritHandler(int errval, int ax, int bp, int si);
// 0 Ignore, 1 Retry, 3 Cancel.
int error_win(const char* message);
