/*
 * Paints a whole TV picture in one widget: a board of ready and preparing orders, an idle screen
 * or a screensaver, with badges and pairing boxes on top. Setters store their input and pass it to
 * the pieces; updateContent() picks what is shown and relayout() places it. Pieces work in upright
 * scene coordinates, and m_turn maps these to the widget, which may be rotated by quarter turns.
 * Painting takes one of three ways: a still layer for boards without video, a see-through board
 * layer over a video, or directly. Repaint requests from pieces arrive through watch().
 */
#include "app/widgets/tv/tv_scene.h"

#include "app/data/app_strings.h"
#include "app/widgets/tv/order_area.h"
#include "app/widgets/tv/picture_cache.h"
#include "app/widgets/tv/screensaver.h"
#include "app/widgets/tv/ticker_bar.h"
#include "app/widgets/tv/tv_badges.h"
#include "app/widgets/tv/tv_header.h"
#include "app/widgets/tv/tv_paint.h"
#include "app/widgets/tv/tv_scene_accessible.h"
#include "platform/assets/asset_paths.h"
#include "platform/video/video_player.h"

#include <QAccessible>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDividerWidth = 2;
const QColor kDividerColour(255, 255, 255, 13);
} // namespace

TvScene::TvScene(FontProvider& fonts, std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent)
    , m_fonts(fonts)
    , m_pictures(new PictureCache(this))
    , m_header(new TvHeader(fonts, std::move(now), this))
    , m_ready(new OrderArea(fonts, true, this))
    , m_preparing(new OrderArea(fonts, false, this))
    , m_ticker(new TickerBar(this))
    , m_badges(new TvBadges(this))
    , m_code(new PairingCodeBox(this))
    , m_request(new PairingRequestBox(this)) {
    // Qt no longer clears the widget before a paint, so every paint has to fill the dirty area
    // itself; paintBackground() or the still layer does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    installTvSceneAccessibility();
    for (ScenePiece* piece : std::initializer_list<ScenePiece*>{m_header, m_ready, m_preparing, m_ticker,
                                                                m_badges, m_code, m_request})
        watch(piece);
    connect(m_request, &PairingRequestBox::denied, this, &TvScene::denyPressed);
    connect(m_request, &PairingRequestBox::allowed, this, &TvScene::allowPressed);
    // Pictures can arrive after the paint that asked for them. Only the two pictures this class
    // draws itself matter here; others cause no repaint.
    connect(m_pictures, &PictureCache::finished, this, [this](const QString& path) {
        if ((m_backgroundPicture && path == *m_backgroundPicture) || path == idlePicturePath()) {
            markStillStale();
            update();
        }
    });
}

TvScene::~TvScene() = default;

// Until this has run there is no screensaver and an empty board shows the idle screen. Files and
// picture time may have been set earlier, so they are handed over now, and updateContent() comes
// last because its choice depends on m_screensaver.
void TvScene::setVideoFactory(std::function<VideoPlayerFactory&()> videos) {
    m_screensaver = new Screensaver(*m_pictures, std::move(videos), this);
    watch(m_screensaver);
    m_screensaver->setFiles(m_screensaverFiles);
    m_screensaver->setPictureSeconds(m_settings.zastavkaImageSeconds);
    updateContent();
}

// The piece is captured along with the rectangle because repaintScene() treats pieces of the board
// layer differently.
void TvScene::watch(ScenePiece* piece) {
    connect(piece, &ScenePiece::repaintNeeded, this,
            [this, piece](const QRectF& sceneRect) { repaintScene(sceneRect, piece); });
    connect(piece, &ScenePiece::stillChanged, this, &TvScene::markStillStale);
}

QString TvScene::idlePicturePath() {
    return assetPath(kIdlePicture);
}

QSizeF TvScene::sceneSize() const {
    // The double modulo brings negative turns into 0..3: -1 becomes 3. An odd number swaps the
    // sides, so a 1920 x 1080 widget has a 1080 x 1920 scene.
    const int turns = ((m_settings.screenQuarterTurns % 4) + 4) % 4;
    return (turns % 2) ? QSizeF(height(), width()) : QSizeF(width(), height());
}

