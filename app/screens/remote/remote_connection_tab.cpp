/*
 * Builds the cards for finding and naming a TV, pairing with it and setting the server address,
 * and shows the shared screen state in them. Edits and clicks go to the state or to its selection
 * and pairing parts, the slow ones as detached coroutines, and their outcome appears at the next
 * refresh. The tab calls refresh itself just once, at the end of construction, so later calls come
 * from its owner. The build methods must run before that call, because refresh uses the widgets
 * they make. The TV and remote lists remember what they last showed and are rebuilt only when that
 * differs.
 */
#include "app/screens/remote/remote_connection_tab.h"

#include "app/data/app_strings.h"
#include "app/screens/remote/remote_copy_dialog.h"
#include "app/screens/remote/remote_pairing_state.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/screens/remote/remote_tv_picture_card.h"
#include "app/services/remote_client_service.h"
#include "app/theme/theme.h"
#include "app/widgets/remote/remote_blocks.h"
#include "app/widgets/remote/remote_busy_button.h"
#include "app/widgets/remote/remote_clickable_row.h"
#include "platform/log/error_boundary.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>

namespace {

// A range from 0 to 0 puts QProgressBar in its busy mode: it moves without claiming any progress,
// which suits waits of unknown length.
QProgressBar* busyIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(36, 6);
    return bar;
}

} // namespace

RemoteConnectionTab::RemoteConnectionTab(RemoteScreenState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state) {
    auto* body = new RemoteTabBody(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
    body->addCard(buildManagedTv());
    body->addCard(new RemoteTvPictureCard(m_state));
    body->addCard(buildPairing());
    body->addCard(buildServer());
    const AppStrings& s = m_state.strings();
    auto* mode = new RemoteSection(QStringLiteral("devices"), s.deviceMode());
    auto* change = RemoteBlocks::button(QString(), s.changeMode(), mode);
    change->setObjectName(QStringLiteral("changeMode"));
    // Only the settings record changes here; the tab does not leave or switch anything by itself.
    connect(change, &QPushButton::clicked, this, [this] {
        m_state.update(m_state.settings().copyWith([](SettingsState& r) { r.appMode = AppMode::none; }));
    });
    mode->body()->addWidget(change);
    body->addCard(mode);
    // The stretch takes the spare height, so that on a tall window the cards stay together at the
    // top.
    body->column()->addStretch(1);
    // A pairing that went through spends its code: the entry that comes back later starts empty.
    connect(&m_state, &RemoteScreenState::paired, m_code, &QLineEdit::clear);
    refresh();
}

// Makes the card's fixed parts. The TV rows are left to refreshTvList, which fills m_tvRows
// whenever the found list or the selection changes.
QWidget* RemoteConnectionTab::buildManagedTv() {
    const AppStrings& s = m_state.strings();
    auto* card = new RemoteSection(QStringLiteral("tv"), s.managedTv(), s.managedTvHint());
    auto* trailing = new QWidget(card);
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    m_scan = RemoteBlocks::iconButton(QStringLiteral("refresh"), s.searchTvs(), trailing);
    m_scan->setObjectName(QStringLiteral("scanTvs"));
    // The scan button and this bar share the trailing corner; refresh shows one or the other, so a
    // second scan cannot be started from here while one runs.
    m_scanning = busyIndicator(trailing);
    trailingLayout->addWidget(m_scan);
    trailingLayout->addWidget(m_scanning);
    card->setTrailing(trailing);
    connect(m_scan, &QToolButton::clicked, this, [this] { detach(m_state.selection().scanForTvs()); });

    m_noTv = RemoteBlocks::hint(s.noTvFound(), card);
    card->body()->addWidget(m_noTv);
    m_tvRows = new QVBoxLayout;
    m_tvRows->setSpacing(6);
    card->body()->addLayout(m_tvRows);

    m_copy = RemoteBlocks::button(QStringLiteral("copy"), s.copySettingsToOtherTvs(), card);
    m_copy->setObjectName(QStringLiteral("copySettings"));
    connect(m_copy, &QPushButton::clicked, this, &RemoteConnectionTab::openCopyDialog);
    card->body()->addWidget(m_copy);

    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("tvAddress"));
    m_address->setPlaceholderText(s.addByIpHint());
    QAction* add =
        m_address->addAction(RemoteBlocks::icon(QStringLiteral("add")), QLineEdit::TrailingPosition);
    // The action's text names the button the field shows for it.
    add->setText(s.addTvAtThisAddress());
    add->setToolTip(s.addTvAtThisAddress());
    add->setObjectName(QStringLiteral("addTv"));
    // The call takes no address. It relies on the textEdited handler below having stored each
    // keystroke already, so the state holds what the field shows by the time the user adds the TV.
    connect(add, &QAction::triggered, this, [this] { detach(m_state.selection().adoptSettingsFromTv()); });
    connect(m_address, &QLineEdit::returnPressed, this,
            [this] { detach(m_state.selection().adoptSettingsFromTv()); });
    // textEdited reports typing only, unlike textChanged. The setText in refresh therefore does
    // not come back here as if the user had entered a new address.
    connect(m_address, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state.selection().setTvAddressText(text); });
    card->body()->addWidget(RemoteBlocks::labelled(s.addByIp(), m_address, card));

    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("tvName"));
    m_name->setPlaceholderText(s.thisTvNameHint());
    // Each keystroke goes into the settings record at once, which is what lets refresh compare the
    // field with the record while the user is still typing.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.update(m_state.settings().copyWith([&](SettingsState& r) { r.tvName = text; }));
    });
    card->body()->addWidget(RemoteBlocks::labelled(s.thisTvName(), m_name, card));
    return card;
}

