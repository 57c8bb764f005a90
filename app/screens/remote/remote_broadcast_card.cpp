/*
 * Draws the controls of a sound broadcast to TVs and passes the user's gestures on to the
 * broadcast object. The widgets are a view only: a gesture changes the broadcast object or its
 * service, the changed signal comes back, and redraw writes the widgets again from what is stored
 * there. The screen state's signal leads to the same redraw, because TV names and the TV count
 * come from the state. The constructor makes and connects the widgets before its first redraw,
 * since redraw uses them without null checks.
 */
#include "app/screens/remote/remote_broadcast_card.h"

#include "app/data/app_strings.h"
#include "app/screens/remote/remote_broadcast.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/services/audio_broadcast_service.h"
#include "app/theme/theme.h"
#include "app/widgets/remote/remote_busy_button.h"
#include "app/widgets/remote/remote_slider_row.h"
#include "app/widgets/remote/remote_switch_row.h"
#include "platform/log/error_boundary.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <cmath>

namespace {
// The format line's green: readable on the dark cards.
constexpr QRgb kBroadcastingGreen = 0xFF66BB6A;
} // namespace

// Both references are kept for the card's whole life and used in every redraw, so the screen state
// and the broadcast must outlive the card.
RemoteBroadcastCard::RemoteBroadcastCard(RemoteScreenState& state, RemoteBroadcast& broadcast,
                                         QWidget* parent)
    : RemoteSection(QStringLiteral("cast"), state.strings().liveBroadcast(), QString(), parent)
    , m_state(state)
    , m_broadcast(broadcast) {
    setObjectName(QStringLiteral("liveBroadcast"));
    const AppStrings& s = state.strings();
    body()->addWidget(RemoteBlocks::hint(s.liveBroadcastHint(), this));

    auto* pickerRow = new QWidget(this);
    auto* pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("captureDevicePicker"));
    // The picker's width follows the 12 characters set below, not its longest entry, so a long
    // device name cannot push the card wider.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(12);
    pickerLayout->addWidget(RemoteBlocks::labelled(s.captureDevice(), m_picker), 1);
    m_refresh = new QToolButton(pickerRow);
    m_refresh->setObjectName(QStringLiteral("refreshCaptureDevices"));
    m_refresh->setIcon(RemoteBlocks::icon(QStringLiteral("refresh")));
    m_refresh->setIconSize(QSize(22, 22));
    m_refresh->setAutoRaise(true);
    RemoteBlocks::name(m_refresh, s.refreshDevices());
    pickerLayout->addWidget(m_refresh, 0, Qt::AlignBottom);
    body()->addWidget(pickerRow);
    body()->addWidget(RemoteBlocks::hint(s.captureDeviceHint(), this));

    m_button =
        new RemoteBusyButton(RemoteBlocks::icon(QStringLiteral("cast"), Theme::scheme().onPrimaryContainer),
                             s.startBroadcast(), this);
    m_button->setObjectName(QStringLiteral("broadcastButton"));
    m_button->indicator()->setObjectName(QStringLiteral("broadcastBusy"));
    body()->addWidget(m_button);

    m_allTvs = new RemoteSwitchRow(s.broadcastToAllTvs(), s.broadcastToAllTvsOff(), this);
    m_allTvs->setObjectName(QStringLiteral("broadcastToAllTvs"));
    body()->addWidget(m_allTvs);

    // The delay runs from the service's minimum to 300 ms, and the division count gives one stop
    // per 5 ms: a minimum of 100, for instance, would make (300 - 100) / 5 = 40 divisions.
    m_delay = new RemoteSliderRow(s.broadcastDelay(broadcast.service().targetDelayMs()),
                                  AudioBroadcastService::minTargetDelayMs, 300,
                                  (300 - AudioBroadcastService::minTargetDelayMs) / 5, this);
    m_delay->setObjectName(QStringLiteral("broadcastDelay"));
    // The row's label already carries the delay in words, so the slider's own value text stays
    // empty.
    m_delay->setFormatter([](double) { return QString(); });
    m_delay->setSliderName(s.broadcastDelay(broadcast.service().targetDelayMs()));
    body()->addWidget(m_delay);
    body()->addWidget(RemoteBlocks::hint(s.broadcastDelayHint(), this));

    m_tvSync = new QLabel(this);
    m_tvSync->setObjectName(QStringLiteral("broadcastTvSync"));
    // TV names come from the TVs themselves. As plain text, a name with angle brackets shows as
    // written and is not read as formatting.
    m_tvSync->setTextFormat(Qt::PlainText);
    m_tvSync->setWordWrap(true);
    RemoteBlocks::setPixelSize(m_tvSync, 12);
    body()->addWidget(m_tvSync);

    m_format = new QLabel(this);
    m_format->setObjectName(QStringLiteral("broadcastFormat"));
    RemoteBlocks::setPixelSize(m_format, 12);
    QPalette palette = m_format->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kBroadcastingGreen));
    m_format->setPalette(palette);
    body()->addWidget(m_format);

    // QComboBox emits activated for a user's choice only. When redraw selects an entry from code,
    // the stored device is not overwritten.
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { m_broadcast.chooseDevice(m_picker->itemData(index).toString()); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { detach(m_broadcast.refreshCaptureDevices()); });
    // The slot cannot wait for the coroutine, so it is detached. A click while a start or stop is
    // still running does nothing: toggleBroadcast returns at once when it is busy.
    connect(m_button, &QPushButton::clicked, this, [this] { detach(m_broadcast.toggleBroadcast()); });
    // The slider reports a double and the delay is whole milliseconds, so 119.6 becomes 120.
    // setTargetDelayMs emits changed, which runs redraw within this handler, so the row ends up
    // showing the value the service holds.
    connect(m_delay, &RemoteSliderRow::moved, this, [this](double v) {
        m_delay->setLabel(m_state.strings().broadcastDelay(int(std::lround(v))));
        m_broadcast.setTargetDelayMs(int(std::lround(v)));
    });
    // redraw sets this switch from the same flag. setToAllTvs ignores a value it already has, so
    // the two cannot call each other without end.
    connect(m_allTvs, &RemoteSwitchRow::toggled, this, [this](bool on) { m_broadcast.setToAllTvs(on); });
    connect(&m_broadcast, &RemoteBroadcast::changed, this, &RemoteBroadcastCard::redraw);
    // The TV list feeds the all-TVs count.
    connect(&m_state, &RemoteScreenState::changed, this, &RemoteBroadcastCard::redraw);
    redraw();
}

