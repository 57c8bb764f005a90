/*
 * Puts a title and an optional subtitle beside a check box styled as a switch. The check box holds
 * the state, and its toggled signal is passed on as the row's own. setChecked silences that
 * signal, so a state shown by the program is not taken for a choice of the user.
 */
#include "app/widgets/remote_switch_row.h"

#include "app/screens/kelmor_app.h"
#include "app/widgets/remote_blocks.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>

QCheckBox* RemoteSwitchRow::makeSwitch(QWidget* parent) {
    const ColorScheme& c = KelmorApp::scheme();
    auto* box = new QCheckBox(parent);
    box->setCursor(Qt::PointingHandCursor);
    // The checked rule changes colours alone, so the switch keeps its size in both states.
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 44px; height: 24px; border-radius: 12px;"
                                      " background: %1; border: 2px solid %2; }"
                                      "QCheckBox::indicator:checked { background: %3; border-color: %3; }")
                           .arg(c.surfaceVariant.name(), c.outline.name(), c.primary.name()));
    return box;
}

RemoteSwitchRow::RemoteSwitchRow(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_subtitle(RemoteBlocks::hint(subtitle, this))
    , m_switch(makeSwitch(this))
    , m_titleRow(new QHBoxLayout) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setWordWrap(true);
    m_titleRow->setSpacing(4);
    m_titleRow->addWidget(titleLabel, 1);
    // The title row was created without a parent; adding it here hands it to the layout tree,
    // which then owns it.
    texts->addLayout(m_titleRow);
    texts->addWidget(m_subtitle);
    // The subtitle label exists even when empty, so setSubtitle can show it later; while hidden it
    // takes no room.
    m_subtitle->setVisible(!subtitle.isEmpty());
    layout->addLayout(texts, 1);
    layout->addWidget(m_switch);
    connect(m_switch, &QCheckBox::toggled, this, &RemoteSwitchRow::toggled);
}

void RemoteSwitchRow::setChecked(bool on) {
    // Blocks every signal of the check box until the end of the function, so code connected
    // directly to toggle() hears nothing either.
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(on);
}

bool RemoteSwitchRow::isChecked() const {
    return m_switch->isChecked();
}

void RemoteSwitchRow::setSubtitle(const QString& text) {
    m_subtitle->setText(text);
    m_subtitle->setVisible(!text.isEmpty());
}

void RemoteSwitchRow::addTitleWidget(QWidget* widget) {
    widget->setParent(this);
    m_titleRow->insertWidget(m_titleRow->count() - 1, widget);
    m_titleRow->addStretch(0);
}