// Makes both faces of the card, the code entry and the view for a paired remote. Both exist all
// the time and refreshPairing shows one of them, so the text in the code field survives a refresh.
QWidget* RemoteConnectionTab::buildPairing() {
    const AppStrings& s = m_state.strings();
    m_pairingCard = new RemoteSection(QStringLiteral("lock_open"), s.pairingTitle(), s.pairingEnterCode());

    m_notPaired = new QWidget(m_pairingCard);
    auto* entry = new QVBoxLayout(m_notPaired);
    entry->setContentsMargins(0, 0, 0, 0);
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("pairingCode"));
    m_code->setPlaceholderText(QStringLiteral("000000"));
    m_code->setMaxLength(6);
    // The pattern allows zero to six digits. A validator holds back returnPressed until the text
    // is acceptable, and here a short code already is, so pair receives the text as it stands,
    // complete or not.
    m_code->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_code));
    QFont big = m_code->font();
    big.setPixelSize(22);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_code->setFont(big);
    connect(m_code, &QLineEdit::returnPressed, this,
            [this] { detach(m_state.pairing().pair(m_code->text())); });
    entry->addWidget(RemoteBlocks::labelled(s.pairingCodeField(), m_code, m_notPaired));
    m_connect = new RemoteBusyButton(QIcon(), s.pairingConnect(), m_notPaired);
    m_connect->setObjectName(QStringLiteral("pairingConnect"));
    connect(m_connect, &QPushButton::clicked, this,
            [this] { detach(m_state.pairing().pair(m_code->text())); });
    entry->addWidget(m_connect);
    auto* showCode = RemoteBlocks::button(QStringLiteral("tv"), s.pairingShowCode(), m_notPaired);
    showCode->setObjectName(QStringLiteral("pairingShowCode"));
    connect(showCode, &QPushButton::clicked, this,
            [this] { detach(m_state.pairing().requestPairingWindow()); });
    entry->addWidget(showCode);
    entry->addWidget(RemoteBlocks::hint(s.pairingShowCodeHint(), m_notPaired));
    m_pairingCard->body()->addWidget(m_notPaired);

    m_paired = new QWidget(m_pairingCard);
    auto* paired = new QVBoxLayout(m_paired);
    paired->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    // Kept in a member as well, because refreshPairing moves the keyboard focus to this button
    // when the code entry disappears.
    auto* newRemote = m_newRemote = RemoteBlocks::button(QString(), s.pairingNewRemote(), m_paired);
    newRemote->setObjectName(QStringLiteral("pairingNewRemote"));
    // The same request as the show-code button of the unpaired face: another remote needs a code
    // from the TV just as the first one did.
    connect(newRemote, &QPushButton::clicked, this,
            [this] { detach(m_state.pairing().requestPairingWindow()); });
    auto* disconnect = RemoteBlocks::button(QString(), s.pairingDisconnect(), m_paired);
    disconnect->setObjectName(QStringLiteral("pairingDisconnect"));
    connect(disconnect, &QPushButton::clicked, this, [this] { detach(m_state.pairing().unpair()); });
    row->addWidget(newRemote, 1);
    row->addWidget(disconnect, 1);
    paired->addLayout(row);
    paired->addWidget(RemoteBlocks::hint(s.pairingNewRemoteHint(), m_paired));
    paired->addWidget(RemoteBlocks::divider(m_paired));
    paired->addWidget(RemoteBlocks::subheading(s.connectedRemotes(), m_paired));
    // Starts empty; refreshPairing puts in either one row per paired remote or a hint that there
    // are none.
    m_remoteRows = new QVBoxLayout;
    paired->addLayout(m_remoteRows);
    m_pairingCard->body()->addWidget(m_paired);
    return m_pairingCard;
}

