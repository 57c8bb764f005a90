#include "tests/common/crash_report.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Everything the handler needs is made before a crash: after one, only async-signal-safe calls run.
constexpr int kStackLimitSeconds = 30;
char g_pid[16];
char g_limit[16];
const char* g_argv[16];
char* const g_env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
char g_altStack[64 * 1024];

void say(const char* text) {
    const ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
}

void onFatalSignal(int signal) {
    say("\n=== crashed: ");
    say(strsignal(signal));
    say(" ===\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);

    // vfork, not fork: fork takes the allocator's locks first, and a crash inside the allocator (a damaged
    // heap) still holds them, so the report would hang the test instead of ending it.
    const pid_t child = vfork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execve("/usr/bin/timeout", const_cast<char* const*>(g_argv), g_env);
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    say("=== end of the crash report ===\n");
    std::signal(signal, SIG_DFL);
    raise(signal);
    _exit(128 + signal);
}

} // namespace

void installCrashReport() {
    // The first backtrace loads the unwinder, allocating; done now, the handler's call allocates nothing.
    void* warmUp[1];
    (void)backtrace(warmUp, 1);
    std::snprintf(g_pid, sizeof g_pid, "%d", int(getpid()));
    std::snprintf(g_limit, sizeof g_limit, "%d", kStackLimitSeconds);
    int i = 0;
    for (const char* arg : {"timeout", "-s", "KILL", static_cast<const char*>(g_limit), "gdb", "-batch",
                            "-nx", "-p", static_cast<const char*>(g_pid), "-ex", "set debuginfod enabled off",
                            "-ex", "thread apply all bt 40"})
        g_argv[i++] = arg;
    g_argv[i] = nullptr;
    // The stack printer is our child: let it attach where the system allows only ancestors to.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // A stack overflow still gets its report.
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
}
