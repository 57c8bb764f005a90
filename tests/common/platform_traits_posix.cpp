/*
 * Answers for systems with mode bits, where QProcess::terminate sends SIGTERM to the program.
 */
#include "tests/common/platform_traits.h"

#include <QProcess>

namespace kelmor::test {

bool fileRightsAreModeBits() {
    return true;
}

bool askToEnd(QProcess& process) {
    process.terminate();
    return true;
}

bool underWine() {
    return false;
}

} // namespace kelmor::test
