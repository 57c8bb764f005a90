#pragma once

#include "app/app_export.h"
#include "app/live_audio_player/clock_offset_filter.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class MonotonicClock;
class QNetworkAccessManager;
class QNetworkReply;

// Keeps a TV aligned to the clock of the broadcast it plays: asks the broadcast's clock address (on the
// stream's own port, with the stream's key) for its time, a few times quickly at first and then every
// interval, one exchange at a time, and filters the answers into an offset.
class KELMOR_APP_EXPORT ClockSyncClient : public QObject {
    Q_OBJECT
public:
    // Exchanges in a row at the start, before the steady pace.
    static constexpr int kFirstBurst = 6;

    // The clock address of a stream: same host, port and key, the clock's path.
    static QUrl clockUrlFor(const QUrl& streamUrl);

    ClockSyncClient(const MonotonicClock& clock, QUrl clockUrl, std::chrono::milliseconds interval,
                    QObject* parent = nullptr);
    ~ClockSyncClient() override;

    void start();
    std::optional<qint64> offsetUs() const { return m_filter.offsetUs(); }
    std::optional<qint64> bestRoundTripUs() const { return m_filter.bestRoundTripUs(); }
    // The delay the broadcast asks for, as its last answer said.
    std::optional<int> targetDelayMs() const { return m_targetDelayMs; }
    int exchanges() const { return m_exchanges; }

Q_SIGNALS:
    void updated();

private:
    void ask();
    void answered(QNetworkReply* reply, qint64 sentUs, qint64 receivedUs);

    const MonotonicClock& m_clock;
    QUrl m_url;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_inFlight;
    QTimer m_timer;
    ClockOffsetFilter m_filter;
    std::optional<int> m_targetDelayMs;
    int m_exchanges = 0;
};