// Defined here and not in the header, because turning a RemoteBusyButton pointer into a
// QPushButton pointer needs the full class, which the header only declares.
QPushButton* RemoteBroadcastCard::toggleButton() const {
    return m_button;
}

QProgressBar* RemoteBroadcastCard::busyIndicator() const {
    return m_button->indicator();
}

// Builds the wanted entries, the default first and then the listed devices, and refills the picker
// only if a label or id differs. redraw runs often, and clearing the picker each time would
// disturb a list the user has open.
void RemoteBroadcastCard::fillPicker() {
    const AppStrings& s = m_state.strings();
    QList<std::pair<QString, QString>> entries{{s.captureDeviceDefault(), QString()}};
    for (const AudioOutputDevice& device : m_broadcast.devices())
        entries.append({device.isDefault ? s.captureDeviceIsDefault(device.name) : device.name, device.id});
    // Refilling and reselecting both move the current index; the blocker keeps listeners from
    // taking that for a choice.
    const QSignalBlocker block(m_picker);
    bool same = m_picker->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = m_picker->itemText(i) == entries[i].first &&
               m_picker->itemData(i).toString() == entries[i].second;
    if (!same) {
        m_picker->clear();
        for (const auto& [label, id] : entries)
            m_picker->addItem(label, id);
    }
    // A stored device that is not listed now shows the default entry; the stored choice stays.
    const int chosen = m_picker->findData(m_broadcast.service().selectedDeviceId());
    // findData gives -1 when the id is absent, and max turns that into row 0, the default entry.
    m_picker->setCurrentIndex(std::max(chosen, 0));
}

void RemoteBroadcastCard::redraw() {
    const AppStrings& s = m_state.strings();
    const bool broadcasting = m_broadcast.isBroadcasting();
    const bool busy = m_broadcast.busy();
    fillPicker();
    // The device and the all-TVs switch take effect at the next start, so both are locked while a
    // broadcast runs. The delay stays open, since it can be changed during one.
    m_picker->setEnabled(!broadcasting);
    m_allTvs->setEnabled(!broadcasting);
    m_allTvs->setChecked(m_broadcast.toAllTvs());
    m_allTvs->setSubtitle(m_broadcast.toAllTvs() ? s.broadcastToAllTvsOn(m_broadcast.listedTvCount())
                                                 : s.broadcastToAllTvsOff());
    const QString label = broadcasting ? s.stopBroadcast() : s.startBroadcast();
    m_button->setLabel(label,
                       RemoteBlocks::icon(broadcasting ? QStringLiteral("stop") : QStringLiteral("cast"),
                                          Theme::scheme().onPrimaryContainer));
    m_button->setBusy(busy, label);
    // The service may have no format to give, so the line needs both a running broadcast and a
    // known format before it shows.
    const std::optional<AudioFormat> format = m_broadcast.service().format();
    m_format->setVisible(broadcasting && format.has_value());
    m_format->setText(format ? s.broadcastingFormat(format->toText()) : QString());
    const int delay = m_broadcast.service().targetDelayMs();
    m_delay->setValue(delay);
    m_delay->setLabel(s.broadcastDelay(delay));
    QStringList lines;
    for (const RemoteBroadcast::TvSync& tv : m_broadcast.tvSync()) {
        // The address is the fallback name: a TV that has left the found list, or has no name
        // there, still gets its line.
        QString name = tv.address;
        for (const DiscoveredTv& found : m_state.selection().foundTvs())
            if (found.address == tv.address && !found.name.isEmpty())
                name = found.name;
        // The offset comes in microseconds and is shown in milliseconds with one decimal, so 1500
        // reads 1.5. A TV that is not in step gets a line without figures, because its zeros would
        // look like perfect timing.
        lines << (tv.inStep ? s.broadcastTvInStep(name, QString::number(double(tv.offsetUs) / 1000.0, 'f', 1),
                                                  tv.lateEvents, tv.driftFrames)
                            : s.broadcastTvPlain(name));
    }
    m_tvSync->setVisible(broadcasting && !lines.isEmpty());
    m_tvSync->setText(lines.join(QLatin1Char('\n')));
}
