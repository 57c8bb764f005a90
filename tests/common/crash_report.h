#pragma once

// A test executable that crashes (a fatal signal, an abort, a test function over its time limit) says
// so on stderr with the stack of every thread, then ends with that signal at once, so the run sees the
// crash within seconds instead of waiting for its time-out. The stacks come from gdb, attached with a
// time limit and without network look-ups of debug symbols (tests run in a namespace without a
// network); where gdb is missing, the raw frames are printed.
void installCrashReport();
