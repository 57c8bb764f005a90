/*
 * Builds the remote's window: a bar with the language menu and the send button, seven tabs, and a
 * snack bar for messages. The pages share one RemoteScreenState; its changed signal leads to
 * refreshTabs, which refreshes the pages or, after a language change, has buildTabs make them all
 * anew. The state, the snack bar and the broadcast belong to the screen and so live on through
 * such a rebuild. The signals are connected before the first buildTabs, and the state is started
 * once the pages exist.
 */
#include "app/screens/remote/mobile_remote_screen.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/screens/remote/remote_appearance_tab.h"
#include "app/screens/remote/remote_broadcast.h"
#include "app/screens/remote/remote_broadcast_card.h"
#include "app/screens/remote/remote_connection_tab.h"
#include "app/screens/remote/remote_orders_tab.h"
#include "app/screens/remote/remote_overview_state.h"
#include "app/screens/remote/remote_overview_tab.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_screen_tab.h"
#include "app/screens/remote/remote_settings_push.h"
#include "app/screens/remote/remote_sound_tab.h"
#include "app/screens/remote/remote_texts_tab.h"
#include "app/services/remote_client_service.h"
#include "app/theme/theme.h"
#include "app/widgets/remote/remote_blocks.h"
#include "app/widgets/remote/remote_snack_bar.h"
#include "platform/log/error_boundary.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

MobileRemoteScreen::MobileRemoteScreen(AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_state(new RemoteScreenState(context, this))
    , m_tabs(new QTabWidget(this))
    , m_languageButton(new QToolButton(this))
    , m_sendButton(new QToolButton(this))
    , m_title(new QLabel(this))
    , m_snack(new RemoteSnackBar(context.durations().remoteSnackVisible, this))
    , m_broadcast(new RemoteBroadcast(*m_state, this)) {
    setObjectName(QStringLiteral("mobileRemoteScreen"));
    m_state->setDialogParent(this);
    const ColorScheme& c = Theme::scheme();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setStyleSheet(QStringLiteral("#appBar { background: %1; }").arg(c.surfaceContainer.name()));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 8, 8);
    RemoteBlocks::setPixelSize(m_title, 20, QFont::DemiBold);
    // Keeps the label from taking a title that looks like markup as rich text.
    m_title->setTextFormat(Qt::PlainText);
    barLayout->addWidget(m_title, 1);
    for (QToolButton* button : {m_languageButton, m_sendButton}) {
        button->setAutoRaise(true);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        barLayout->addWidget(button);
    }
    m_languageButton->setIcon(RemoteBlocks::icon(QStringLiteral("translate"), c.onSurface));
    m_languageButton->setPopupMode(QToolButton::InstantPopup);
    m_languageButton->setObjectName(QStringLiteral("languageButton"));
    m_sendButton->setIcon(RemoteBlocks::icon(QStringLiteral("send"), c.onSurface));
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    // The sending is handed to detach; the click handler does not wait for its result.
    connect(m_sendButton, &QToolButton::clicked, this, [this] { detach(m_state->push().sendSettings()); });
    layout->addWidget(bar);

    // The tabs keep their natural width and full titles, and the bar scrolls when they do not fit
    // a narrow screen.
    m_tabs->tabBar()->setExpanding(false);
    m_tabs->tabBar()->setUsesScrollButtons(true);
    m_tabs->tabBar()->setElideMode(Qt::ElideNone);
    m_tabs->setDocumentMode(true);
    m_tabs->tabBar()->setDrawBase(false); // no frame line across the bar; the chosen tab is underlined
    m_tabs->setIconSize(QSize(18, 18));
    // Flat tabs on the bar's colour; the chosen one in the accent colour with a line under it.
    m_tabs->setStyleSheet(
        QStringLiteral("QTabWidget::pane { border: none; }"
                       "QTabBar { background: %1; }"
                       "QTabBar::tab { background: transparent; color: %2; border: none;"
                       " border-bottom: 3px solid transparent; padding: 10px 16px; margin: 0; }"
                       "QTabBar::tab:hover { background: %3; }"
                       "QTabBar::tab:selected { color: %4; border-bottom-color: %4; }")
            .arg(c.surfaceContainer.name(), c.onSurfaceVariant.name(), c.surfaceVariant.name(),
                 c.primary.name()));
    layout->addWidget(m_tabs, 1);

    connect(m_state, &RemoteScreenState::changed, this, &MobileRemoteScreen::refreshTabs);
    connect(m_state, &RemoteScreenState::message, m_snack, &RemoteSnackBar::showMessage);
    // The broadcast outlives the tabs: each new Sound tab gets a card showing the same broadcast.
    connect(this, &MobileRemoteScreen::tabsRebuilt, m_broadcast,
            [this] { m_sound->addBroadcastCard(new RemoteBroadcastCard(*m_state, *m_broadcast)); });
    // Comes after the tabsRebuilt connection, or the first Sound tab would get no broadcast card,
    // and before start, since refreshTabs uses the page pointers without checking them.
    buildTabs();
    m_state->start();
    detach(m_broadcast->refreshCaptureDevices());
}

