#pragma once

#include "app/app_export.h"
#include "app/providers/kelmor_connection_state.h"
#include "app/providers/order.h"
#include "app/providers/settings_state.h"
#include "app/widgets/tv/tv_pairing_boxes.h"
#include "platform/video/video_player.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRegion>
#include <QTransform>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AppStrings;
class FontProvider;
class OrderArea;
class PictureCache;
class ScenePiece;
class Screensaver;
class TickerBar;
class TvBadges;
class TvHeader;
class VideoPlayerFactory;

// What the TV shows: one painted scene, turned by the settings' quarter turns. Each piece paints itself
// and asks to repaint only its own part; the scene maps those parts through the turn.
class KELMOR_APP_EXPORT TvScene : public QWidget {
    Q_OBJECT
public:
    enum class Content { idle, screensaver, board };

    static inline const QString kIdlePicture = QStringLiteral("branding/splash_logo.jpg");

    TvScene(FontProvider& fonts, std::function<QDateTime()> now, QWidget* parent = nullptr);
    ~TvScene() override;

    // The maker of video players for the screensaver; the screensaver exists from then on.
    void setVideoFactory(std::function<VideoPlayerFactory&()> videos);
    void setSettings(const SettingsState& settings);
    // After a late font arrived.
    void refreshFonts();
    void setStrings(const AppStrings& strings);
    void setOrders(const QList<Order>& orders);
    void setScreensaverFiles(const QStringList& files);
    void setConnection(const KelmorConnectionState& state);
    // An empty pin: no code box. requester: who asks to pair (name and address), empty when nobody;
    // closed: the code was hidden after too many wrong codes, and the box says so.
    void setPairing(const QString& pin, const QString& requester, bool closed);
    void setWeather(const QString& text);
    void setAddress(const QString& address);
    // The background picture file (none: the colour).
    void setBackgroundPicture(const std::optional<QString>& path);
    // The player of the background video (none: no video). It is told the shape its pictures are
    // painted in; each of its frames is composed with the board, which is painted again only when it
    // changes.
    void setBackgroundVideo(VideoPlayer* player);
    VideoFrameShape videoFrameShape() const;

    Content content() const { return m_content; }
    QSizeF sceneSize() const; // the turned size
    QTransform turn() const { return m_turn; }

    TvHeader& header() { return *m_header; }
    OrderArea& readyArea() { return *m_ready; }
    OrderArea& preparingArea() { return *m_preparing; }
    TickerBar& ticker() { return *m_ticker; }
    TvBadges& badges() { return *m_badges; }
    PairingCodeBox& codeBox() { return *m_code; }
    PairingRequestBox& requestBox() { return *m_request; }
    Screensaver& screensaver() { return *m_screensaver; }
    QRectF dividerRect() const { return m_divider; }
    bool headerShown() const;
    bool tickerShown() const;
    // Where the ticker strip stands in this widget (after the quarter turns); empty when it is not shown.
    QRect tickerRect() const;

    // Paints the whole scene into painter (benchmarks and the first frame). The board's still parts come
    // from one picture kept between paints; only what moves is drawn anew.
    void paintScene(QPainter& painter, const QRectF& dirty);
    // How often the picture of the board's still parts was made.
    int stillLayerBuilds() const { return m_stillBuilds; }
    // How often the board over a video was painted into its layer, whole or in part.
    int boardLayerPaints() const { return m_boardPaints; }

    // The scene as last put on the screen, turned as it hangs: a copy of this widget's part of its
    // window's backing store (no painting of its own); a fresh rendering only where the platform keeps
    // no such store.
    QImage paintedPicture();
    // The longest this scene may go without painting while it is shown: zero while the ticker runs or a
    // video plays behind it, a minute for the clock alone, none when nothing on it changes by itself.
    std::optional<std::chrono::milliseconds> quietLimit() const;

Q_SIGNALS:
    void firstFramePainted();
    void framePainted();
    void denyPressed();
    void allowPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void relayout();
    void updateBadges();
    void updateContent();
    void repaintScene(const QRectF& sceneRect, ScenePiece* piece);
    void watch(ScenePiece* piece);
    void paintBackground(QPainter& painter, const QRectF& dirty);
    void paintIdle(QPainter& painter, const QRectF& dirty);
    void paintUnlayered(QPainter& painter, const QRectF& dirty);
    bool usesStillLayer() const;
    void markStillStale() {
        m_stillStale = true;
        m_boardStale = true;
    }
    void buildStillLayer();
    void drawStillLayer(QPainter& painter, const QRectF& dirty);
    bool usesBoardLayer() const;
    void drawBoardLayer(QPainter& painter, const QRectF& dirty);
    bool paintShapedVideoFrame(QPainter& painter, const QRectF& dirty);
    void paintCoveringVideoFrame(QPainter& painter, const QImage& frame);
    void updateVideoShape();
    void refreshTicker();
    static QString idlePicturePath();

    FontProvider& m_fonts;
    const AppStrings* m_strings = nullptr;
    SettingsState m_settings;
    QList<Order> m_orders;
    QStringList m_screensaverFiles;
    std::optional<KelmorConnectionState> m_connection;
    QString m_pin;
    QString m_requester;
    bool m_pairingClosed = false;
    QString m_address;
    std::optional<QString> m_backgroundPicture;
    QPointer<VideoPlayer> m_video;
    Content m_content = Content::idle;
    QTransform m_turn;
    QRectF m_divider;
    bool m_painted = false;

    // The board's still parts (background, panels, titles, header row, ticker strip, divider) in widget
    // pixels, made again when a piece or the scene marked it stale, or for another size or turn.
    QImage m_still;
    QTransform m_stillTurn;
    bool m_stillStale = true;
    int m_stillBuilds = 0;

    // The board over a video: its pieces on a see-through picture in widget pixels, painted again where a
    // piece asked (dirty) or whole when it went stale. The ticker, which moves every frame, stays out.
    QImage m_board;
    QRegion m_boardDirty;
    QTransform m_boardTurn;
    bool m_boardStale = true;
    int m_boardPaints = 0;

    PictureCache* m_pictures;
    TvHeader* m_header;
    OrderArea* m_ready;
    OrderArea* m_preparing;
    TickerBar* m_ticker;
    TvBadges* m_badges;
    PairingCodeBox* m_code;
    PairingRequestBox* m_request;
    Screensaver* m_screensaver = nullptr;
};
