/*
 * Connects stdout and stderr to a console. attachConsole first has to get one for the process,
 * because CONOUT$ opens only when a console is attached; reopenOnConsole then redirects each
 * stream.
 */
#include "host/win/console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace winhost {

namespace {

// Reopens a C stream on the console; when reopening fails, points its descriptor at the console handle.
void reopenOnConsole(FILE* stream, DWORD standardHandle) {
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) == 0)
        return;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    // The standard handle and the descriptor get the duplicate, so closing console below does not
    // take it from them.
    HANDLE duplicate = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), console, GetCurrentProcess(), &duplicate, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
        SetStdHandle(standardHandle, duplicate);
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(duplicate), 0);
        if (descriptor >= 0)
            _dup2(descriptor, _fileno(stream));
    }
    CloseHandle(console);
}

} // namespace

void attachConsole() {
    // AllocConsole runs only when attaching failed under a debugger; otherwise a failed attach
    // leaves both streams as they were.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || (IsDebuggerPresent() && AllocConsole())) {
        reopenOnConsole(stdout, STD_OUTPUT_HANDLE);
        reopenOnConsole(stderr, STD_ERROR_HANDLE);
        std::ios::sync_with_stdio();
    }
}

} // namespace winhost