bool TvScene::headerShown() const {
    return m_content == Content::board && m_settings.showHeader;
}

bool TvScene::tickerShown() const {
    return m_content == Content::board && m_settings.showTicker;
}

// m_settings is stored first because the steps below read it. The ticker gets its inputs before
// updateContent(), since relayout() asks it whether it is blank.
void TvScene::setSettings(const SettingsState& settings) {
    m_settings = settings;
    markStillStale();
    m_header->setSettings(settings);
    m_ready->setSettings(settings);
    m_preparing->setSettings(settings);
    if (m_screensaver)
        m_screensaver->setPictureSeconds(settings.zastavkaImageSeconds);
    refreshTicker();
    updateContent();
    update();
}

// Applying the same settings again makes refreshTicker() ask the provider for its font anew and
// hands the settings to the header and both order areas once more.
void TvScene::refreshFonts() {
    setSettings(m_settings);
}

void TvScene::refreshTicker() {
    TickerBar::Inputs in;
    in.text = m_settings.tickerText;
    in.font = tvpaint::font(m_fonts, m_settings.fontFamily, m_settings.tickerFontSize, QFont::Bold, 2);
    in.colour = tvpaint::argb(m_settings.tickerColor);
    in.fill = tvpaint::withOpacity(m_settings.tickerBgColor, m_settings.tickerOpacity);
    // A speed that is not finite stands still; others are held to 0..10000.
    in.speed = std::isfinite(m_settings.tickerSpeed) ? std::clamp(m_settings.tickerSpeed, 0.0, 10000.0) : 0;
    in.moving = m_settings.tickerMoving;
    in.rightToLeft = m_settings.tickerRightToLeft;
    m_ticker->setInputs(in);
    // The strip's text is what a screen reader reads, so a reader is told when it may have
    // changed. Without one the event is skipped.
    if (QAccessible::isActive()) {
        QAccessibleEvent named(m_ticker, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
}

// In widget coordinates, widened outwards to whole pixels.
QRect TvScene::tickerRect() const {
    return m_turn.mapRect(m_ticker->geometry()).toAlignedRect();
}

// Keeps only a pointer: the strings must outlive the scene or be replaced before they go.
// updateBadges() also renews the texts of the pairing boxes.
void TvScene::setStrings(const AppStrings& strings) {
    m_strings = &strings;
    markStillStale();
    updateBadges();
    update();
}

void TvScene::setOrders(const QList<Order>& orders) {
    m_orders = orders;
    QList<Order> ready, preparing;
    // Each order goes to exactly one area, and both lists keep the order of the input.
    for (const Order& order : orders)
        (order.isReady() ? ready : preparing).append(order);
    m_ready->setOrders(ready);
    m_preparing->setOrders(preparing);
    updateContent();
}

void TvScene::setScreensaverFiles(const QStringList& files) {
    m_screensaverFiles = files;
    if (m_screensaver)
        m_screensaver->setFiles(files);
    updateContent();
}

void TvScene::setConnection(const KelmorConnectionState& state) {
    m_connection = state;
    updateBadges();
}

// The values are stored even without strings; updateBadges() calls this again once strings are
// set, so nothing that came early is lost.
void TvScene::setPairing(const QString& pin, const QString& requester, bool closed) {
    m_pin = pin;
    m_requester = requester;
    m_pairingClosed = closed;
    if (!m_strings)
        return;
    // A closed state shows its notice only without a pin; with one, the code is shown. With
    // neither, the code box hides.
    if (closed && pin.isEmpty())
        m_code->setContent(m_strings->pairingClosedTitle(), {}, m_strings->pairingClosedBody());
    else
        m_code->setContent(m_strings->pairingCodeTitle(), pin);
    m_request->setShown(!requester.isEmpty(),
                        {m_strings->newRemoteTitle(), m_strings->newRemoteFrom(requester),
                         m_strings->newRemoteBody(), m_strings->newRemoteDeny(),
                         m_strings->newRemoteAllow()});
}

void TvScene::setWeather(const QString& text) {
    m_header->setWeather(text);
}

void TvScene::setAddress(const QString& address) {
    m_address = address;
    m_header->setAddress(address);
    updateBadges();
}

void TvScene::setBackgroundPicture(const std::optional<QString>& path) {
    if (path == m_backgroundPicture)
        return;
    m_backgroundPicture = path;
    markStillStale();
    update();
}

void TvScene::setBackgroundVideo(VideoPlayer* player) {
    // Without this, frames of the former player would go on causing repaints here.
    if (m_video)
        disconnect(m_video, nullptr, this, nullptr);
    m_video = player;
    if (player) {
        player->setFrameShape(videoFrameShape());
        // Only the newest frame is painted: paints that cannot keep up merge, and frames in between drop.
        connect(player, &VideoPlayer::frameChanged, this, [this] { update(); });
    }
    markStillStale();
    update();
}

// The size is in device pixels and in the widget's orientation, with the turn given separately. A
// 960 x 540 widget at ratio 2 asks for 1920 x 1080.
VideoFrameShape TvScene::videoFrameShape() const {
    const int turns = ((m_settings.screenQuarterTurns % 4) + 4) % 4;
    return {(QSizeF(size()) * devicePixelRatioF()).toSize(), turns};
}

void TvScene::updateVideoShape() {
    const VideoFrameShape shape = videoFrameShape();
    if (m_video)
        m_video->setFrameShape(shape);
    if (m_screensaver)
        m_screensaver->setFrameShape(shape, m_turn);
}

// The one place that chooses the content. Any order brings the board; an empty board gives the
// screensaver if it is enabled, has files and exists, else the idle screen.
void TvScene::updateContent() {
    Content content = Content::board;
    if (m_orders.isEmpty())
        content = (m_settings.zastavkaEnabled && !m_screensaverFiles.isEmpty() && m_screensaver)
                      ? Content::screensaver
                      : Content::idle;
    const bool changed = content != m_content;
    // Has to be set before the calls below: headerShown() and tickerShown() read it, and through
    // them the layout and the badges.
    m_content = content;
    if (m_screensaver)
        m_screensaver->setRunning(content == Content::screensaver);
    m_ticker->setShown(tickerShown() && isVisible());
    relayout();
    updateBadges();
    if (changed) {
        markStillStale();
        update();
    }
}

void TvScene::updateBadges() {
    std::optional<TvBadges::Look> connection;
    if (m_settings.showConnectionStatus && m_connection && m_strings)
        connection = TvBadges::connectionLook(m_connection->status, *m_strings);
    // The address gets a badge only where no header is shown, so it does not appear twice.
    const bool addressBadge = m_settings.showIp && !m_address.isEmpty() && !headerShown();
    m_badges->setContent(connection, addressBadge ? m_address : QString());
    setPairing(m_pin, m_requester, m_pairingClosed);
}

void TvScene::relayout() {
    const QRectF divider = m_divider;
    const int turns = ((m_settings.screenQuarterTurns % 4) + 4) % 4;
    // Maps scene to widget points, rotation first and then the shift back into view. For one turn
    // (x, y) goes to (width - y, x), so the scene's top-left corner lands at the widget's top
    // right.
    QTransform turn;
    if (turns == 1)
        turn.translate(width(), 0).rotate(90);
    else if (turns == 2)
        turn.translate(width(), height()).rotate(180);
    else if (turns == 3)
        turn.translate(0, height()).rotate(270);
    m_turn = turn;

    const QSizeF size = sceneSize();
    const QRectF scene(QPointF(0, 0), size);
    double top = 0;
    double bottom = size.height();
    if (headerShown()) {
        const double height = std::clamp(tvpaint::drawSize(m_settings.headerHeight), 1.0, size.height());
        m_header->setGeometry(QRectF(0, 0, size.width(), height));
        top = height;
    } else {
        // Pieces that are not shown get an empty geometry, which keeps them out of the
        // intersection tests when painting and the hit tests of the wheel.
        m_header->setGeometry(QRectF());
    }
    if (tickerShown() && !m_ticker->isBlank()) {
        m_ticker->setGeometry(
            QRectF(0, size.height() - TickerBar::kHeight, size.width(), TickerBar::kHeight));
        bottom -= TickerBar::kHeight;
    } else if (tickerShown()) {
        // A blank ticker keeps its place as a see-through gap.
        m_ticker->setGeometry(QRectF());
        bottom -= TickerBar::kHeight;
    } else {
        m_ticker->setGeometry(QRectF());
    }
    if (m_content == Content::board) {
        // Example: 60 percent of a width of 1920 leaves 1918 beside the divider and gives
        // round(1150.8) = 1151 for ready. With ready on the left the divider covers 1151 to 1153
        // and preparing takes the last 767.
        const double percent = std::clamp(m_settings.readyAreaPercent, 1, 99);
        const double usable = std::max(0.0, size.width() - kDividerWidth);
        const double readyWidth = std::round(usable * percent / 100.0);
        const double height = std::max(0.0, bottom - top);
        QRectF left(0, top, m_settings.readyOnLeft ? readyWidth : usable - readyWidth, height);
        m_divider = QRectF(left.right(), top, kDividerWidth, height);
        // Taking the rest of the width, not a second rounded share, leaves no gap at the right
        // edge.
        QRectF right(m_divider.right(), top, size.width() - m_divider.right(), height);
        m_ready->setGeometry(m_settings.readyOnLeft ? left : right);
        m_preparing->setGeometry(m_settings.readyOnLeft ? right : left);
    } else {
        m_divider = QRectF();
        m_ready->setGeometry(QRectF());
        m_preparing->setGeometry(QRectF());
    }
    if (m_screensaver)
        m_screensaver->setGeometry(m_content == Content::screensaver ? scene : QRectF());
    m_badges->placeIn(scene);
    m_code->placeIn(scene);
    m_request->placeIn(scene);
    // The divider is no piece and sends no signals, so its move is noticed here.
    if (m_divider != divider)
        markStillStale();
    // Comes after m_turn is set, as the screensaver receives both shape and turn.
    updateVideoShape();
}

void TvScene::repaintScene(const QRectF& sceneRect, ScenePiece* piece) {
    if (sceneRect.isEmpty())
        return;
    const QRect widgetRect = m_turn.mapRect(sceneRect).toAlignedRect();
    // Only these three pieces are held in the board layer. The ticker, badges and pairing boxes
    // are painted over it afresh, so their changes need no redrawing there.
    if (usesBoardLayer() && (piece == m_header || piece == m_ready || piece == m_preparing))
        m_boardDirty += widgetRect;
    update(widgetRect);
}

void TvScene::resizeEvent(QResizeEvent*) {
    markStillStale();
    relayout();
}

// The ticker's frames run only while the widget is visible; hideEvent() stops them.
void TvScene::showEvent(QShowEvent*) {
    m_ticker->setShown(tickerShown());
}

void TvScene::hideEvent(QHideEvent*) {
    m_ticker->setShown(false);
}

void TvScene::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setTransform(m_turn);
    // The event is in widget coordinates while the pieces compare against scene rectangles.
    const QRectF dirty = m_turn.inverted().mapRect(QRectF(event->rect()));
    paintScene(painter, dirty);
    if (!m_painted) {
        m_painted = true;
        Q_EMIT firstFramePainted();
    }
    Q_EMIT framePainted();
}

void TvScene::paintBackground(QPainter& painter, const QRectF& dirty) {
    // A shaped frame covers the whole dirty area, so no colour is needed beneath. Otherwise the
    // colour goes first and shows while a picture or frame is not there yet.
    if (m_settings.bgType == BackgroundType::video && paintShapedVideoFrame(painter, dirty))
        return;
    const QRectF scene(QPointF(0, 0), sceneSize());
    painter.fillRect(dirty, tvpaint::argb(m_settings.backgroundColor));
    switch (m_settings.bgType) {
    case BackgroundType::solid:
        break;
    case BackgroundType::gradient: {
        // Spans the whole scene, not the dirty part, so partial repaints join without a seam.
        QLinearGradient gradient(scene.topLeft(), scene.bottomRight());
        gradient.setColorAt(0, tvpaint::argb(m_settings.gradientStart));
        gradient.setColorAt(1, tvpaint::argb(m_settings.gradientEnd));
        painter.fillRect(dirty, gradient);
        break;
    }
    case BackgroundType::image:
        if (m_backgroundPicture) {
            const PictureCache::Result picture =
                m_pictures->picture(*m_backgroundPicture, scene.size().toSize());
            // The same rectangle serves as source and target, which relies on the picture having
            // the size of the scene asked for above.
            if (!picture.image.isNull())
                painter.drawImage(dirty, picture.image, dirty);
        }
        break;
    case BackgroundType::video:
        if (m_video)
            paintCoveringVideoFrame(painter, m_video->currentFrame());
        break;
    }
}

// A frame the player made in the painted shape is copied as it is, in widget pixels.
bool TvScene::paintShapedVideoFrame(QPainter& painter, const QRectF& dirty) {
    if (!m_video || !m_video->shapesFrames())
        return false;
    const QImage frame = m_video->currentFrame();
    const VideoFrameShape shape = videoFrameShape();
    // After a resize or turn the player may still hold a frame of the old shape. Copying it would
    // misplace the picture, so the caller falls back to the covering way.
    if (frame.isNull() || frame.size() != shape.pixels || m_video->frameShape() != shape)
        return false;
    const double ratio = devicePixelRatioF();
    const QRect target = m_turn.mapRect(dirty).toAlignedRect().intersected(rect());
    painter.save();
    // Undoes the scene's turn, as the frame already contains it. Any further transform of the
    // painter is kept.
    painter.setTransform(m_turn.inverted() * painter.transform());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The target is in widget units, the source in frame pixels: at ratio 1.5 a target of 100, 40,
    // 200 x 60 reads 150, 60, 300 x 90.
    painter.drawImage(
        QRectF(target), frame,
        QRectF(target.x() * ratio, target.y() * ratio, target.width() * ratio, target.height() * ratio));
    painter.restore();
    return true;
}

// Any other frame (the first ones after a new size, a player that cannot shape its pictures) is scaled to
// cover the scene.
void TvScene::paintCoveringVideoFrame(QPainter& painter, const QImage& frame) {
    if (frame.isNull())
        return;
    const QRectF scene(QPointF(0, 0), sceneSize());
    // The frame keeps its proportions and loses what sticks out, evenly on both sides. A 1920 x
    // 1080 frame on a 1080 x 1920 scene scales by 1.78, so the source is 607.5 wide, starts at
    // 656.25 and uses the full height.
    const QSizeF covering = QSizeF(frame.size()).scaled(scene.size(), Qt::KeepAspectRatioByExpanding);
    const double scale = covering.width() / frame.width();
    const QRectF source((covering.width() - scene.width()) / 2 / scale,
                        (covering.height() - scene.height()) / 2 / scale, scene.width() / scale,
                        scene.height() / scale);
    painter.drawImage(scene, frame, source);
}

void TvScene::paintIdle(QPainter& painter, const QRectF& dirty) {
    const QRectF scene(QPointF(0, 0), sceneSize());
    const PictureCache::Result picture = m_pictures->picture(idlePicturePath(), scene.size().toSize());
    if (!picture.image.isNull())
        painter.drawImage(dirty, picture.image, dirty);
    if (!m_strings)
        return;
    // A scene 1080 high gives 48.6; the limits take over below about 356 and above about 1244.
    const double size = std::clamp(scene.height() * 0.045, 16.0, 56.0);
    const QFont font = tvpaint::font(m_fonts, QStringLiteral("Inter"), size, QFont::Bold, 2);
    // Upright, the scene is narrower than the line at its size: it shrinks to the width, edges kept clear.
    const double margin = std::max(24.0, scene.width() * 0.04);
    const tvpaint::TextLine line = tvpaint::fitLine(
        m_strings->idleContactLine(), font, QSizeF(scene.width() - 2 * margin, scene.height()), false);
    // Alignment 0.45 on a -1..1 scale: the line's centre at 72.5 % of the height.
    const double y = (scene.height() - line.size.height()) * 0.725;
    const QRectF box(0, y, scene.width(), line.size.height());
    painter.save();
    // Narrows the present clip instead of replacing it, so the paint stays within the dirty area.
    painter.setClipRect(scene, Qt::IntersectClip);
    painter.setPen(QColor(0, 0, 0, 140));
    // Four shifted dark copies make the shadow and have to come before the white text.
    for (const QPointF& shift : {QPointF(0, 2), QPointF(1, 3), QPointF(-1, 3), QPointF(0, 4)})
        tvpaint::drawCentred(painter, line, box.translated(shift));
    painter.setPen(Qt::white);
    tvpaint::drawCentred(painter, line, box);
    painter.restore();
}

bool TvScene::usesStillLayer() const {
    // A video background changes with every frame; the idle screen and the screensaver are drawn whole.
    return m_content == Content::board && m_settings.bgType != BackgroundType::video && !size().isEmpty();
}

// Draws everything on the board that does not move into one opaque image, which later frames copy
// from. The image is allocated again only when its pixel size changes.
void TvScene::buildStillLayer() {
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_still.size() != pixels)
        m_still = QImage(pixels, QImage::Format_RGB32);
    // Set before the painter opens, so that the painter works in widget units on device pixels.
    m_still.setDevicePixelRatio(ratio);
    m_still.fill(Qt::black);
    QPainter painter(&m_still);
    painter.setTransform(m_turn);
    const QRectF scene(QPointF(0, 0), sceneSize());
    paintBackground(painter, scene);
    for (ScenePiece* piece : std::initializer_list<ScenePiece*>{m_ready, m_preparing, m_header, m_ticker})
        piece->paintStill(painter, scene);
    if (!m_divider.isEmpty())
        painter.fillRect(m_divider, kDividerColour);
    // Remembered so that drawStillLayer() notices a later turn even when the size stayed the same.
    m_stillTurn = m_turn;
    m_stillStale = false;
    ++m_stillBuilds;
}

