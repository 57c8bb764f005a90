#pragma once

#include "app/app_export.h"
#include "app/providers/settings_state.h"
#include "app/widgets/tv/scene_piece.h"
#include "app/widgets/tv/tv_paint.h"

#include <QDateTime>
#include <QTimer>

#include <functional>

class FontProvider;

// The header's clock: it works out its text once a second and repaints only itself, only when the text
// changed. Its box is as wide as the widest time, so a new minute never moves anything beside it.
class KELMOR_APP_EXPORT TvClock : public ScenePiece {
    Q_OBJECT
public:
    TvClock(std::function<QDateTime()> now, QObject* parent = nullptr);

    void setStyle(const QFont& font, QColor colour);
    QString text() const { return m_text; }
    double boxWidth() const { return m_boxWidth; }
    double lineHeight() const { return m_line.size.height(); }
    // Reads the time now; repaints when the text changed. Runs once a second by itself.
    void tick();
    int repaints() const { return m_repaints; }

    void paint(QPainter& painter, const QRectF& dirty) override;

private:
    std::function<QDateTime()> m_now;
    QTimer m_timer;
    QFont m_font;
    QColor m_colour;
    QString m_text;
    tvpaint::TextLine m_line;
    double m_boxWidth = 0;
    int m_repaints = 0;
};

// The header row: the header text on the left; temperature, address and clock on the right.
class KELMOR_APP_EXPORT TvHeader : public ScenePiece {
    Q_OBJECT
public:
    static constexpr double kSideSpace = 48;
    static constexpr double kAfterWeather = 24;
    static constexpr double kAfterAddress = 48;

    TvHeader(FontProvider& fonts, std::function<QDateTime()> now, QObject* parent = nullptr);

    void setSettings(const SettingsState& settings);
    void setWeather(const QString& text);
    void setAddress(const QString& address);
    void refreshFonts();

    TvClock& clock() { return m_clock; }
    // Where the header text may go: it is clipped there, never painted over what is on the right.
    QRectF textSpace() const { return m_textSpace; }
    QRectF weatherRect() const { return m_weatherRect; }
    QRectF addressRect() const { return m_addressRect; }

    void paint(QPainter& painter, const QRectF& dirty) override;
    // The row's fill, the header text, temperature and address.
    void paintStill(QPainter& painter, const QRectF& dirty) override;
    // The clock.
    void paintMoving(QPainter& painter, const QRectF& dirty) override;

protected:
    void geometryChanged() override { relayout(); }

private:
    void relayout();

    FontProvider& m_fonts;
    SettingsState m_settings;
    QString m_weather;
    QString m_address;
    TvClock m_clock;
    tvpaint::TextLine m_text;
    tvpaint::TextLine m_weatherLine;
    tvpaint::TextLine m_addressLine;
    double m_weatherIcon = 0;
    double m_addressIcon = 0;
    QRectF m_textSpace;
    QRectF m_weatherRect;
    QRectF m_addressRect;
};
