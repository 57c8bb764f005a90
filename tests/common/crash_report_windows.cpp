#include "tests/common/crash_report.h"

#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    std::fprintf(stderr, "\n=== crashed: exception 0x%08lx at %p ===\n", record->ExceptionCode,
                 record->ExceptionAddress);
    std::fflush(stderr);
    // End now, without the system's error report dialog waiting for someone to close it.
    TerminateProcess(GetCurrentProcess(), 128 + 11);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

// Windows has no gdb to attach: the exception and its address are reported, and the process ends at once.
void installCrashReport() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(onUnhandledException);
}
