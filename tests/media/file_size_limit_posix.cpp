#include "tests/media/file_size_limit.h"

#include <csignal>
#include <sys/resource.h>

bool withFileSizeLimit(long long bytes, const std::function<void()>& what) {
    // A write past the limit fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &small);
    what();
    setrlimit(RLIMIT_FSIZE, &previous);
    return true;
}
