#pragma once

#include "app/app_export.h"

#include <QWidget>

class AppContext;
class QTabWidget;
class QToolButton;
class RemoteAppearanceTab;
class RemoteBroadcast;
class RemoteConnectionTab;
class RemoteOverviewTab;
class RemoteOrdersTab;
class RemoteScreenState;
class RemoteScreenTab;
class RemoteSnackBar;
class RemoteSoundTab;
class RemoteTextsTab;

// The remote control of one or more TVs: an application bar (title, language, send) over six tabs.
// Every change of the remote's settings record goes to the selected TV shortly after it is made.
class KELMOR_APP_EXPORT MobileRemoteScreen : public QWidget {
    Q_OBJECT
public:
    explicit MobileRemoteScreen(AppContext& context, QWidget* parent = nullptr);
    ~MobileRemoteScreen() override;

    RemoteScreenState& state() const { return *m_state; }
    QTabWidget* tabs() const { return m_tabs; }
    RemoteConnectionTab* connectionTab() const { return m_connection; }
    RemoteOverviewTab* overviewTab() const { return m_overview; }
    RemoteOrdersTab* ordersTab() const { return m_orders; }
    RemoteSoundTab* soundTab() const { return m_sound; }
    RemoteScreenTab* screenTab() const { return m_screen; }
    RemoteTextsTab* textsTab() const { return m_texts; }
    RemoteAppearanceTab* appearanceTab() const { return m_appearance; }
    RemoteSnackBar* snackBar() const { return m_snack; }
    RemoteBroadcast& broadcast() const { return *m_broadcast; }

Q_SIGNALS:
    // The tabs were built anew (first build, language switch): features that add cards add them again.
    void tabsRebuilt();

private:
    void buildTabs();
    void refreshTabs();

    AppContext& m_context;
    RemoteScreenState* m_state;
    QTabWidget* m_tabs;
    QToolButton* m_languageButton;
    QToolButton* m_sendButton;
    class QLabel* m_title;
    RemoteSnackBar* m_snack;
    RemoteBroadcast* m_broadcast;
    RemoteConnectionTab* m_connection = nullptr;
    RemoteOverviewTab* m_overview = nullptr;
    RemoteOrdersTab* m_orders = nullptr;
    RemoteSoundTab* m_sound = nullptr;
    RemoteScreenTab* m_screen = nullptr;
    RemoteTextsTab* m_texts = nullptr;
    RemoteAppearanceTab* m_appearance = nullptr;
    int m_shownLanguage = -1;
};