// Holds two ways to the same action: a plain button with a hint, and a warning frame with its own
// button. refresh shows exactly one, depending on the address in the record.
QWidget* RemoteConnectionTab::buildServer() {
    const AppStrings& s = m_state.strings();
    const ColorScheme& c = Theme::scheme();
    auto* card = new RemoteSection(QStringLiteral("server"), s.kelmorServer(), s.kelmorServerHint());
    m_server = new QLineEdit;
    m_server->setObjectName(QStringLiteral("serverAddress"));
    connect(m_server, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.update(m_state.settings().copyWith([&](SettingsState& r) { r.kelmorServerIp = text; }));
    });
    card->body()->addWidget(RemoteBlocks::labelled(s.serverIp(), m_server, card));

    m_useThisComputer = new QWidget(card);
    auto* plain = new QVBoxLayout(m_useThisComputer);
    plain->setContentsMargins(0, 0, 0, 0);
    auto* use = RemoteBlocks::button(QStringLiteral("devices"), s.useThisComputer(), m_useThisComputer);
    use->setObjectName(QStringLiteral("useThisComputer"));
    connect(use, &QPushButton::clicked, this, [this] { m_state.selection().useThisComputerAsServer(); });
    plain->addWidget(use);
    plain->addWidget(RemoteBlocks::hint(s.useThisComputerHint(), m_useThisComputer));
    card->body()->addWidget(m_useThisComputer);

    m_loopbackWarning = new QFrame(card);
    m_loopbackWarning->setObjectName(QStringLiteral("loopbackWarning"));
    // The selector limits the border to the frame with this object name. A bare border rule would
    // also reach the labels inside, since QLabel is a QFrame too. The name set above and the name
    // in the selector must stay the same.
    m_loopbackWarning->setStyleSheet(
        QStringLiteral("#loopbackWarning { border: 1px solid %1; border-radius: 10px; }")
            .arg(c.error.name()));
    auto* warning = new QVBoxLayout(m_loopbackWarning);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(m_loopbackWarning);
    icon->setPixmap(RemoteBlocks::pixmap(QStringLiteral("warning"), 20, c.error));
    auto* title = new QLabel(s.loopbackTitle(), m_loopbackWarning);
    title->setWordWrap(true);
    RemoteBlocks::setPixelSize(title, 14, QFont::DemiBold);
    QPalette red = title->palette();
    red.setColor(QPalette::WindowText, c.error);
    title->setPalette(red);
    head->addWidget(icon);
    head->addWidget(title, 1);
    warning->addLayout(head);
    warning->addWidget(RemoteBlocks::hint(s.loopbackBody(), m_loopbackWarning));
    auto* fix = RemoteBlocks::button(QStringLiteral("devices"), s.useThisComputer(), m_loopbackWarning);
    fix->setObjectName(QStringLiteral("useThisComputerFix"));
    connect(fix, &QPushButton::clicked, this, [this] { m_state.selection().useThisComputerAsServer(); });
    warning->addWidget(fix);
    card->body()->addWidget(m_loopbackWarning);
    card->body()->addWidget(buildStatusCard());
    return card;
}

