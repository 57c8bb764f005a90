#include "host/quit_on_signal.h"

// Windows ends a windowed program through its window (WM_CLOSE), which the toolkit already turns into a
// normal close.
void quitEventLoopOnTermination() {}
