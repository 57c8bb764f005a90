/*
 * The busy look is made of child widgets laid out inside an ordinary push button. setLabel and
 * setBusy record what to show and then call redraw, which alone switches between the idle look
 * (own text and icon, enabled) and the busy one (bar and text, disabled).
 */
#include "app/widgets/remote/remote_busy_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

RemoteBusyButton::RemoteBusyButton(const QIcon& icon, const QString& label, QWidget* parent)
    : QPushButton(parent)
    , m_label(label)
    , m_icon(icon)
    , m_bar(new QProgressBar(this))
    , m_text(new QLabel(this)) {
    auto* inside = new QHBoxLayout(this);
    inside->setContentsMargins(12, 0, 12, 0);
    inside->setSpacing(10);
    inside->addStretch(1);
    m_bar->setRange(0, 0); // no end known: the bar moves to and fro
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(40, 6);
    inside->addWidget(m_bar, 0, Qt::AlignVCenter);
    m_text->setTextFormat(Qt::PlainText);
    inside->addWidget(m_text, 0, Qt::AlignVCenter);
    inside->addStretch(1);
    redraw();
}

void RemoteBusyButton::setLabel(const QString& label, const QIcon& icon) {
    m_label = label;
    m_icon = icon;
    redraw();
}

void RemoteBusyButton::setBusy(bool busy, const QString& status, const QString& text) {
    m_busy = busy;
    m_text->setText(busy ? text : QString());
    const QString said = status.isEmpty() ? text : status;
    m_bar->setAccessibleName(said);
    m_bar->setAccessibleDescription(text);
    setAccessibleDescription(busy ? said : QString());
    redraw();
}

QString RemoteBusyButton::busyText() const {
    return m_text->text();
}

void RemoteBusyButton::redraw() {
    setEnabled(!m_busy);
    setText(m_busy ? QString() : m_label);
    setIcon(m_busy ? QIcon() : m_icon);
    setAccessibleName(m_label);
    m_bar->setVisible(m_busy);
    // The label itself holds the busy text, so setBusy must set it before calling redraw. When it
    // is empty, the hidden label leaves the bar alone in the middle.
    m_text->setVisible(m_busy && !m_text->text().isEmpty());
}