// Lays out the labels without any text; refreshStatus writes them. It has to be called while the
// server card is built, or refreshStatus would have no labels to write to.
QWidget* RemoteConnectionTab::buildStatusCard() {
    const ColorScheme& c = Theme::scheme();
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("tvStatusCard"));
    box->setStyleSheet(QStringLiteral("#tvStatusCard { background: %1; border-radius: 10px; }")
                           .arg(c.surfaceVariant.name()));
    auto* layout = new QHBoxLayout(box);
    m_statusDot = new QLabel(box);
    m_statusDot->setObjectName(QStringLiteral("tvStatusDot"));
    m_statusDot->setFixedSize(24, 24);
    m_statusDot->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_statusDot, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    m_statusTitle = new QLabel(box);
    m_statusTitle->setObjectName(QStringLiteral("tvStatusTitle"));
    m_statusTitle->setWordWrap(true);
    m_statusTitle->setTextFormat(Qt::PlainText);
    RemoteBlocks::setPixelSize(m_statusTitle, 14, QFont::DemiBold);
    m_statusText = new QLabel(box);
    m_statusText->setObjectName(QStringLiteral("tvStatusText"));
    m_statusText->setWordWrap(true);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusAdvice = new QLabel(box);
    m_statusAdvice->setObjectName(QStringLiteral("tvStatusAdvice"));
    m_statusAdvice->setWordWrap(true);
    m_statusAdvice->setTextFormat(Qt::PlainText);
    RemoteBlocks::setPixelSize(m_statusAdvice, 11);
    QPalette orange = m_statusAdvice->palette();
    orange.setColor(QPalette::WindowText, QColor(0xFF, 0xA7, 0x26));
    m_statusAdvice->setPalette(orange);
    texts->addWidget(m_statusTitle);
    texts->addWidget(m_statusText);
    texts->addWidget(m_statusAdvice);
    layout->addLayout(texts, 1);
    auto* refresh =
        RemoteBlocks::iconButton(QStringLiteral("refresh"), m_state.strings().refreshTvStatus(), box);
    refresh->setObjectName(QStringLiteral("refreshTvStatus"));
    // Asks the TV for a new status. The labels keep the old one until a refresh after the answer.
    connect(refresh, &QToolButton::clicked, this, [this] { detach(m_state.selection().refreshTvStatus()); });
    layout->addWidget(refresh, 0, Qt::AlignTop);
    return box;
}

// Brings the whole tab up to the state's present values without being told what changed, so each
// part must give the right result when nothing in it did.
void RemoteConnectionTab::refresh() {
    // Each field shows what it edits, as it is now: the record's value, or the selected address. Typing
    // stores every edit at once, so a field being typed in already equals its value and keeps its cursor.
    const SettingsState& record = m_state.settings();
    if (m_server->text() != record.kelmorServerIp)
        m_server->setText(record.kelmorServerIp);
    if (m_name->text() != record.tvName)
        m_name->setText(record.tvName);
    if (m_address->text() != m_state.tvAddressText())
        m_address->setText(m_state.tvAddressText());
    const bool scanning = m_state.selection().scanning();
    m_scan->setVisible(!scanning);
    m_scanning->setVisible(scanning);
    refreshTvList();
    refreshPairing();
    // A loopback address means whichever device uses it, so a TV given one would look for the
    // server on itself. That is why the warning takes the place of the plain button.
    const bool loopback = RemoteScreenState::isLoopback(m_state.settings().kelmorServerIp);
    m_useThisComputer->setVisible(!loopback);
    m_loopbackWarning->setVisible(loopback);
    refreshStatus();
}

