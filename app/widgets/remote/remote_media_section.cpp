/*
 * Shows a list of media files taken from JSON entries and passes upload, delete and select
 * requests on as signals, without touching a file itself. A change of entries or of the chosen
 * name throws the rows away and builds new ones, one per entry. Pictures come later from a
 * coroutine that holds just a guarded pointer to its label, since a rebuild may delete the row in
 * the meantime. The thumbnail source and the delete name are read while a row is built, so set
 * them before the entries.
 */
#include "app/widgets/remote/remote_media_section.h"

#include "app/theme/theme.h"
#include "app/widgets/remote/remote_blocks.h"
#include "app/widgets/remote/remote_busy_button.h"
#include "app/widgets/remote/remote_clickable_row.h"
#include "platform/log/error_boundary.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>

namespace {

QString nameOf(const QJsonObject& entry) {
    return entry.value(QStringLiteral("name")).toString();
}

// Compares with a JSON true, so a missing field, a number or a string counts as not a video.
bool isVideo(const QJsonObject& entry) {
    return entry.value(QStringLiteral("isVideo")) == QJsonValue(true);
}

// size is in logical pixels and the pixmap has the image's pixel ratio: 56 at ratio 2 gives 112 ×
// 112 device pixels.
QPixmap rounded(const QImage& image, int size) {
    const qreal dpr = image.devicePixelRatio();
    QPixmap out(QSize(size, size) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 8, 8);
    painter.setClipPath(clip);
    // Scales to cover the square, keeping the proportions, and centres the result so that the clip
    // cuts off what sticks out. A 200 × 100 image in a 56 square becomes 112 × 56 and starts at x
    // = -28.
    const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size, size), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(
        QRectF((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled.width(), scaled.height()),
        image);
    return out;
}

// One line of text, cut with an ellipsis to the width it is given.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The text is cut here and not in setText, so text() keeps the full name and the cut follows
    // each change of width.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// The parameters are taken by value because the coroutine can outlive the call that started it;
// references would dangle after the first suspension.
QCoro::Task<> loadThumbnail(RemoteMediaSection::ThumbnailSource source, QString name, qint64 size,
                            QPointer<QLabel> target) {
    const QImage image = co_await source(name, size);
    // The label may have been deleted by a rebuild during the wait. A null image leaves the
    // placeholder icon as it is.
    if (!target || image.isNull())
        co_return;
    target->setPixmap(rounded(image, RemoteMediaSection::kThumbnailSize));
    // Removes the placeholder's background, which would otherwise show through the transparent
    // corners of the picture.
    target->setStyleSheet(QString());
}

} // namespace

