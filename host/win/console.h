#pragma once

namespace winhost {

// Gives the program's diagnostic output somewhere to go: the console of the parent process (a start
// from a terminal), or, under a debugger with no console, a console of its own ("CONOUT$").
void attachConsole();

} // namespace winhost