// Sums up what the rows depend on in one key and rebuilds them only when it differs. With A
// selected and TVs A named Hall and B named Bar, the key is A, then A|Hall, then B|Bar, each on
// its own line. Selecting B changes just the first part, which is enough, because the highlight
// has to move.
void RemoteConnectionTab::refreshTvList() {
    const ColorScheme& c = Theme::scheme();
    const QString selected = m_state.tvAddressText();
    QString key = selected;
    const QList<DiscoveredTv>& found = m_state.selection().foundTvs();
    for (const DiscoveredTv& tv : found)
        key += u'\n' + tv.address + u'|' + tv.name;
    // Copying needs a second TV, so the button appears from two found TVs on. Both visibilities
    // are set before the early return and so do not depend on the rows being rebuilt.
    m_copy->setVisible(found.size() > 1);
    m_noTv->setVisible(found.isEmpty());
    if (key == m_shownTvs)
        return;
    m_shownTvs = key;
    // takeAt hands the layout item to the caller, who must delete it; the widget in it is
    // separate. The widget goes through deleteLater because this rebuild may have been set off by
    // a click on that very row, whose handler is still running.
    while (QLayoutItem* item = m_tvRows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old rows are already out of the layout, but deleteLater leaves them alive until control
    // is back in the event loop, so the row that had the focus can still be recognised here by its
    // object name.
    const bool focusInList =
        QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String("tvRow");
    RemoteClickableRow* focusNext = nullptr;
    for (const DiscoveredTv& tv : found) {
        const bool isSelected = tv.address == selected;
        auto* row = new RemoteClickableRow;
        row->setObjectName(QStringLiteral("tvRow"));
        row->setProperty("address", tv.address);
        row->setAccessibleName(tv.name + QStringLiteral(", ") + tv.address);
        row->setStyleSheet(
            (isSelected
                 ? QStringLiteral("#tvRow { background: %1; border: 1px solid %2; border-radius: 10px; }")
                       .arg(c.primaryContainer.name(), c.primary.name())
                 : QStringLiteral("#tvRow { border: 1px solid %1; border-radius: 10px; }")
                       .arg(c.surfaceVariant.name())) +
            QStringLiteral("#tvRow:focus { border: 2px solid %1; }").arg(c.primary.name()));
        auto* layout = new QHBoxLayout(row);
        auto* icon = new QLabel(row);
        icon->setPixmap(
            RemoteBlocks::pixmap(isSelected ? QStringLiteral("tv_filled") : QStringLiteral("tv"), 24));
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(tv.name, row);
        name->setTextFormat(Qt::PlainText);
        RemoteBlocks::setPixelSize(name, 14, isSelected ? QFont::Bold : QFont::Normal);
        texts->addWidget(name);
        texts->addWidget(RemoteBlocks::hint(tv.address, row));
        layout->addLayout(texts, 1);
        // The TV in use cannot be chosen again: its row takes no clicks and gets no click handler,
        // but shows a check mark.
        row->setClickable(!isSelected);
        if (isSelected) {
            auto* check = new QLabel(row);
            check->setPixmap(RemoteBlocks::pixmap(QStringLiteral("check"), 22));
            layout->addWidget(check);
            focusNext = row;
        } else {
            // The handler keeps its own copy of the TV, because the found list can be replaced
            // while the row is still on screen. The guarded pointer covers a state that goes away
            // before the click.
            QPointer<RemoteScreenState> state(&m_state);
            connect(row, &RemoteClickableRow::clicked, this, [state, tv] {
                if (state)
                    detach(state->selection().selectTv(tv));
            });
        }
        m_tvRows->addWidget(row);
    }
    // A keyboard user who chose a row stays on the list, on the TV now selected.
    if (focusInList && focusNext) {
        // This row was made not clickable above. The strong focus policy lets Tab and the mouse
        // reach it as well, so the user can leave it and come back. When the selected address is
        // not among the found TVs, there is no such row and the focus is left alone.
        focusNext->setFocusPolicy(Qt::StrongFocus);
        focusNext->setFocus(Qt::OtherFocusReason);
    }
}

// First swaps the two faces of the card and looks after the focus, then rebuilds the list of
// remotes if it differs from the one shown.
void RemoteConnectionTab::refreshPairing() {
    const AppStrings& s = m_state.strings();
    const bool paired = m_state.pairing().isPaired();
    m_pairingCard->setIcon(paired ? QStringLiteral("lock") : QStringLiteral("lock_open"));
    m_pairingCard->setSubtitle(paired ? s.pairingConnected() : s.pairingEnterCode());
    // Pairing hides the code entry. A focused field that disappears hands the focus on down the chain,
    // to the server address far below, and the page scrolls after it: keep the focus in this card.
    const bool focusLeaves = paired && m_notPaired->isAncestorOf(QApplication::focusWidget());
    // The order matters: the paired face must be visible before its button can take the focus, and
    // the code entry is hidden only after the focus has left it.
    m_paired->setVisible(paired);
    if (focusLeaves)
        m_newRemote->setFocus(Qt::OtherFocusReason);
    m_notPaired->setVisible(!paired);
    const bool pairing = m_state.pairing().pairing();
    m_connect->setBusy(pairing, s.tvConnecting(), s.tvConnecting());
    // When a pairing ends, the code field gets the focus, ready for a new code. This happens on
    // the change only, and only while the tab is visible, so later refreshes do not pull the focus
    // back. The timer waits until the current events are done, and with m_code as its context it
    // is dropped if the field is deleted first.
    if (!paired && m_wasPaired != paired && isVisible())
        QTimer::singleShot(0, m_code, [code = m_code] { code->setFocus(); });
    m_wasPaired = paired;

    const QList<PairedRemoteInfo> remotes = m_state.pairing().pairedRemotes();
    QString key;
    for (const PairedRemoteInfo& r : remotes)
        key += r.id + u'|' + r.name + u'|' + (r.current ? u'1' : u'0') + u'\n';
    // Equal keys alone are not enough. With no remotes the key is empty from the start, and the
    // hint for an empty list still has to be added once, so the layout must also hold something.
    if (key == m_shownRemotes && m_remoteRows->count() > 0)
        return;
    m_shownRemotes = key;
    // As in the TV list, the rows are deleted later, because an unlink button inside one of them
    // may have started this.
    while (QLayoutItem* item = m_remoteRows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (remotes.isEmpty()) {
        m_remoteRows->addWidget(RemoteBlocks::hint(s.connectedRemotesEmpty()));
        return;
    }
    for (const PairedRemoteInfo& remote : remotes) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("remoteRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        auto* icon = new QLabel(row);
        icon->setPixmap(
            RemoteBlocks::pixmap(remote.current ? QStringLiteral("phone") : QStringLiteral("devices"), 22));
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        // The same text serves the label and the unlink button's accessible name, so a screen
        // reader can tell apart buttons that all look alike.
        const QString shown =
            remote.current ? remote.name + QStringLiteral(" — ") + s.thisRemote() : remote.name;
        auto* name = new QLabel(shown, row);
        name->setWordWrap(true);
        name->setTextFormat(Qt::PlainText);
        if (remote.current)
            RemoteBlocks::setPixelSize(name, 14, QFont::DemiBold);
        texts->addWidget(name);
        // The pairing time is optional; a remote without one gets no second line. It is shown in
        // this computer's time zone.
        if (remote.pairedAt)
            texts->addWidget(RemoteBlocks::hint(
                s.remotePairedAt(remote.pairedAt->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
                row));
        layout->addLayout(texts, 1);
        auto* unlink = RemoteBlocks::iconButton(QStringLiteral("link_off"), s.disconnectRemote(), row);
        unlink->setAccessibleName(s.disconnectRemoteNamed(shown));
        unlink->setObjectName(QStringLiteral("unlinkRemote"));
        QPointer<RemoteScreenState> state(&m_state);
        // The remote is copied into the handler because the list it comes from is local to this
        // method and is gone by the time anyone clicks.
        connect(unlink, &QToolButton::clicked, this, [state, remote] {
            if (state)
                detach(state->pairing().unpairRemote(remote));
        });
        layout->addWidget(unlink);
        m_remoteRows->addWidget(row);
    }
}

// Turns the TV's last status into a coloured dot, a title, an order count and, where the reason
// calls for it, advice. Without a status it shows the unknown text with an icon and leaves early.
void RemoteConnectionTab::refreshStatus() {
    const AppStrings& s = m_state.strings();
    const auto status = m_state.selection().tvStatus();
    if (!status) {
        m_statusDot->setPixmap(RemoteBlocks::pixmap(QStringLiteral("tv_off"), 22, Theme::scheme().outline));
        m_statusTitle->setText(s.tvStatusUnknown());
        m_statusText->setText(s.tvStatusUnknownHint());
        m_statusAdvice->hide();
        return;
    }
    // A field that is missing or is not a string counts as idle here and as none for the reason. A
    // status with neither field thus ends with the grey dot, the title for a server that is not
    // set, and no advice.
    const QString kelmorStatus =
        status->value(QStringLiteral("kelmorStatus")).toString(QStringLiteral("idle"));
    const QString reason = status->value(QStringLiteral("kelmorReason")).toString(QStringLiteral("none"));
    const QJsonValue count = status->value(QStringLiteral("orderCount"));
    // Only a whole number counts as an order count: 12 gives 12, while 12.5, a text or a missing
    // field gives 0.
    const int orders =
        count.isDouble() && count.toDouble() == double(count.toInteger()) ? int(count.toInteger()) : 0;
    // Grey and the not-set title are the starting point. They remain for a state that none of the
    // branches knows, and for idle with a reason other than notConfigured.
    QColor dot(0x9E, 0x9E, 0x9E);
    QString title = s.tvServerNotSet();
    if (kelmorStatus == QLatin1String("connected")) {
        dot = QColor(0x4C, 0xAF, 0x50);
        title = s.tvConnectedToServer();
    } else if (kelmorStatus == QLatin1String("connecting")) {
        dot = QColor(0xFF, 0x98, 0x00);
        title = s.tvConnecting();
    } else if (kelmorStatus == QLatin1String("reconnecting")) {
        dot = QColor(0xFF, 0x98, 0x00);
        title = s.tvReconnecting();
    } else if (kelmorStatus == QLatin1String("failed")) {
        dot = QColor(0xF4, 0x43, 0x36);
        title = s.tvConnectFailed();
    } else if (kelmorStatus == QLatin1String("idle") && reason == QLatin1String("notConfigured")) {
        // An empty address is not a fault: the TV is looking for the server by itself.
        dot = QColor(0xFF, 0x98, 0x00);
        title = s.tvSearchingServer();
    }
    // Removes the icon left by an earlier refresh without a status, since the dot is drawn as the
    // label's background and the icon would lie over it.
    m_statusDot->setPixmap(QPixmap());
    m_statusDot->setProperty("dotColor", dot.name());
    // The label is 24 pixels square and the margin takes 6 from each side, leaving 24 - 12 = 12; a
    // radius of 6 is half of that, which makes the square a circle.
    m_statusDot->setStyleSheet(
        QStringLiteral("margin: 6px; background: %1; border-radius: 6px;").arg(dot.name()));
    m_statusTitle->setText(title);
    m_statusText->setText(s.ordersOnScreen(orders));
    // Advice follows the reason, not the state. Only notConfigured has two texts: for an idle TV
    // it speaks of the search, otherwise of the missing setting. Any other reason leaves the text
    // empty, and the label is then hidden so that it takes no room.
    QString advice;
    if (reason == QLatin1String("loopbackAddress"))
        advice = s.adviceLoopback();
    else if (reason == QLatin1String("notConfigured"))
        advice = kelmorStatus == QLatin1String("idle") ? s.adviceSearching() : s.adviceNotConfigured();
    else if (reason == QLatin1String("unreachable"))
        advice = s.adviceUnreachable();
    m_statusAdvice->setText(advice);
    m_statusAdvice->setVisible(!advice.isEmpty());
}

// Asks the selection which TVs can receive the settings. If there are none, a short message
// appears and no dialog is made.
void RemoteConnectionTab::openCopyDialog() {
    const QList<DiscoveredTv> candidates = m_state.selection().copyCandidates();
    if (candidates.isEmpty()) {
        m_state.showSnack(m_state.strings().noOtherTvs());
        return;
    }
    // The tab is the dialog's parent, so an open dialog goes away with the tab.
    auto* dialog = new RemoteCopyDialog(candidates, m_state.strings(), this);
    QPointer<RemoteScreenState> state(&m_state);
    connect(dialog, &RemoteCopyDialog::copyRequested, this, [state](const QStringList& addresses) {
        if (state)
            detach(state->selection().copySettingsTo(addresses));
    });
    // open returns at once and does not wait for an answer. The chosen addresses arrive later
    // through copyRequested, so that connection has to be made before this call.
    dialog->open();
}
