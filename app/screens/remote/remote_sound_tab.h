#pragma once

#include "app/app_export.h"
#include "app/screens/remote/remote_tab.h"

class QComboBox;
class QPushButton;
class QLabel;

// The chime, the spoken announcement and the background music, with their trials on the TV, uploads
// and the TV's music player. The live broadcast card is added by its own feature (addBroadcastCard).
class KELMOR_APP_EXPORT RemoteSoundTab : public RemoteTab {
    Q_OBJECT
public:
    explicit RemoteSoundTab(RemoteScreenState& state, QWidget* parent = nullptr);

    // Puts a card at the end of the tab, after the music card.
    void addBroadcastCard(QWidget* card);

    QComboBox* chimeList() const { return m_chimes; }
    QPushButton* playPause() const { return m_playPause; }
    // The chime the drop-down shows for a record and the TV's chime files.
    static QString shownChime(const SettingsState& settings, const QList<QJsonObject>& chimeFiles);
    void showVoiceHelpDialog();

private:
    QWidget* buildChime();
    QWidget* buildAnnouncement();
    QWidget* buildMusic();
    void refreshChimes();
    void refreshPlayer();

    QComboBox* m_chimes = nullptr;
    QPushButton* m_playPause = nullptr;
    QLabel* m_track = nullptr;
    QPushButton* m_folder = nullptr;
    RemoteSwitchRow* m_ownVoice = nullptr;
    int m_broadcastSlot = 0;
};
