#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

class AppContext;

// The TV side of the device: brought up when the device enters TV mode and taken down when it leaves.
class TvServerService : public QObject {
    Q_OBJECT
public:
    explicit TvServerService(AppContext& context);
    ~TvServerService() override;

    // Completes when every start step is done; a failed step ends it with that failure.
    QCoro::Task<> startServer();
    // Completes when everything the start brought up is down again.
    QCoro::Task<> stopServer();

    bool isServing() const { return m_serving; }

Q_SIGNALS:
    void servingChanged(bool serving);

private:
    AppContext& m_context;
    bool m_serving = false;
};