void TvScene::drawStillLayer(QPainter& painter, const QRectF& dirty) {
    const double ratio = devicePixelRatioF();
    // Turn, size and pixel ratio are compared as well as the flag, so a move to a screen with
    // another ratio also rebuilds. The rebuild covers the whole scene even if little is dirty.
    if (m_stillStale || m_stillTurn != m_turn || m_still.size() != (QSizeF(size()) * ratio).toSize() ||
        m_still.devicePixelRatio() != ratio)
        buildStillLayer();
    // Copied pixel for pixel: the painter goes back from scene to widget coordinates.
    painter.save();
    painter.setTransform(m_turn.inverted() * painter.transform());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect target = m_turn.mapRect(dirty).toAlignedRect().intersected(rect());
    painter.drawImage(
        QRectF(target), m_still,
        QRectF(target.x() * ratio, target.y() * ratio, target.width() * ratio, target.height() * ratio));
    painter.restore();
}

bool TvScene::usesBoardLayer() const {
    return m_content == Content::board && m_settings.bgType == BackgroundType::video && !size().isEmpty();
}

// Keeps the board's pieces on a transparent image, so a new video frame costs one blend instead of
// painting all orders again. Only the parts in m_boardDirty are redrawn.
void TvScene::drawBoardLayer(QPainter& painter, const QRectF& dirty) {
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_board.size() != pixels || m_board.devicePixelRatio() != ratio || m_boardTurn != m_turn) {
        m_board = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_board.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, so all of it has to be cleared and painted.
        m_boardStale = true;
    }
    if (m_boardStale)
        m_boardDirty = rect();
    m_boardDirty &= rect();
    if (!m_boardDirty.isEmpty()) {
        QPainter layer(&m_board);
        layer.setClipRegion(m_boardDirty);
        // Source mode replaces the old pixels; drawing transparent colour over them in the normal
        // mode would change nothing.
        layer.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& part : m_boardDirty)
            layer.fillRect(part, Qt::transparent);
        layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
        layer.setTransform(m_turn);
        // One rectangle around all dirty parts chooses the pieces; the clip region still keeps the
        // drawing to the parts that were cleared.
        const QRectF part = m_turn.inverted().mapRect(QRectF(m_boardDirty.boundingRect()));
        for (ScenePiece* piece : std::initializer_list<ScenePiece*>{m_ready, m_preparing, m_header})
            if (piece->geometry().intersects(part))
                piece->paint(layer, part);
        if (m_divider.intersects(part))
            layer.fillRect(m_divider, kDividerColour);
        // Emptied only after painting; repaintScene() collects the next changes from here on.
        m_boardDirty = QRegion();
        m_boardTurn = m_turn;
        m_boardStale = false;
        ++m_boardPaints;
    }
    painter.save();
    painter.setTransform(m_turn.inverted() * painter.transform());
    const QRect target = m_turn.mapRect(dirty).toAlignedRect().intersected(rect());
    // Blended in the painter's normal mode, not copied as the still layer is, so the video shows
    // through the transparent places.
    painter.drawImage(
        QRectF(target), m_board,
        QRectF(target.x() * ratio, target.y() * ratio, target.width() * ratio, target.height() * ratio));
    painter.restore();
}

