#pragma once

#include "app/app_export.h"
#include "app/providers/settings_state.h"
#include "app/services/tv_endpoint.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppContext;
class AppStrings;
class RemoteClientService;
class RemoteMediaState;
class RemotePairingState;
class RemoteSelectionState;
class RemoteSettingsPush;

// What the remote screen knows and does, in four parts: the selected TV with the TV list and the TV's
// status (selection), pairing and the paired remotes (pairing), the push of every settings change to the
// selected TV (push), the TV's media and uploads (media); the few sound commands stand here. Tabs read the
// parts and call their operations; the state tells them to redraw through changed() and asks for messages
// through message(). Every call to a TV takes the selected TV as it was when the call started; an answer
// that comes back for a TV no longer selected is dropped.
class KELMOR_APP_EXPORT RemoteScreenState : public QObject {
    Q_OBJECT
public:
    RemoteScreenState(AppContext& context, QObject* parent = nullptr);
    ~RemoteScreenState() override;

    AppContext& context() const { return m_context; }
    RemoteClientService& client() const;
    const AppStrings& strings() const;
    const SettingsState& settings() const;
    bool isRussian() const;

    RemoteSelectionState& selection() const { return *m_selection; }
    RemotePairingState& pairing() const { return *m_pairing; }
    RemoteSettingsPush& push() const { return *m_push; }
    RemoteMediaState& media() const { return *m_media; }

    // The opening steps: a scan, the TV requests, the status poll.
    void start();

    // The settings record: hands a changed copy to the store; the push follows from the change.
    void update(const SettingsState& settings);
    void showSnack(const QString& text) { Q_EMIT message(text); }

    // Shorthands for the selected TV (the address field's text).
    const QString& tvAddressText() const;
    QString trimmedAddress() const;
    // The selected TV as a call made now reaches it.
    TvEndpoint selectedTv() const;
    // Whether the TV a call was made for is still the selected one.
    bool isSelected(const TvEndpoint& tv) const;

    QCoro::Task<> testAnnouncement();
    QCoro::Task<> previewChime(QString sound, double volume);
    QCoro::Task<> controlMusic(QString action);

    static bool isLoopback(const QString& address);

    // The parent of the pickers and dialogs the operations open.
    void setDialogParent(QWidget* parent) { m_dialogParent = parent; }
    QWidget* dialogParent() const { return m_dialogParent; }

Q_SIGNALS:
    void changed();
    void message(QString text);
    // A pairing went through: the code typed for it is spent.
    void paired();

private:
    AppContext& m_context;
    RemoteSelectionState* m_selection;
    RemotePairingState* m_pairing;
    RemoteSettingsPush* m_push;
    RemoteMediaState* m_media;
    QTimer m_statusTimer;
    QPointer<QWidget> m_dialogParent;
};