MobileRemoteScreen::~MobileRemoteScreen() = default;

// Used for the first build and for each language change. It fills in the bar's texts, replaces the
// language menu and the seven pages, keeps the chosen tab by its index and announces the new pages
// at the end.
void MobileRemoteScreen::buildTabs() {
    const AppStrings& s = m_state->strings();
    // Remembered so that refreshTabs can tell a language change from any other change.
    m_shownLanguage = int(m_state->settings().language);
    m_title->setText(s.appTitle());
    RemoteBlocks::name(m_languageButton, s.language());
    RemoteBlocks::name(m_sendButton, s.sendSettings());
    auto* menu = new QMenu(m_languageButton);
    // Makes the checkable entries exclusive, so that one language is marked at a time. It belongs
    // to the menu and goes with it.
    auto* group = new QActionGroup(menu);
    for (AppLanguage language : allAppLanguages) {
        QAction* action = menu->addAction(appLanguageLabel(language));
        action->setCheckable(true);
        action->setChecked(language == m_state->settings().language);
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, language] { m_state->push().changeLanguage(language); });
    }
    // The rebuild can be running from one of this menu's own actions, so the old menu is deleted
    // later and not while its signal is still being handled.
    if (QMenu* old = m_languageButton->menu())
        old->deleteLater();
    m_languageButton->setMenu(menu);

    // A remote that knows several TVs opens on all of them at a glance; one that knows none or one, on
    // the connection tab, where it finds and pairs its TV.
    const int current = m_tabs->currentIndex() >= 0
                            ? m_tabs->currentIndex()
                            : (m_state->client().pairedAddresses().size() > 1 ? 0 : 1);
    // removeTab takes a page out without deleting it, so each is deleted separately, and later, in
    // case one of them set off this rebuild. The index had to be read before this, as removing
    // pages changes it.
    while (m_tabs->count() > 0) {
        QWidget* page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        page->deleteLater();
    }
    const QColor iconColour = Theme::scheme().onSurfaceVariant;
    // A tab's "&" is a mnemonic marker; the titles mean the character itself.
    const auto title = [](QString text) { return text.replace(u'&', QStringLiteral("&&")); };
    m_overview = new RemoteOverviewTab(*m_state);
    // The pointer m_connection is read when the signal arrives, so it does not matter that the new
    // page is created only after this connection.
    connect(m_overview, &RemoteOverviewTab::tvChosen, this,
            [this] { m_tabs->setCurrentWidget(m_connection); });
    m_connection = new RemoteConnectionTab(*m_state);
    m_orders = new RemoteOrdersTab(*m_state);
    m_sound = new RemoteSoundTab(*m_state);
    m_screen = new RemoteScreenTab(*m_state);
    m_texts = new RemoteTextsTab(*m_state);
    m_appearance = new RemoteAppearanceTab(*m_state);
    m_tabs->addTab(m_overview, RemoteBlocks::icon(QStringLiteral("tv"), iconColour), title(s.tabOverview()));
    m_tabs->addTab(m_connection, RemoteBlocks::icon(QStringLiteral("wifi"), iconColour),
                   title(s.tabConnection()));
    m_tabs->addTab(m_orders, RemoteBlocks::icon(QStringLiteral("receipt"), iconColour), title(s.tabOrders()));
    m_tabs->addTab(m_sound, RemoteBlocks::icon(QStringLiteral("volume"), iconColour), title(s.tabSound()));
    m_tabs->addTab(m_screen, RemoteBlocks::icon(QStringLiteral("slideshow"), iconColour),
                   title(s.tabScreen()));
    m_tabs->addTab(m_texts, RemoteBlocks::icon(QStringLiteral("text"), iconColour), title(s.tabTexts()));
    m_tabs->addTab(m_appearance, RemoteBlocks::icon(QStringLiteral("tune"), iconColour),
                   title(s.tabAppearance()));
    // The tabs are added in the same order each time, so the saved index finds the same page in
    // the new language. On a first build it is 0 with two or more paired TVs and otherwise 1.
    m_tabs->setCurrentIndex(current);
    // Sent last because the listener adds its card to m_sound, which must already be the new tab.
    Q_EMIT tabsRebuilt();
}

// Runs on each change of the shared state. The language is compared first, because refreshing
// pages that buildTabs is about to replace would be wasted.
void MobileRemoteScreen::refreshTabs() {
    if (int(m_state->settings().language) != m_shownLanguage) {
        buildTabs();
        return;
    }
    // The overview page has a state object of its own, so its list of TVs is brought up to date
    // there and not through a refresh of the page.
    m_overview->overview().syncTvs();
    m_connection->refresh();
    m_orders->refresh();
    m_sound->refresh();
    m_screen->refresh();
    m_texts->refresh();
    m_appearance->refresh();
}
