/*
 * Shows the TVs of a RemoteOverviewState as a two-column grid of tiles and keeps them current
 * while the tab is on the screen. Showing the tab, its refresh button and the poll timer lead to
 * startRefresh(), which asks the state for new answers; the state's changed() then leads to
 * refresh(), which throws the tiles away and builds them again from the entries. While the tab is
 * hidden, refresh() just sets m_stale, and showEvent() makes up for it. A click on a tile starts
 * selecting its TV and emits tvChosen().
 */
#include "app/screens/remote/remote_overview_tab.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/screens/remote/remote_overview_state.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/theme/theme.h"
#include "app/widgets/remote/remote_blocks.h"
#include "app/widgets/remote/remote_clickable_row.h"
#include "platform/log/error_boundary.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace {

constexpr int kColumns = 2;

// Unknown and unpaired share the grey after the switch; the text beside the dot tells them apart.
// With no default label, a compiler can warn when a new health value is not handled here.
QColor dotColour(RemoteOverviewState::Health health) {
    switch (health) {
    case RemoteOverviewState::Health::ok:
        return QColor(0x4C, 0xAF, 0x50);
    case RemoteOverviewState::Health::warning:
        return QColor(0xFF, 0x98, 0x00);
    case RemoteOverviewState::Health::down:
        return QColor(0xF4, 0x43, 0x36);
    case RemoteOverviewState::Health::unknown:
    case RemoteOverviewState::Health::notPaired:
        break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

// Unknown falls through to an ellipsis, which stands until the first answer for that TV is in.
QString healthText(RemoteOverviewState::Health health, const AppStrings& s) {
    switch (health) {
    case RemoteOverviewState::Health::ok:
        return s.overviewOk();
    case RemoteOverviewState::Health::warning:
        return s.overviewWarn();
    case RemoteOverviewState::Health::down:
        return s.overviewDown();
    case RemoteOverviewState::Health::notPaired:
        return s.overviewNotPaired();
    case RemoteOverviewState::Health::unknown:
        break;
    }
    return QStringLiteral("…");
}

} // namespace

// The overview state is a child of this tab, so both end together. It is created in the
// initialiser list because the connections and syncTvs() below need it.
RemoteOverviewTab::RemoteOverviewTab(RemoteScreenState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_overview(new RemoteOverviewState(state, this)) {
    const AppStrings& s = state.strings();
    auto* body = new RemoteTabBody(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
    auto* card = new RemoteSection(QStringLiteral("tv"), s.tabOverview(), s.overviewHint());
    m_refresh = RemoteBlocks::iconButton(QStringLiteral("refresh"), s.overviewRefresh(), card);
    m_refresh->setObjectName(QStringLiteral("refreshOverview"));
    card->setTrailing(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, &RemoteOverviewTab::startRefresh);
    m_empty = RemoteBlocks::hint(s.overviewEmpty(), card);
    card->body()->addWidget(m_empty);
    m_grid = new QGridLayout;
    m_grid->setSpacing(10);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    card->body()->addLayout(m_grid);
    body->addCard(card);
    body->column()->addStretch(1);

    connect(m_overview, &RemoteOverviewState::changed, this, &RemoteOverviewTab::refresh);
    m_poll.setInterval(state.context().durations().remoteStatusPoll);
    connect(&m_poll, &QTimer::timeout, this, &RemoteOverviewTab::startRefresh);
    // This fires changed() while the tab is still hidden, so no tiles are built yet: refresh()
    // marks the tab stale and the first showEvent() draws them. The connection to changed() has to
    // stand before this call.
    m_overview->syncTvs();
}

void RemoteOverviewTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Draws what is already known before new answers are asked for, so the tab does not open with
    // outdated tiles. Qt counts the widget as visible by now, so refresh() does not turn back.
    if (m_stale)
        refresh();
    startRefresh();
    m_poll.start();
}

void RemoteOverviewTab::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Without this the timer would go on asking the TVs for a tab that is not seen. Requests
    // already sent still finish and mark the tab stale.
    m_poll.stop();
}

void RemoteOverviewTab::startRefresh() {
    // A refresh still under way goes on: its TVs are asked again, their older answers dropped.
    m_overview->refresh();
}

void RemoteOverviewTab::refresh() {
    // Tiles are drawn only for a tab on the screen; a hidden one catches up when it is shown.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const AppStrings& s = m_state.strings();
    const ColorScheme& c = Theme::scheme();
    // takeAt() hands over the layout item but not the widget in it, so both are disposed of. The
    // widget goes through deleteLater() because a redraw may be set off from within a tile's own
    // click handler.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto& entries = m_overview->entries();
    m_empty->setVisible(entries.isEmpty());
    // Read once for the whole redraw, so the thick border is judged against the same address for
    // all tiles.
    const QString selected = m_state.trimmedAddress();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const RemoteOverviewState::Entry& entry = entries[i];
        // A TV paired earlier and not yet heard from may have no name; its address then serves as
        // the title too.
        const QString name = entry.tv.name.isEmpty() ? entry.tv.address : entry.tv.name;
        const QString state = healthText(entry.health, s);
        auto* tile = new RemoteClickableRow;
        tile->setObjectName(QStringLiteral("overviewTile"));
        tile->setProperty("address", entry.tv.address);
        tile->setProperty("health", int(entry.health));
        tile->setAccessibleName(name + QStringLiteral(", ") + entry.tv.address + QStringLiteral(", ") +
                                state);
        const bool isSelected = entry.tv.address == selected;
        // The selector names the tile itself, so the border does not spread to the labels inside.
        // It depends on the object name set above.
        tile->setStyleSheet(QStringLiteral("#overviewTile { border: %1px solid %2; border-radius: 10px; }"
                                           "#overviewTile:focus { border: 2px solid %3; }")
                                .arg(isSelected ? 2 : 1)
                                .arg((isSelected ? c.primary : c.surfaceVariant).name(), c.primary.name()));
        // The 18 covers the two side margins of 8 pixels and leaves 2 pixels over: 320 + 18 = 338.
        tile->setFixedWidth(RemoteOverviewState::kThumbWidth + 18);
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(4);
        auto* picture = new QLabel(tile);
        picture->setFixedSize(RemoteOverviewState::kThumbWidth, RemoteOverviewState::kThumbHeight);
        picture->setAlignment(Qt::AlignCenter);
        picture->setStyleSheet(QStringLiteral("background: #10141a; border-radius: 6px;"));
        // Scaling keeps the proportions, so a picture that is not 16:9 leaves dark bars of the
        // label's background. A TV without any picture so far shows the icon.
        if (!entry.picture.isNull())
            picture->setPixmap(QPixmap::fromImage(
                entry.picture.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        else
            picture->setPixmap(RemoteBlocks::pixmap(QStringLiteral("tv_off"), 48, c.outline));
        column->addWidget(picture, 0, Qt::AlignHCenter);
        auto* title = new QLabel(name, tile);
        // The name can come from the TV's answer; as plain text, markup in it is shown as typed.
        title->setTextFormat(Qt::PlainText);
        RemoteBlocks::setPixelSize(title, 14, QFont::DemiBold);
        column->addWidget(title);
        column->addWidget(RemoteBlocks::hint(entry.tv.address, tile));
        auto* stateRow = new QHBoxLayout;
        auto* dot = new QLabel(tile);
        dot->setObjectName(QStringLiteral("overviewDot"));
        dot->setFixedSize(12, 12);
        dot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 6px;").arg(dotColour(entry.health).name()));
        stateRow->addWidget(dot);
        auto* stateLabel = new QLabel(state, tile);
        stateLabel->setWordWrap(true);
        RemoteBlocks::setPixelSize(stateLabel, 12);
        stateRow->addWidget(stateLabel, 1);
        column->addLayout(stateRow);
        QPointer<RemoteScreenState> screenState(&m_state);
        // A copy, because entry refers into the state's list, which the next syncTvs() replaces
        // while this tile can still be clicked.
        const DiscoveredTv tv = entry.tv;
        connect(tile, &RemoteClickableRow::clicked, this, [this, screenState, tv] {
            if (!screenState)
                return;
            // The selection runs on by itself; tvChosen() goes out without waiting for it to
            // finish.
            detach(screenState->selection().selectTv(tv));
            Q_EMIT tvChosen();
        });
        // Fills row by row: entry 3 lands in row 1, column 1.
        m_grid->addWidget(tile, int(i / kColumns), int(i % kColumns));
    }
}
