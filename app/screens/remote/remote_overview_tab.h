#pragma once

#include "app/app_export.h"

#include <QTimer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QToolButton;
class RemoteOverviewState;
class RemoteScreenState;

// The remote's first tab: every TV it knows as a tile with its picture, its name and address and a
// green, amber or red state; a tap on a tile selects that TV for the other tabs. Refreshed when shown,
// by its button and every status poll while it stays shown.
class KELMOR_APP_EXPORT RemoteOverviewTab : public QWidget {
    Q_OBJECT
public:
    explicit RemoteOverviewTab(RemoteScreenState& state, QWidget* parent = nullptr);

    RemoteOverviewState& overview() const { return *m_overview; }
    QToolButton* refreshButton() const { return m_refresh; }
    // Redraws the tiles from the overview's entries.
    void refresh();

Q_SIGNALS:
    // A tile was tapped: its TV is being selected.
    void tvChosen();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startRefresh();

    RemoteScreenState& m_state;
    RemoteOverviewState* m_overview;
    QToolButton* m_refresh;
    QLabel* m_empty;
    QGridLayout* m_grid;
    QTimer m_poll;
    bool m_stale = true;
};
