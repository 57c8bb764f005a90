/*
 * Joins the TV scene to the application's state and services. The constructor hands the scene the
 * present settings, orders, connection and media files and then watches each source, so later
 * changes reach the scene through the same setters. Weather and background video arrive through
 * detached coroutines that may outlive the screen; they hold a QPointer to it, and the video one
 * also compares m_videoGeneration to see whether a newer sync has replaced it. Key presses are
 * counted into series that approve a pairing or open the question about leaving TV mode, whose
 * answer is written back to the settings.
 */
#include "app/screens/tv_screen.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/announcement_notifier.h"
#include "app/providers/kelmor_connection_notifier.h"
#include "app/providers/orders_notifier.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/providers/tv_health.h"
#include "app/services/font_provider.h"
#include "app/services/media_libraries.h"
#include "app/services/music_player_service.h"
#include "app/services/network_service.h"
#include "app/services/screen_service.h"
#include "app/services/weather_service.h"
#include "app/widgets/tv/tv_scene.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"
#include "platform/video/video_player.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TvScreen::TvScreen(AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_scene(new TvScene(
          context.get<FontProvider>(), [&context] { return context.clock().now(); }, this)) {
    setObjectName(QStringLiteral("tvScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scene);
    // The scene gets a function rather than a factory, so the factory is looked up only when the
    // scene asks for it.
    m_scene->setVideoFactory(
        [&context]() -> VideoPlayerFactory& { return context.get<VideoPlayerFactory>(); });
    connect(m_scene, &TvScene::firstFramePainted, this, &TvScreen::firstFramePainted);
    auto& health = tvHealthProvider(context);
    connect(m_scene, &TvScene::framePainted, this, [&health] { health.framePainted(); });
    health.setPictureSource(
        this, [this] { return m_scene->paintedPicture(); }, [this] { return m_scene->quietLimit(); });

    auto& auth = tvAuthProvider(context);
    connect(m_scene, &TvScene::denyPressed, this, [&auth] { auth.denyPendingRequest(); });
    connect(m_scene, &TvScene::allowPressed, this, [&auth] { auth.approvePendingRequest(); });

    auto& settings = settingsProvider(context);
    // The copy must be in place before the calls further down, because the background, weather and
    // pairing helpers run from here and read m_settings, and _onSettings() compares the next
    // settings with it.
    m_settings = settings.value();
    m_scene->setSettings(m_settings);
    m_scene->setStrings(stringsProvider(context));
    settings.watch(this, [this](const SettingsState& s) { _onSettings(s); });

    auto& orders = ordersProvider(context);
    m_scene->setOrders(orders.value());
    orders.watch(this, [this](const QList<Order>& list) { m_scene->setOrders(list); });

    auto& connection = kelmorConnectionProvider(context);
    m_scene->setConnection(connection.value());
    connection.watch(this, [this](const KelmorConnectionState& state) { m_scene->setConnection(state); });

    auth.watch(this, [this](const TvAuthState&) { _updatePairing(); });
    // Single shot, because _updatePairing() works out a new delay on every run. It is set up
    // before the first call, which may already start it.
    m_pairingExpiry.setSingleShot(true);
    connect(&m_pairingExpiry, &QTimer::timeout, this, &TvScreen::_updatePairing);
    _updatePairing();

    auto& screensaver = mediaLibraryProvider(context, MediaKind::zastavka);
    m_scene->setScreensaverFiles(screensaver.value());
    screensaver.watch(this, [this](const QStringList& files) { m_scene->setScreensaverFiles(files); });
    auto& backgrounds = mediaLibraryProvider(context, MediaKind::fon);
    // Pictures and videos come from the same library, so a change in its files can affect either
    // one. Each helper checks the background type itself and clears its own part when the type is
    // not its own.
    backgrounds.watch(this, [this](const QStringList&) {
        _showBackgroundPicture();
        _syncBackgroundVideo();
    });

    auto& music = context.get<MusicPlayerService>();
    // The music is ducked while an announcement is active and restored when the flag goes back to
    // false.
    announcementActiveProvider(context).watch(this, [&music](bool active) { music.duck(active); });
    connect(&context.get<FontProvider>(), &FontService::familyReady, this,
            [this] { m_scene->refreshFonts(); });

    const Durations& durations = context.durations();
    m_weatherTimer.setInterval(durations.weatherRefresh);
    connect(&m_weatherTimer, &QTimer::timeout, this, &TvScreen::_fetchWeather);
    m_addressRetry.setInterval(durations.addressRetry);
    connect(&m_addressRetry, &QTimer::timeout, this, &TvScreen::_fetchIp);

    _showBackgroundPicture();
    _syncBackgroundVideo();

    // Opening, in this order.
    _fetchWeather();
    m_weatherTimer.start();
    _fetchIp();
    detach(music.start());
    detach(context.get<ScreenService>().setKeepScreenOn(true));
    detach(mediaLibraryProvider(context, MediaKind::signal).refresh());
}

// The scene lets go of the raw player pointer before the player itself is moved away and closed.
// Raising m_videoGeneration makes an opening still under way count as outdated.
TvScreen::~TvScreen() {
    m_weatherTimer.stop();
    m_addressRetry.stop();
    ++m_videoGeneration;
    m_scene->setBackgroundVideo(nullptr);
    // The health object holds callbacks that capture this screen, so they are taken out before the
    // screen goes. While the whole context is being torn down the provider is not touched.
    if (!m_context.isTearingDown()) {
        TvHealth& health = tvHealthProvider(m_context);
        health.setBackgroundVideoPlaying(false);
        health.setPictureSource(nullptr, {}, {});
    }
    if (m_backgroundVideo) {
        // Closing takes time and a destructor can't wait for it, so the coroutine takes ownership
        // and keeps the player alive until close() has finished.
        detach([](std::unique_ptr<VideoPlayer> player) -> QCoro::Task<> {
            co_await player->close();
        }(std::move(m_backgroundVideo)));
    }
    detach(m_context.get<ScreenService>().setKeepScreenOn(false));
}

// Without the focus the widget would get no key presses, and a TV remote has no pointer to click
// on it first.
void TvScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

// Settings keep only a file name while the library lists paths, so the last part of each path is
// compared: "/media/fon/sea.jpg" matches "sea.jpg". The first match wins, and a name that is not
// in the library gives no path, which callers treat as no background.
std::optional<QString> TvScreen::backgroundPath(const SettingsState& settings, const QStringList& files) {
    if (settings.bgMediaName.isEmpty())
        return std::nullopt;
    for (const QString& file : files) {
        if (file.section(u'/', -1) == settings.bgMediaName)
            return file;
    }
    return std::nullopt;
}

void TvScreen::_onSettings(const SettingsState& s) {
    // The old settings are copied before m_settings is replaced, because the helpers called below
    // read the new values from m_settings while the conditions need both. Only work whose inputs
    // differ is repeated, so an unrelated change does not restart the video or ask for the weather
    // again.
    const SettingsState old = m_settings;
    m_settings = s;
    m_scene->setSettings(s);
    m_scene->setStrings(stringsProvider(m_context));
    _updatePairing();
    if (s.bgType != old.bgType || s.bgMediaName != old.bgMediaName) {
        _showBackgroundPicture();
        _syncBackgroundVideo();
    }
    if (s.musicVolume != old.musicVolume)
        m_context.get<MusicPlayerService>().syncVolume();
    if (s.weatherLatitude != old.weatherLatitude || s.weatherLongitude != old.weatherLongitude ||
        s.showWeather != old.showWeather)
        _fetchWeather();
}

void TvScreen::_updatePairing() {
    auto& auth = tvAuthProvider(m_context);
    const TvAuthState& state = auth.value();
    const QDateTime now = m_context.clock().now();
    const bool code = auth.codeVisible();
    const bool request = state.pendingRequest && state.pendingRequest->isActive(now);
    m_scene->setPairing(
        code ? state.pin : QString(),
        request ? state.pendingRequest->name + QStringLiteral(" · ") + state.pendingRequest->ip : QString(),
        state.closedByWrongCodes);
    // Both end by the clock; look again when the first of them is due.
    std::optional<qint64> due;
    // The timer follows the nearer deadline: with 90000 ms left for the code and 30000 ms for the
    // request, due becomes 30000.
    if (code && state.windowUntil)
        due = now.msecsTo(*state.windowUntil);
    if (request) {
        const qint64 left = now.msecsTo(state.pendingRequest->expiresAt);
        due = due ? std::min(*due, left) : left;
    }
    // One extra millisecond puts the next look just past the deadline, so 30000 becomes 30001. A
    // deadline already passed gives 1, and the upper bound of one day, 86400000 ms, fits in an
    // int; a longer wait is simply measured again when the timer fires.
    if (due)
        m_pairingExpiry.start(int(std::clamp<qint64>(*due + 1, 1, 24 * 3600 * 1000)));
    else
        m_pairingExpiry.stop();
}

void TvScreen::_showBackgroundPicture() {
    const QStringList& files = mediaLibraryProvider(m_context, MediaKind::fon).value();
    m_scene->setBackgroundPicture(
        m_settings.bgType == BackgroundType::image ? backgroundPath(m_settings, files) : std::nullopt);
}

void TvScreen::_fetchWeather() {
    if (!m_settings.showWeather)
        return;
    QPointer<TvScreen> self(this);
    // The lambda captures nothing and takes all it needs as parameters, because these are copied
    // into the coroutine's frame while captures would die with the temporary lambda at the first
    // suspension. If no text comes back, the weather already shown stays.
    detach([](QPointer<TvScreen> self, WeatherService* weather, double latitude,
              double longitude) -> QCoro::Task<> {
        const std::optional<QString> text = co_await weather->fetch(latitude, longitude);
        if (!self || !text)
            co_return;
        self->m_weatherText = *text;
        self->m_scene->setWeather(*text);
    }(self, &m_context.get<WeatherService>(), m_settings.weatherLatitude, m_settings.weatherLongitude));
}

void TvScreen::_fetchIp() {
    const NetworkService::AddressLookup lookup = m_context.get<NetworkService>().lookUpLocalIpv4();
    if (lookup.error)
        debugLog(QStringLiteral("Error fetching IP: ") + *lookup.error);
    const std::optional<QString>& address = lookup.address;
    if (address) {
        m_addressRetry.stop();
        if (*address != m_addressText) {
            m_addressText = *address;
            m_scene->setAddress(*address);
        }
        return;
    }
    // Retrying is only for a screen that has not yet had an address. Once one is found the timer
    // stops, and a later failed lookup would leave the shown address as it is.
    if (m_addressText.isEmpty() && !m_addressRetry.isActive())
        m_addressRetry.start();
}

void TvScreen::_syncBackgroundVideo() {
    const QStringList& files = mediaLibraryProvider(m_context, MediaKind::fon).value();
    const std::optional<QString> target =
        m_settings.bgType == BackgroundType::video ? backgroundPath(m_settings, files) : std::nullopt;
    // The same path alone is not enough to stop here: after a failed opening m_backgroundVideoPath
    // still names the file but m_backgroundVideo is null, so the sync goes on and tries again.
    // With no target and no former path there is nothing to do.
    if (target == m_backgroundVideoPath && (!target || m_backgroundVideo))
        return;

    // From here on an earlier coroutine sees a different number after its next wait and gives up.
    // The scene drops its raw pointer before the old player moves into the new coroutine, which
    // closes and destroys it.
    const int generation = ++m_videoGeneration;
    m_scene->setBackgroundVideo(nullptr);
    tvHealthProvider(m_context).setBackgroundVideoPlaying(false);
    std::unique_ptr<VideoPlayer> old = std::move(m_backgroundVideo);
    m_backgroundVideoPath = target;
    QPointer<TvScreen> self(this);
    detach([](QPointer<TvScreen> self, std::unique_ptr<VideoPlayer> old, std::optional<QString> target,
              int generation, VideoPlayerFactory* factory,
              std::chrono::milliseconds limit) -> QCoro::Task<> {
        if (old)
            co_await old->close();
        old.reset();
        // This check is repeated after the waits below, since during each of them the screen can
        // be destroyed or a newer sync can begin.
        if (!self || self->m_videoGeneration != generation)
            co_return;
        if (!target) {
            self->m_scene->update();
            co_return;
        }
        std::unique_ptr<VideoPlayer> player = factory->create();
        player->setFrameShape(self->m_scene->videoFrameShape());
        std::optional<QString> failure = co_await player->open(*target, limit);
        if (!failure) {
            // The player is still owned by this coroutine alone, so it has to close it itself
            // before returning.
            if (!self || self->m_videoGeneration != generation) {
                co_await player->close();
                co_return;
            }
            // The volume is set to zero before playback starts, so the video's own sound is not
            // heard over the music and announcements.
            player->setVolume(0);
            failure = co_await player->play(true);
        }
        if (failure) {
            debugLog(QStringLiteral("Fon videosi ochilmadi (") + *target + QStringLiteral("): ") + *failure);
            // No player is kept: the next sync with the same target tries again.
            co_return;
        }
        if (!self || self->m_videoGeneration != generation) {
            co_await player->close();
            co_return;
        }
        // The raw pointer is taken before the move, which leaves player empty. Ownership passes to
        // the screen first, so the scene is given a pointer that the screen already keeps alive.
        VideoPlayer* raw = player.get();
        self->m_backgroundVideo = std::move(player);
        TvHealth& health = tvHealthProvider(self->m_context);
        health.setBackgroundVideoPlaying(true);
        connect(raw, &VideoPlayer::failed, self, [&health] { health.setBackgroundVideoPlaying(false); });
        self->m_scene->setBackgroundVideo(raw);
    }(self, std::move(old), target, generation, &m_context.get<VideoPlayerFactory>(),
                                               m_context.durations().videoOpenLimit));
}

// The event is left ignored even when it was acted on, so Qt also offers it to the parent widget.
void TvScreen::keyPressEvent(QKeyEvent* event) {
    _onKeyEvent(event);
    event->ignore();
}

void TvScreen::_onKeyEvent(QKeyEvent* event) {
    // A key held down sends repeats, which would otherwise complete a series of five from one long
    // press.
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return;
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        _confirmModeChange();
        return;
    }
    // Other keys return before the series is touched, so they neither count nor break it.
    if (key != Qt::Key_Down && key != Qt::Key_Up)
        return;
    const QDateTime now = m_context.clock().now();
    const qint64 gap = m_context.durations().keySeriesGap.count();
    // A press continues the series only if it is the same key and comes within keySeriesGap of the
    // press before it. Four presses of Down followed by Up therefore give a count of 1, not 5.
    if (!m_lastKey || *m_lastKey != key || !m_lastKeyTime.isValid() || m_lastKeyTime.msecsTo(now) > gap) {
        m_pressCount = 1;
    } else {
        ++m_pressCount;
    }
    m_lastKey = key;
    m_lastKeyTime = now;
    if (m_pressCount < 5)
        return;
    // Starting again from zero means that ten quick presses act on the fifth and the tenth, not on
    // every press after the fifth.
    m_pressCount = 0;
    if (key == Qt::Key_Down)
        tvAuthProvider(m_context).approveFromTvRemote();
    else
        _confirmModeChange();
}

namespace {

// The question whether to leave TV mode. A TV's remote has Escape under the thumb: pressed again while the
// question is open it does nothing more, and the question says "no" by itself when its time is up.
class ModeChangeDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    // QDialog's own handler rejects the dialog on Escape, so the key is accepted here and not
    // passed on.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

} // namespace

void TvScreen::_confirmModeChange() {
    if (m_dialogOpen)
        return;
    m_dialogOpen = true;
    const AppStrings& strings = stringsProvider(m_context);

    auto* dialog = new ModeChangeDialog(this);
    dialog->setObjectName(QStringLiteral("modeChangeDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The title stands once, in the dialog's own body; the window title only names it to a screen reader.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setWindowTitle(strings.modeChangeTitle());
    dialog->setModal(true);
    dialog->setStyleSheet(QStringLiteral("#modeChangeDialog { border: 2px solid palette(highlight); }"));
    dialog->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(16);
    auto* title = new QLabel(strings.modeChangeTitle(), dialog);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* body = new QLabel(strings.modeChangeBody(), dialog);
    body->setWordWrap(true);
    body->setMinimumWidth(420);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* no = new QPushButton(strings.modeChangeNo(), dialog);
    no->setObjectName(QStringLiteral("modeChangeNo"));
    auto* yes = new QPushButton(strings.modeChangeYes(), dialog);
    yes->setObjectName(QStringLiteral("modeChangeYes"));
    buttons->addWidget(no);
    buttons->addWidget(yes);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addLayout(buttons);
    connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);

    // The timer is a child of the dialog and goes away with it. Running out of time takes the same
    // path as the "no" button.
    auto* answerLimit = new QTimer(dialog);
    answerLimit->setSingleShot(true);
    connect(answerLimit, &QTimer::timeout, dialog, &QDialog::reject);
    answerLimit->start(m_context.durations().modeChangeAnswerLimit);

    // Either button and the timeout end here, so the flag is cleared in one place and the screen
    // gets the keys back. Only acceptance changes the settings.
    connect(dialog, &QDialog::finished, this, [this](int result) {
        m_dialogOpen = false;
        setFocus(Qt::OtherFocusReason);
        if (result != QDialog::Accepted)
            return;
        auto& settings = settingsProvider(m_context);
        settings.updateSettings(
            settings.value().copyWith([](SettingsState& s) { s.appMode = AppMode::none; }));
    });
    m_dialog = dialog;
    // open() returns at once and the answer arrives through finished. "No" gets the focus and is
    // the default, so a stray Enter leaves the device in TV mode.
    dialog->open();
    no->setDefault(true);
    no->setFocus(Qt::OtherFocusReason);
}
