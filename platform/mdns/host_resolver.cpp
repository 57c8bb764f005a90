/*
 * Wraps the callback-based system lookup in a coroutine. The callback stores the answer in a
 * HostLookup, sets done and emits finished, which wakes the waiting coroutine to return the
 * addresses or throw.
 */
#include "platform/mdns/host_resolver.h"

#include "platform/async/signal_wait.h"

#include <QHostInfo>
#include <QObject>
#include <QPointer>

#include <memory>
#include <stdexcept>

namespace {

// Carries the resolver's answer back into the coroutine as a signal it can wait on with a limit.
class HostLookup : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QHostInfo info;

Q_SIGNALS:
    void finished();
};

} // namespace

QCoro::Task<QList<QHostAddress>> resolveHost(QString name, std::chrono::milliseconds limit) {
    auto lookup = std::make_unique<HostLookup>();
    HostLookup* raw = lookup.get();
    const int id = QHostInfo::lookupHost(name, raw, [raw](const QHostInfo& info) {
        raw->info = info;
        raw->done = true;
        Q_EMIT raw->finished();
    });
    // If the callback has already run, its signal is past, and waiting for it would use up the
    // whole limit.
    if (!raw->done)
        co_await SignalWait(raw, &HostLookup::finished, limit);
    // The flag, not the way the wait ended, tells an answer from a timeout.
    if (!raw->done) {
        QHostInfo::abortHostLookup(id);
        throw std::runtime_error(
            QStringLiteral("%1 ms ichida javob bo'lmadi").arg(limit.count()).toStdString());
    }
    if (raw->info.error() != QHostInfo::NoError)
        throw std::runtime_error(raw->info.errorString().toStdString());
    co_return raw->info.addresses();
}

#include "host_resolver.moc"
