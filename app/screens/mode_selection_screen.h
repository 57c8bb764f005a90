/*
 * Declares the chooser for the device mode and the cards it is made of. The cards report
 * activation by signal and know nothing of the settings; the screen connects them to the mode they
 * stand for and passes texts and compactness down to them.
 */
#pragma once

#include "app/app_export.h"
#include "app/providers/settings_state.h"

#include <QFrame>
#include <QWidget>

class AppContext;
class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One tappable mode card of the chooser.
class KELMOR_APP_EXPORT ModeCard : public QFrame {
    Q_OBJECT
public:
    ModeCard(const QString& glyph, QWidget* parent); // SVG path data

    void setTexts(const QString& title, const QString& description);
    void setCompact(bool compact);

    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }

Q_SIGNALS:
    // Sent for a left click released inside the card and for the Enter, Space and Select keys.
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Kept because the icon is drawn again whenever setCompact changes its size.
    QString m_glyph;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_description;
};

// First-run chooser between TV and remote, with the language picker.
class KELMOR_APP_EXPORT ModeSelectionScreen : public QWidget {
    Q_OBJECT
public:
    // Widths in pixels: 399 is compact, 400 is not; 719 stacks the cards, 720 puts them side by
    // side.
    static constexpr int kCompactBelowWidth = 400;
    static constexpr int kSideBySideFromWidth = 720;
    static constexpr int kCardMaxWidth = 340;
    static constexpr int kStackMaxWidth = 420;

    explicit ModeSelectionScreen(AppContext& context, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    bool cardsSideBySide() const { return m_sideBySide; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void applyLayout(int width);
    void choose(AppMode mode);

    AppContext& m_context;
    // The column of everything below the edges: its margins follow the width.
    QVBoxLayout* m_column;
    QPushButton* m_uzChip;
    QPushButton* m_ruChip;
    QLabel* m_title;
    QLabel* m_hint;
    QWidget* m_cards;
    QBoxLayout* m_cardsLayout;
    ModeCard* m_tvCard;
    ModeCard* m_remoteCard;
    bool m_compact = false;
    bool m_sideBySide = false;
    bool m_laidOut = false;
};
