#include "tests/media/file_size_limit.h"

// Windows limits no process's file sizes (only a user's quota on a whole volume).
bool withFileSizeLimit(long long, const std::function<void()>&) {
    return false;
}
