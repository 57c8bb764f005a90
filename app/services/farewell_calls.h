#pragma once

#include "app/app_export.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class AppContext;

// Calls that must still reach their peers when the application is closing (telling the TVs that a
// broadcast ends, stopping the broadcast itself). They run like any detached work; when the window has
// gone and the event loop has ended, the host lets them finish within a short limit before the
// application is taken down, so the process does not cut them off.
class KELMOR_APP_EXPORT FarewellCalls : public QObject {
    Q_OBJECT
public:
    explicit FarewellCalls(AppContext& context);

    // Runs the call now, like detach; it counts as pending until it ends.
    void add(QCoro::Task<> call);

    // Runs events until every pending call has ended or the limit passed; true when none is left.
    bool settle(std::chrono::milliseconds limit);

Q_SIGNALS:
    void allEnded();

private:
    // Shared with the running calls, which may outlive this object.
    std::shared_ptr<int> m_pending = std::make_shared<int>(0);
};
