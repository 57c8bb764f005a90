#pragma once

#include "app/app_export.h"

#include <QFrame>
#include <QIcon>
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// Small pieces every tab of the remote screen is made of.
class KELMOR_APP_EXPORT RemoteBlocks {
public:
    RemoteBlocks() = delete;

    // An explanation under a control: small type, dimmed.
    static QLabel* hint(const QString& text, QWidget* parent = nullptr);
    // A heading inside a card: capitals, small, bold, spaced, in the primary colour.
    static QLabel* subheading(const QString& text, QWidget* parent = nullptr);
    static QFrame* divider(QWidget* parent = nullptr);
    // A field with its label above it; the label is the field's buddy, so it names the field to a screen
    // reader.
    static QWidget* labelled(const QString& label, QWidget* field, QWidget* parent = nullptr);
    // A button that shows only an icon: its tooltip is also its accessible name.
    static class QToolButton* iconButton(const QString& iconName, const QString& name,
                                         QWidget* parent = nullptr, const QColor& color = QColor());
    // Names a control that shows no text of its own: tooltip and accessible name.
    static void name(QWidget* control, const QString& name);
    // A full-width button with an icon.
    static class QPushButton* button(const QString& iconName, const QString& text, QWidget* parent = nullptr);
    // One of the icons of the remote, drawn in colour (the primary colour by default).
    static QIcon icon(const QString& name, const QColor& color = QColor());
    static QPixmap pixmap(const QString& name, int size, const QColor& color = QColor());
    static void setPixelSize(QWidget* widget, int px, int weight = -1);
};

// A card: a head row (icon, title, optional trailing control), an optional subtitle, then the body.
class RemoteSection : public QFrame {
    Q_OBJECT
public:
    RemoteSection(const QString& iconName, const QString& title, const QString& subtitle = QString(),
                  QWidget* parent = nullptr);

    QVBoxLayout* body() const { return m_body; }
    QString title() const;
    void setTrailing(QWidget* control);
    void setIcon(const QString& iconName);
    void setSubtitle(const QString& text);

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QHBoxLayout* m_head;
    QVBoxLayout* m_body;
};

// The body of one tab: a vertical scrolling list, at most 720 wide, centred at the top.
class RemoteTabBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 720;
    explicit RemoteTabBody(QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }
    void addCard(QWidget* card);

private:
    QVBoxLayout* m_column;
};
