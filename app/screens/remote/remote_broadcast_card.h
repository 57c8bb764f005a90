#pragma once

#include "app/app_export.h"
#include "app/widgets/remote/remote_blocks.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class RemoteBroadcast;
class RemoteBusyButton;
class RemoteScreenState;
class RemoteSliderRow;
class RemoteSwitchRow;

// The live broadcast card of the Sound tab: the capture device, the start/stop button, whether every
// listed TV gets the stream, and the format while broadcasting. It shows the screen's RemoteBroadcast.
class KELMOR_APP_EXPORT RemoteBroadcastCard : public RemoteSection {
    Q_OBJECT
public:
    RemoteBroadcastCard(RemoteScreenState& state, RemoteBroadcast& broadcast, QWidget* parent = nullptr);

    // Shows the broadcast's and the service's state again.
    void redraw();

    QComboBox* devicePicker() const { return m_picker; }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* toggleButton() const;
    QProgressBar* busyIndicator() const;
    RemoteSwitchRow* allTvsRow() const { return m_allTvs; }
    QLabel* formatLine() const { return m_format; }
    RemoteSliderRow* delayRow() const { return m_delay; }
    QLabel* tvSyncLines() const { return m_tvSync; }

private:
    void fillPicker();

    RemoteScreenState& m_state;
    RemoteBroadcast& m_broadcast;
    QComboBox* m_picker = nullptr;
    QToolButton* m_refresh = nullptr;
    RemoteBusyButton* m_button = nullptr;
    RemoteSwitchRow* m_allTvs = nullptr;
    QLabel* m_format = nullptr;
    RemoteSliderRow* m_delay = nullptr;
    QLabel* m_tvSync = nullptr;
};
