#pragma once

#include "app/app_export.h"
#include "app/data/app_language.h"

#include "platform/json/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Device mode, stored by position.
enum class AppMode { none, tv, mobile };

// Kind of TV background, stored by position.
enum class BackgroundType { solid, gradient, image, video };

// Every configurable aspect of a device. One JSON form serves the stored copy, the control API and the
// remote. Colours are 0xAARRGGBB.
struct KELMOR_APP_EXPORT SettingsState {
    AppMode appMode = AppMode::none;
    QString tvName = QStringLiteral("TV");
    QString kelmorServerIp;
    int kelmorServerPort = 8888;
    int readyOrderTimeoutMinutes = 3;
    int maxOrderAgeHours = 24;
    bool displayTableOrders = true;
    bool displayTakeAwayOrders = true;
    bool displayDeliverOrders = true;
    bool displayHallOrders = true;
    BackgroundType bgType = BackgroundType::solid;
    QString bgMediaName;
    double musicVolume = 0.5;
    bool musicAutoPlay = false;
    // Added to a broadcast's delay on this TV, in ms (negative for speakers that lag, such as HDMI audio).
    int liveAudioOffsetMs = 0;
    static constexpr int liveAudioOffsetLimitMs = 500;
    bool zastavkaEnabled = false;
    int zastavkaImageSeconds = 10;
    bool enableTts = true;
    bool useCustomVoice = false;
    double ttsVolume = 1.0;
    bool enableChime = false;
    QString chimeSound = QStringLiteral("asset:bell_ring");
    double chimeVolume = 1.0;
    bool readyOnLeft = true;
    int readyAreaPercent = 50;
    int readyColumns = 3;
    int preparingColumns = 3;
    bool autoCardSize = true;
    bool autoFontSize = true;
    quint32 panelColor = 0xFF000000;
    double panelOpacity = 0.4;
    quint32 headerBgColor = 0xFF181818;
    double headerOpacity = 0.8;
    quint32 tickerBgColor = 0xFF0A0A0A;
    double tickerOpacity = 0.9;
    double cardOpacity = 0.9;
    bool tickerMoving = true;
    double tickerSpeed = 50;
    bool tickerRightToLeft = true;
    bool showHeader = true;
    bool showTicker = true;
    bool showWeather = true;
    bool showIp = true;
    bool showConnectionStatus = true;
    int screenQuarterTurns = 0;
    quint32 headerTextColor = 0xFF00FF00;
    quint32 clockColor = 0xFFFFFFFF;
    quint32 weatherColor = 0xFFFFFFFF;
    QString orderNumberPrefix = QStringLiteral("#");
    AppLanguage language = AppLanguage::uz;
    bool showClock = true;
    QString weatherLocationName = QStringLiteral("Toshkent shahri");
    double weatherLatitude = 41.2995;
    double weatherLongitude = 69.2401;
    QString headerText = QStringLiteral("KELMOR TV");
    QString readyTitle = defaultReadyTitle(AppLanguage::uz);
    QString preparingTitle = defaultPreparingTitle(AppLanguage::uz);
    QString tickerText = defaultTickerText(AppLanguage::uz);
    QString fontFamily = QStringLiteral("Inter");
    double headerFontSize = 48;
    double clockFontSize = 38;
    double weatherFontSize = 34;
    double titleFontSize = 40;
    double orderFontSize = 60;
    double tickerFontSize = 24;
    double headerHeight = 120;
    double cardAspectRatio = 1.4;
    quint32 backgroundColor = 0xFF111111;
    quint32 readyColor = 0xFFBFFF00;
    quint32 preparingColor = 0xFF5A9FFF;
    quint32 cardBgColor = 0xFF181818;
    quint32 gradientStart = 0xFF1E293B;
    quint32 gradientEnd = 0xFF000000;
    quint32 tickerColor = 0xFFFFFFFF;
    quint32 tableColor = 0xFF4FC3F7;
    quint32 takeAwayColor = 0xFFFFB74D;
    quint32 deliverColor = 0xFFBA68C8;
    quint32 hallColor = 0xFF81C784;

    bool operator==(const SettingsState&) const = default;

    // A whole record from a JSON object: missing keys take their defaults. Fails (with a reason in
    // *error) on a value of the wrong type or an enumeration position out of range.
    static std::optional<SettingsState> fromJson(const QJsonObject& json, QString* error = nullptr);

    // The 77 keys in document order.
    OrderedJsonObject toJson() const;

    // A copy changed by `edit`. The server port is kept: it changes only when a whole record is read.
    template <typename Edit> SettingsState copyWith(Edit&& edit) const {
        SettingsState copy = *this;
        edit(copy);
        copy.kelmorServerPort = kelmorServerPort;
        return copy;
    }

    static QString defaultReadyTitle(AppLanguage language);
    static QString defaultPreparingTitle(AppLanguage language);
    static QString defaultTickerText(AppLanguage language);
};
