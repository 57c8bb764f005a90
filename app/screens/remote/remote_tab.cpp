/*
 * Binds controls to fields of the settings record in both directions. Each helper makes a widget,
 * connects its change signal to edit(), and stores a refresher that copies the field back into the
 * widget. edit() hands a changed copy of the record to RemoteScreenState, and refresh() runs the
 * stored refreshers. Media sections differ: they show the TV's files and the upload state, so they
 * have a list of refreshers of their own.
 */
#include "app/screens/remote/remote_tab.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/screens/remote/remote_media_state.h"
#include "app/screens/remote/remote_pickers.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_media_client.h"
#include "platform/log/error_boundary.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

RemoteTab::RemoteTab(RemoteScreenState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_body(new RemoteTabBody(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
}

// Refreshers run in the order they were bound, those for the record before those for media. A tab
// can therefore bind a second refresher to a control and count on it running after the helper's
// own.
void RemoteTab::refresh() {
    const SettingsState& s = settings();
    for (const Refresher& refresher : m_refreshers)
        refresher(s);
    for (const auto& refresher : m_stateRefreshers)
        refresher();
}

// The record is not changed in place: the change is applied to a copy, which update() then
// receives. It has been applied by the time this returns, so callers can pass lambdas that capture
// locals by reference.
void RemoteTab::edit(const Edit& change) {
    m_state.update(settings().copyWith(change));
}

// Without a layout the widget is left with no parent, and the caller has to place it.
void RemoteTab::addTo(QBoxLayout* into, QWidget* widget) {
    if (into)
        into->addWidget(widget);
}

QLabel* RemoteTab::hint(QBoxLayout* into, const QString& text) {
    auto* label = RemoteBlocks::hint(text);
    addTo(into, label);
    return label;
}

// Rounds instead of cutting off: 0.29 * 100 is slightly below 29 in floating point and would
// otherwise show as 28.
QString RemoteTab::percent(const AppStrings& strings, double value) {
    return strings.percentValue(int(std::lround(value * 100)));
}

RemoteSwitchRow* RemoteTab::switchRow(QBoxLayout* into, const QString& title, bool SettingsState::*field,
                                      const QString& subtitle) {
    auto* row = new RemoteSwitchRow(title, subtitle);
    addTo(into, row);
    connect(row, &RemoteSwitchRow::toggled, this,
            [this, field](bool on) { edit([&](SettingsState& s) { s.*field = on; }); });
    onRefresh([row, field](const SettingsState& s) { row->setChecked(s.*field); });
    return row;
}

QCheckBox* RemoteTab::headSwitch(RemoteSection* section, bool SettingsState::*field) {
    auto* box = RemoteSwitchRow::makeSwitch(section);
    box->setAccessibleName(section->title());
    section->setTrailing(box);
    connect(box, &QCheckBox::toggled, this,
            [this, field](bool on) { edit([&](SettingsState& s) { s.*field = on; }); });
    onRefresh([box, field](const SettingsState& s) {
        // toggled is sent for setChecked() as well as for a click, so without the blocker a
        // refresh would edit the record.
        const QSignalBlocker block(box);
        box->setChecked(s.*field);
    });
    return box;
}

RemoteColorTile* RemoteTab::colorTile(QBoxLayout* into, const QString& label, quint32 SettingsState::*field) {
    auto* tile = new RemoteColorTile(label, strings().colorPickerTitle(label),
                                     m_state.context().get<RemotePickers>().pickColor);
    addTo(into, tile);
    // The field holds alpha, red, green and blue in one number, and rgba() and fromRgba() both
    // keep the alpha: 0x80FF0000 stays a half-transparent red.
    connect(tile, &RemoteColorTile::changed, this,
            [this, field](QColor color) { edit([&](SettingsState& s) { s.*field = color.rgba(); }); });
    onRefresh([tile, field](const SettingsState& s) { tile->setColor(QColor::fromRgba(s.*field)); });
    return tile;
}

QLineEdit* RemoteTab::textField(QBoxLayout* into, const QString& label, QString SettingsState::*field) {
    auto* line = new QLineEdit;
    addTo(into, RemoteBlocks::labelled(label, line));
    // textEdited is sent for typing and not for setText(), so the refresher needs no signal
    // blocker.
    connect(line, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { edit([&](SettingsState& s) { s.*field = text; }); });
    // Only a different text is put in, so typing never loses the cursor.
    onRefresh([line, field](const SettingsState& s) {
        if (line->text() != s.*field)
            line->setText(s.*field);
    });
    return line;
}

// The widget needs a parent before the first refresh, because showing a widget without one opens
// it as a window.
void RemoteTab::showWhen(QWidget* widget, std::function<bool(const SettingsState&)> condition) {
    onRefresh([widget, condition = std::move(condition)](const SettingsState& s) {
        widget->setVisible(condition(s));
    });
}

RemoteMediaSection* RemoteTab::mediaSection(QBoxLayout* into, MediaKind kind, RemoteMediaSection::Texts texts,
                                            bool selectable) {
    if (texts.uploadingText.isEmpty())
        texts.uploadingText = strings().mediaUploading();
    auto* section = new RemoteMediaSection(kind, std::move(texts), selectable);
    addTo(into, section);
    // A thumbnail may be asked for after the state is gone. The pointer is then null and the
    // answer is an empty image.
    QPointer<RemoteScreenState> state(&m_state);
    section->setDeleteName([&s = strings()](const QString& name) { return s.deleteFileNamed(name); });
    section->setThumbnailSource([state, kind](QString name, qint64 size) -> QCoro::Task<QImage> {
        if (!state)
            co_return QImage();
        // Twice the shown size on each side: a thumbnail size of 40 would ask for 80 by 80.
        const int px = RemoteMediaSection::kThumbnailSize * 2;
        co_return co_await state->client().media().fetchThumbnail(state->selectedTv(), kind, name, size,
                                                                  QSize(px, px));
    });
    connect(section, &RemoteMediaSection::uploadRequested, this,
            [this, kind] { m_state.media().pickAndUploadMedia(kind); });
    connect(section, &RemoteMediaSection::deleteRequested, this,
            [this, kind](const QString& name) { detach(m_state.media().deleteMedia(kind, name)); });
    // The upload's kind is compared with this section's, so an upload of music doesn't show as
    // busy among the voice files.
    m_stateRefreshers.push_back([this, section, kind] {
        const RemoteMediaState& media = m_state.media();
        section->setEntries(media.mediaList(kind));
        section->setUploading(media.uploadKind() == kind, media.uploadProgress());
    });
    return section;
}
