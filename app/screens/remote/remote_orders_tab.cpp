/*
 * Builds a settings page as a column of cards, all working on one settings record. User input goes
 * into the record through edit(), and callbacks registered with onRefresh() carry the record's
 * values back to the controls. The minutes text field is the exception: it is filled once at
 * construction and again on the push object's adopted signal, so a refresh does not overwrite
 * typing. The closing refresh() comes after the controls and callbacks are set up.
 */
#include "app/screens/remote/remote_orders_tab.h"

#include "app/data/app_strings.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_settings_push.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

RemoteOrdersTab::RemoteOrdersTab(RemoteScreenState& state, QWidget* parent)
    : RemoteTab(state, parent) {
    const AppStrings& s = strings();

    auto* which = new RemoteSection(QStringLiteral("receipt"), s.whichOrders(), s.whichOrdersHint());
    // Pointers to members let one loop serve four order types: each row names the flag its box
    // switches and the colour its stripe shows.
    const struct {
        QString label;
        bool SettingsState::*field;
        quint32 SettingsState::*colour;
    } types[] = {
        {s.tableOrders(), &SettingsState::displayTableOrders, &SettingsState::tableColor},
        {s.hallOrders(), &SettingsState::displayHallOrders, &SettingsState::hallColor},
        {s.takeAwayOrders(), &SettingsState::displayTakeAwayOrders, &SettingsState::takeAwayColor},
        {s.deliverOrders(), &SettingsState::displayDeliverOrders, &SettingsState::deliverColor},
    };
    for (const auto& type : types) {
        auto* row = new QWidget(which);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* stripe = new QLabel(row);
        stripe->setFixedSize(12, 36);
        auto* box = new QCheckBox(type.label, row);
        box->setObjectName(QStringLiteral("orderType"));
        layout->addWidget(stripe);
        layout->addWidget(box, 1);
        which->body()->addWidget(row);
        // Copied out because the lambdas below run long after this local table is gone; capturing
        // the loop variable by reference would dangle.
        const auto field = type.field;
        const auto colour = type.colour;
        connect(box, &QCheckBox::toggled, this,
                [this, field](bool on) { edit([&](SettingsState& r) { r.*field = on; }); });
        onRefresh([box, stripe, field, colour](const SettingsState& r) {
            // setChecked() emits toggled when the value changes, which would call edit() from
            // inside a refresh. Blocking the box's signals keeps this direction read-only.
            const QSignalBlocker block(box);
            box->setChecked(r.*field);
            // The colour is stored with its alpha, and HexArgb keeps it: 0x80FF0000 becomes
            // #80ff0000, a half-transparent red.
            const QString style = QStringLiteral("background: %1; border-radius: 3px;")
                                      .arg(QColor::fromRgba(r.*colour).name(QColor::HexArgb));
            // Refreshes can be frequent and setting a style sheet makes Qt restyle the widget, so
            // an unchanged colour is skipped.
            if (stripe->styleSheet() != style)
                stripe->setStyleSheet(style);
        });
    }
    auto* none = new QLabel(s.noTypeSelected(), which);
    none->setWordWrap(true);
    none->setStyleSheet(
        QStringLiteral("background: #33FF9800; color: #FFB74D; border-radius: 8px; padding: 10px;"));
    which->body()->addWidget(none);
    // Shown only while all four flags are off; switching one on hides it at the next refresh.
    showWhen(none, [](const SettingsState& r) {
        return !r.displayTableOrders && !r.displayHallOrders && !r.displayTakeAwayOrders &&
               !r.displayDeliverOrders;
    });
    body()->addCard(which);

    auto* timeout = new RemoteSection(QStringLiteral("receipt"), s.readyTimeoutTitle());
    auto* timeoutHint = hint(timeout->body(), QString());
    // Zero means no timeout and selects the "never" text. The strings object is captured by
    // reference, so it must outlive this callback.
    onRefresh([timeoutHint, &s](const SettingsState& r) {
        timeoutHint->setText(r.readyOrderTimeoutMinutes != 0 ? s.readyTimeoutAfter(r.readyOrderTimeoutMinutes)
                                                             : s.readyTimeoutNever());
    });
    auto* row = new QHBoxLayout;
    auto* minutes = new RemoteSliderRow(QString(), 0, 60, 60);
    minutes->setObjectName(QStringLiteral("readyTimeoutSlider"));
    minutes->setSliderName(s.readyTimeoutTitle());
    minutes->setFormatter([&s](double v) {
        // Rounds the same way as the handler below, so label and stored value agree: 14.6 shows
        // and stores 15, while 0.4 becomes 0 and reads as never.
        const int m = int(std::lround(v));
        return m == 0 ? s.readyTimeoutNeverLabel() : s.minutesShort(m);
    });
    connect(minutes, &RemoteSliderRow::moved, this, [this](double v) {
        edit([&](SettingsState& r) { r.readyOrderTimeoutMinutes = int(std::lround(v)); });
    });
    onRefresh([minutes](const SettingsState& r) { minutes->setValue(r.readyOrderTimeoutMinutes); });
    row->addWidget(minutes, 1);
    m_minutes = new QLineEdit(timeout);
    m_minutes->setObjectName(QStringLiteral("readyTimeoutField"));
    m_minutes->setFixedWidth(90);
    // Allows far more than the slider's 60, so longer timeouts can be typed.
    m_minutes->setValidator(new QIntValidator(0, 100000, m_minutes));
    m_minutes->setAccessibleName(s.readyTimeoutTitle());
    auto* suffix = new QLabel(s.minutesSuffix(), timeout);
    m_minutes->setAccessibleDescription(s.minutesSuffix());
    // textEdited fires for user typing but not for setText(), so filling the field from the record
    // does not write back.
    connect(m_minutes, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        // An emptied field fails to parse and leaves the last value in the record. Typing 90
        // stores 9 first, then 90.
        if (ok && value >= 0)
            edit([&](SettingsState& r) { r.readyOrderTimeoutMinutes = value; });
    });
    // The field keeps what was typed (90 stays 90 when the slider, which ends at 60, moves later): it is
    // filled from the record when the screen opens and when a TV's settings are taken over.
    m_minutes->setText(QString::number(settings().readyOrderTimeoutMinutes));
    // With the field as context object, Qt drops this connection when the field is destroyed, so
    // the captured pointer is not used afterwards.
    connect(&m_state.push(), &RemoteSettingsPush::adopted, m_minutes,
            [field = m_minutes](const SettingsState& r) {
                field->setText(QString::number(r.readyOrderTimeoutMinutes));
            });
    row->addWidget(m_minutes);
    row->addWidget(suffix);
    timeout->body()->addLayout(row);
    body()->addCard(timeout);

    auto* stale = new RemoteSection(QStringLiteral("receipt"), s.staleOrdersTitle(), s.staleOrdersHint());
    auto* staleHint = hint(stale->body(), QString());
    onRefresh([staleHint, &s](const SettingsState& r) {
        staleHint->setText(r.maxOrderAgeHours != 0 ? s.staleOrdersOlderThan(r.maxOrderAgeHours)
                                                   : s.staleOrdersUnlimited());
    });
    // Values are in hours, so three days is 72; 0 stands for no age limit, matching the test in
    // the hint above.
    chips<int>(stale->body(),
               {{s.ageHours6(), 6},
                {s.ageHours12(), 12},
                {s.ageDay1(), 24},
                {s.ageDays3(), 72},
                {s.ageUnlimited(), 0}},
               &SettingsState::maxOrderAgeHours)
        ->setObjectName(QStringLiteral("staleChips"));
    hint(stale->body(), s.maxOrdersNote(300));
    body()->addCard(stale);

    // These tiles are bound to the same colour fields as the stripes in the first card, which pick
    // up a new colour on refresh.
    auto* stripes = new RemoteSection(QStringLiteral("tune"), s.orderTypeStripes(), s.orderTypeStripesHint());
    colorTile(stripes->body(), s.orderTypeTable(), &SettingsState::tableColor);
    colorTile(stripes->body(), s.orderTypeHall(), &SettingsState::hallColor);
    colorTile(stripes->body(), s.orderTypeTakeAway(), &SettingsState::takeAwayColor);
    colorTile(stripes->body(), s.orderTypeDeliver(), &SettingsState::deliverColor);
    body()->addCard(stripes);
    body()->column()->addStretch(1);
    // Must stay last: callbacks registered after this call would miss the initial fill.
    refresh();
}