void TvScene::paintScene(QPainter& painter, const QRectF& dirty) {
    if (usesBoardLayer()) {
        // Only the layer in use is kept, since each is as large as the widget. A dropped one has
        // no size, which makes its next use build it again.
        m_still = QImage();
        paintBackground(painter, dirty);
        drawBoardLayer(painter, dirty);
        // The ticker moves by itself between changes of the board, so it is painted directly, not
        // held in the layer.
        if (m_ticker->geometry().intersects(dirty))
            m_ticker->paint(painter, dirty);
    } else if (usesStillLayer()) {
        m_board = QImage();
        drawStillLayer(painter, dirty);
        for (ScenePiece* piece : std::initializer_list<ScenePiece*>{m_ready, m_preparing, m_header, m_ticker})
            if (piece->geometry().intersects(dirty))
                piece->paintMoving(painter, dirty);
    } else {
        m_still = QImage(); // not kept while the board is not shown
        m_board = QImage();
        paintUnlayered(painter, dirty);
    }
    // Painted last in all three ways, with the request on top of the code box it may cover.
    for (ScenePiece* piece : std::initializer_list<ScenePiece*>{m_badges, m_code, m_request})
        if (piece->geometry().intersects(dirty))
            piece->paint(painter, dirty);
}

void TvScene::paintUnlayered(QPainter& painter, const QRectF& dirty) {
    paintBackground(painter, dirty);
    switch (m_content) {
    case Content::idle:
        paintIdle(painter, dirty);
        break;
    case Content::screensaver:
        if (m_screensaver)
            m_screensaver->paint(painter, dirty);
        break;
    // Reached only while the widget has no size; otherwise one of the two layers handles the
    // board.
    case Content::board:
        for (ScenePiece* piece : std::initializer_list<ScenePiece*>{m_ready, m_preparing, m_header, m_ticker})
            if (piece->geometry().intersects(dirty))
                piece->paint(painter, dirty);
        if (m_divider.intersects(dirty))
            painter.fillRect(m_divider, kDividerColour);
        break;
    }
}

void TvScene::mousePressEvent(QMouseEvent* event) {
    // Presses arrive in widget coordinates, while the buttons lie in the scene; on a turned screen
    // the two differ.
    const QPointF point = m_turn.inverted().map(event->position());
    if (m_request->press(point))
        return;
    QWidget::mousePressEvent(event);
}

void TvScene::wheelEvent(QWheelEvent* event) {
    const QPointF point = m_turn.inverted().map(event->position());
    for (OrderArea* area : {m_ready, m_preparing}) {
        if (area->geometry().contains(point)) {
            // A usual wheel notch is 120 in angleDelta(), so one notch scrolls 80 scene units. The
            // sign is turned: rolling up, a positive delta, moves by -80.
            area->scrollBy(-event->angleDelta().y() / 120.0 * 80);
            return;
        }
    }
    QWidget::wheelEvent(event);
}
