/*
 * Builds the tab's three cards once, in the constructor. Each colour tile, slider and switch is
 * tied to a field of SettingsState by a member pointer handed to a RemoteTab helper, so the
 * constructor wires no signals itself. The call to refresh() stays last, when the controls it may
 * touch exist.
 */
#include "app/screens/remote/remote_appearance_tab.h"

#include "app/data/app_strings.h"

#include <QBoxLayout>
#include <QLabel>

RemoteAppearanceTab::RemoteAppearanceTab(RemoteScreenState& state, QWidget* parent)
    : RemoteTab(state, parent) {
    const AppStrings& s = strings();

    auto* colors = new RemoteSection(QStringLiteral("tune"), s.colors());
    colorTile(colors->body(), s.colorReady(), &SettingsState::readyColor);
    colorTile(colors->body(), s.colorPreparing(), &SettingsState::preparingColor);
    colorTile(colors->body(), s.cardBgColorLabel(), &SettingsState::cardBgColor);
    body()->addCard(colors);

    auto* sizes = new RemoteSection(QStringLiteral("tune"), s.sizes());
    slider(sizes->body(), s.headerHeight(), &SettingsState::headerHeight, 60, 200);
    // Two decimals keep the ratio readable over its narrow range: 1.5 shows as 1.50.
    slider(sizes->body(), s.cardShape(), &SettingsState::cardAspectRatio, 0.8, 2.5, 0, [](double v) {
        return QString::number(v, 'f', 2);
    })->setObjectName(QStringLiteral("cardShape"));
    hint(sizes->body(), s.cardShapeHint());
    sizes->body()->addWidget(RemoteBlocks::divider());
    switchRow(sizes->body(), s.autoCardSize(), &SettingsState::autoCardSize, s.autoCardSizeHint());
    switchRow(sizes->body(), s.autoFontSize(), &SettingsState::autoFontSize, s.autoFontSizeHint());
    sizes->body()->addWidget(RemoteBlocks::divider());
    colorTile(sizes->body(), s.panelColorLabel(), &SettingsState::panelColor);
    // The formatter holds a reference to the strings, so that object has to outlive the slider.
    slider(sizes->body(), s.panelOpacity(), &SettingsState::panelOpacity, 0, 1, 0,
           [&s](double v) { return percent(s, v); });
    hint(sizes->body(), s.panelOpacityHint());
    slider(sizes->body(), s.cardOpacity(), &SettingsState::cardOpacity, 0, 1, 0,
           [&s](double v) { return percent(s, v); });
    hint(sizes->body(), s.cardOpacityHint());
    body()->addCard(sizes);

    auto* about = new RemoteSection(QStringLiteral("heart"), s.about());
    auto* first = new QLabel(s.aboutTagline(), about);
    auto* second = new QLabel(s.aboutMadeFor(), about);
    for (QLabel* line : {first, second}) {
        line->setWordWrap(true);
        line->setTextFormat(Qt::RichText);
    }
    // The label's own text is wrapped in a paragraph because QLabel has no line height property.
    // The text becomes part of the markup, so a "<" in it would start a tag. In "140%;" no digit
    // follows the percent sign, so arg() replaces only %1.
    first->setText(
        QStringLiteral("<p style=\"line-height:140%; font-weight:600\">%1</p>").arg(first->text()));
    second->setText(QStringLiteral("<p style=\"line-height:140%\">%1</p>").arg(second->text()));
    about->body()->addWidget(first);
    about->body()->addWidget(second);
    body()->addCard(about);
    body()->column()->addStretch(1);
    refresh();
}
