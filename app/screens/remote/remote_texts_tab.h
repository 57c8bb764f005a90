#pragma once

#include "app/app_export.h"
#include "app/screens/remote/remote_tab.h"

class QPushButton;

// The header, corner badge, column titles, order number prefix, ticker, font and text sizes.
class KELMOR_APP_EXPORT RemoteTextsTab : public RemoteTab {
    Q_OBJECT
public:
    explicit RemoteTextsTab(RemoteScreenState& state, QWidget* parent = nullptr);

    QPushButton* fontButton() const { return m_fontButton; }
    // Opens the font dialog (the font button does this).
    void pickFont();
    static bool fontHasCyrillic(const QString& family);

private:
    QWidget* buildHeader();
    QWidget* buildPrefix();
    QWidget* buildTicker();
    QWidget* buildFont();

    QPushButton* m_fontButton = nullptr;
};