// The initialisers read m_texts because texts has been moved from by then. This relies on m_texts
// being declared before m_upload and m_empty.
RemoteMediaSection::RemoteMediaSection(MediaKind kind, Texts texts, bool selectable, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_texts(std::move(texts))
    , m_selectable(selectable)
    , m_upload(new RemoteBusyButton(RemoteBlocks::icon(m_texts.iconName, Theme::scheme().onPrimaryContainer),
                                    m_texts.uploadLabel, this))
    , m_rows(new QVBoxLayout)
    , m_empty(new QLabel(m_texts.emptyText, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_upload);
    auto* hint = RemoteBlocks::hint(m_texts.formatsHint, this);
    layout->addWidget(hint);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    QPalette grey = m_empty->palette();
    grey.setColor(QPalette::WindowText, Theme::scheme().outline);
    m_empty->setPalette(grey);
    m_empty->setContentsMargins(0, 12, 0, 12);
    layout->addWidget(m_empty);
    m_rows->setSpacing(4);
    layout->addLayout(m_rows);
    connect(m_upload, &QPushButton::clicked, this, &RemoteMediaSection::uploadRequested);
    rebuildRows();
}

// A missing or non-numeric size counts as 0 and reads "0.0 MB"; 1572864 bytes read "1.5 MB".
QString RemoteMediaSection::sizeText(const QJsonObject& entry) {
    const QJsonValue size = entry.value(QStringLiteral("sizeBytes"));
    const qint64 bytes = size.isDouble() ? qint64(size.toDouble()) : 0;
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

// An equal list keeps the present rows, and with them the pictures already loaded and the keyboard
// focus.
void RemoteMediaSection::setEntries(const QList<QJsonObject>& entries) {
    if (entries == m_entries)
        return;
    m_entries = entries;
    rebuildRows();
}

void RemoteMediaSection::setUploading(bool uploading, const QString& progressText) {
    const QString text = progressText.isEmpty() ? m_texts.uploadingText : progressText;
    m_upload->setBusy(uploading, text, text);
}

// Without selection the rows do not depend on the name, so it is stored and nothing is rebuilt.
void RemoteMediaSection::setSelectedName(const QString& name) {
    if (name == m_selectedName)
        return;
    m_selectedName = name;
    if (m_selectable)
        rebuildRows();
}

QString RemoteMediaSection::iconFor(const QJsonObject& entry) const {
    switch (m_kind) {
    case MediaKind::musiqa:
        return QStringLiteral("music");
    case MediaKind::ovoz:
        return QStringLiteral("voice");
    case MediaKind::signal:
        return QStringLiteral("bell");
    case MediaKind::zastavka:
    case MediaKind::fon:
        break;
    }
    return isVideo(entry) ? QStringLiteral("film") : QStringLiteral("image");
}

// Rows go through deleteLater because a rebuild can be triggered from a row's own click, whose
// handler must return before the widget dies. The layout items belong to the caller after takeAt
// and are deleted at once.
void RemoteMediaSection::rebuildRows() {
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_empty->setVisible(m_entries.isEmpty());
    for (const QJsonObject& entry : m_entries)
        m_rows->addWidget(makeRow(entry));
}

QWidget* RemoteMediaSection::makeRow(const QJsonObject& entry) {
    const ColorScheme& c = Theme::scheme();
    const QString name = nameOf(entry);
    const bool chosen = m_selectable && name == m_selectedName;
    // A row of a selectable list is chosen like a button; any other row is only a frame.
    auto* clickable = m_selectable ? new RemoteClickableRow(this) : nullptr;
    QFrame* row = clickable ? clickable : new QFrame(this);
    row->setObjectName(QStringLiteral("mediaRow"));
    row->setAccessibleName(name);
    // The chosen row is not clickable, so selectRequested is not sent again for the file already
    // selected.
    if (clickable)
        clickable->setClickable(!chosen);
    // The selector by object name keeps the background on the row itself; a bare rule would pass
    // to its child widgets too.
    row->setStyleSheet(chosen ? QStringLiteral("#mediaRow { background: %1; border-radius: 8px; }")
                                    .arg(c.primaryContainer.name())
                              : QString());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 4, 4);
    if (m_selectable) {
        auto* radio = new QRadioButton(row);
        radio->setChecked(chosen);
        // The radio button is just a mark: clicks pass through to the row and it takes no focus,
        // which leaves the row as the one target for mouse and keyboard.
        radio->setAttribute(Qt::WA_TransparentForMouseEvents);
        radio->setFocusPolicy(Qt::NoFocus);
        radio->setAccessibleName(name);
        layout->addWidget(radio);
        QPointer self(this);
        connect(clickable, &RemoteClickableRow::clicked, this, [self, name] {
            if (self)
                Q_EMIT self->selectRequested(name);
        });
    }

    auto* leading = new QLabel(row);
    leading->setAlignment(Qt::AlignCenter);
    // Only still images of the two picture kinds get a thumbnail tile; a video of those kinds gets
    // the smaller icon, like the sound files.
    const bool picture = (m_kind == MediaKind::zastavka || m_kind == MediaKind::fon) && !isVideo(entry);
    if (picture) {
        leading->setFixedSize(kThumbnailSize, kThumbnailSize);
        leading->setPixmap(RemoteBlocks::pixmap(iconFor(entry), 24, c.outline));
        leading->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 8px;").arg(c.surfaceVariant.name()));
        // The row is returned without waiting for the picture; until it arrives, or if no source
        // is set, the icon above stays.
        if (m_thumbnails) {
            const QJsonValue size = entry.value(QStringLiteral("sizeBytes"));
            detach(loadThumbnail(m_thumbnails, name, size.isDouble() ? qint64(size.toDouble()) : 0,
                                 QPointer<QLabel>(leading)));
        }
    } else {
        leading->setFixedSize(40, 40);
        leading->setPixmap(RemoteBlocks::pixmap(iconFor(entry), 24));
    }
    layout->addWidget(leading);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new ElidedLabel(row);
    title->setObjectName(QStringLiteral("mediaName"));
    title->setTextFormat(Qt::PlainText);
    title->setText(name);
    title->setToolTip(Qt::convertFromPlainText(name)); // a tool tip would take markup in a name as markup
    title->setMinimumWidth(40);
    // Ignoring the width hint keeps a long name from widening the row; the label takes the width
    // left over and cuts the name to it.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* size = RemoteBlocks::hint(sizeText(entry), row);
    size->setObjectName(QStringLiteral("mediaSize"));
    texts->addWidget(title);
    texts->addWidget(size);
    layout->addLayout(texts, 1);

    auto* remove = new QPushButton(RemoteBlocks::icon(QStringLiteral("delete"), c.error), QString(), row);
    remove->setObjectName(QStringLiteral("mediaDelete"));
    // Calling an empty std::function would throw, so without a name function the button stays
    // unnamed.
    if (m_deleteName)
        RemoteBlocks::name(remove, m_deleteName(name));
    remove->setProperty("compact", true);
    remove->setFlat(true);
    remove->setFixedSize(40, 40);
    remove->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border-radius: 20px; }"));
    QPointer self(this);
    connect(remove, &QPushButton::clicked, this, [self, name] {
        if (self)
            Q_EMIT self->deleteRequested(name);
    });
    layout->addWidget(remove);
    return row;
}
