/*
 * Counts the calls still running at closing time and lets the host wait for them in a local event
 * loop.
 */
#include "app/services/farewell_calls.h"

#include "platform/log/error_boundary.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

FarewellCalls::FarewellCalls(AppContext&) {}

void FarewellCalls::add(QCoro::Task<> call) {
    ++*m_pending;
    // The lambda captures nothing: its parameters are copied into the coroutine's frame and so
    // outlive the lambda.
    detach(
        [](QCoro::Task<> call, std::shared_ptr<int> pending, QPointer<FarewellCalls> self) -> QCoro::Task<> {
            // The destructor counts down even when the call throws.
            struct Done {
                std::shared_ptr<int> pending;
                QPointer<FarewellCalls> self;
                ~Done() {
                    if (--*pending == 0 && self)
                        Q_EMIT self->allEnded();
                }
            } done{std::move(pending), std::move(self)};
            co_await std::move(call);
        }(std::move(call), m_pending, QPointer(this)));
}

bool FarewellCalls::settle(std::chrono::milliseconds limit) {
    // With nothing pending no allEnded would come, and the loop would run to the limit.
    if (*m_pending == 0)
        return true;
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    connect(this, &FarewellCalls::allEnded, &loop, &QEventLoop::quit);
    loop.exec();
    return *m_pending == 0;
}
