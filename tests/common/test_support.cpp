/*
 * Builds the context that tests run in, and reads this thread's write counter from the proc file
 * system.
 */
#include "tests/common/test_support.h"

#include "app/services/network_environment.h"

#include <QFile>

namespace kelmor::test {

TestContext::TestContext(std::unique_ptr<Preferences> preferences)
    : TestContext(std::move(preferences), std::make_unique<ManualClock>()) {}

// The clock reference binds before its pointer moves into the context, because the clock member is
// declared ahead of owner.
TestContext::TestContext(std::unique_ptr<Preferences> preferences, std::unique_ptr<ManualClock> clock)
    : clock(*clock)
    , owner(std::make_unique<AppContext>(std::move(preferences), std::move(clock)))
    , context(*owner) {
    // Nothing a test forgets to aim reaches beyond this machine.
    context.provide<NetworkEnvironment>(NetworkEnvironment::loopbackOnly());
}

qint64 bytesWrittenByThisThread() {
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // "wchar: 512" loses its six-character label and its spaces, leaving 512.
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace kelmor::test
