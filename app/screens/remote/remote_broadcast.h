#pragma once

#include "app/app_export.h"
#include "app/services/audio_broadcast_service.h"
#include "app/services/remote_client_service.h"
#include "system_audio_capture/system_audio_capture.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

class FarewellCalls;
class RemoteScreenState;

// The remote screen's side of the live broadcast: the capture devices, whether the next start goes to every
// listed TV, and the TVs that took the stream. It lives as long as the screen, so a card rebuilt for a new
// language shows the same broadcast; when the screen goes away, the TVs it started are told to stop and
// the broadcast ends with it.
class KELMOR_APP_EXPORT RemoteBroadcast : public QObject {
    Q_OBJECT
public:
    RemoteBroadcast(RemoteScreenState& state, QObject* parent = nullptr);
    ~RemoteBroadcast() override;

    AudioBroadcastService& service() const { return *m_service; }
    bool isBroadcasting() const;
    bool busy() const { return m_busy; }
    bool toAllTvs() const { return m_toAllTvs; }
    void setToAllTvs(bool on);
    int listedTvCount() const;
    const QStringList& broadcastingAddresses() const { return m_broadcastingAddresses; }
    const QList<AudioOutputDevice>& devices() const { return m_devices; }
    // How a TV that took the stream keeps time with it, as its last status said.
    struct TvSync {
        QString address;
        bool inStep = false;
        qint64 offsetUs = 0;
        int lateEvents = 0;
        int driftFrames = 0;
    };
    const QList<TvSync>& tvSync() const { return m_tvSync; }
    // The delay every TV plays at; TVs take a change within their next time exchange.
    void setTargetDelayMs(int ms);

    // Stores the device the next start captures ("" for the system's default output).
    void chooseDevice(const QString& id);

    QCoro::Task<> refreshCaptureDevices();
    QCoro::Task<> toggleBroadcast();

Q_SIGNALS:
    // Something the card shows changed.
    void changed();

private:
    QCoro::Task<> stopBroadcast();
    QCoro::Task<> startBroadcast();
    void setBusy(bool busy);
    QCoro::Task<> pollTvSync();

    RemoteScreenState& m_state;
    QPointer<AudioBroadcastService> m_service;
    QPointer<RemoteClientService> m_client;
    QPointer<FarewellCalls> m_farewells;
    QList<AudioOutputDevice> m_devices;
    bool m_busy = false;
    bool m_toAllTvs = false;
    QStringList m_broadcastingAddresses;
    QList<TvSync> m_tvSync;
    QTimer m_syncPoll;
    bool m_polling = false;
};
