#pragma once

#include "app/app_export.h"
#include "app/providers/settings_state.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class AppContext;
class TvScene;
class VideoPlayer;

// The order board shown in the dining hall: the painted scene, and what keeps it fed (weather, the TV's
// address, the background video, the pairing overlays) and the keys of the TV's own remote control.
class KELMOR_APP_EXPORT TvScreen : public QWidget {
    Q_OBJECT
public:
    explicit TvScreen(AppContext& context, QWidget* parent = nullptr);
    ~TvScreen() override;

    TvScene& scene() { return *m_scene; }
    QString weatherText() const { return m_weatherText; }
    QString addressText() const { return m_addressText; }
    bool addressRetryRunning() const { return m_addressRetry.isActive(); }
    bool weatherTimerRunning() const { return m_weatherTimer.isActive(); }
    VideoPlayer* backgroundVideo() const { return m_backgroundVideo.get(); }
    std::optional<QString> backgroundVideoPath() const { return m_backgroundVideoPath; }
    QDialog* modeChangeDialog() const { return m_dialog; }
    bool dialogOpen() const { return m_dialogOpen; }
    int pressCount() const { return m_pressCount; }

    // The background file named in the settings, among the current background files; none if absent.
    static std::optional<QString> backgroundPath(const SettingsState& settings, const QStringList& files);

Q_SIGNALS:
    // The screen has been drawn once: the host may show its window.
    void firstFramePainted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _onSettings(const SettingsState& settings);
    void _fetchWeather();
    void _fetchIp();
    void _syncBackgroundVideo();
    void _confirmModeChange();
    void _onKeyEvent(QKeyEvent* event);
    void _showBackgroundPicture();
    void _updatePairing();

    AppContext& m_context;
    TvScene* m_scene;
    SettingsState m_settings;
    QString m_weatherText;
    QString m_addressText;
    QTimer m_weatherTimer;
    QTimer m_addressRetry;
    QTimer m_pairingExpiry;

    std::unique_ptr<VideoPlayer> m_backgroundVideo;
    std::optional<QString> m_backgroundVideoPath;
    int m_videoGeneration = 0;

    std::optional<int> m_lastKey;
    QDateTime m_lastKeyTime;
    int m_pressCount = 0;
    bool m_dialogOpen = false;
    QPointer<QDialog> m_dialog;
};
