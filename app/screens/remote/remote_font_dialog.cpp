/*
 * Fills a list with one row per catalogue font and reports the clicked row's family through
 * familyChosen. Rows start in the dialog's ordinary font, and styleVisibleRows gives the real face
 * only to rows inside the viewport. That pass is repeated when the dialog is shown, the list
 * scrolls, the search text changes or the font service reports a family ready, so a face that
 * arrives late still reaches its row.
 */
#include "app/screens/remote/remote_font_dialog.h"

#include "app/data/app_fonts.h"
#include "app/data/app_strings.h"
#include "app/services/font_provider.h"
#include "app/theme/theme.h"
#include "app/widgets/remote/remote_blocks.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace {
// The visible text sits in the row widget, not in the item, so the item carries the family here
// for searching, styling and choosing.
constexpr int kFamilyRole = Qt::UserRole + 1;
} // namespace

RemoteFontDialog::RemoteFontDialog(FontProvider& fonts, const QString& current, const AppStrings& strings,
                                   QWidget* parent)
    : QDialog(parent)
    , m_fonts(fonts)
    , m_current(current)
    , m_search(new QLineEdit(this))
    , m_list(new QListWidget(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(strings.fontDialogTitle());
    resize(420, 460);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle(), this);
    RemoteBlocks::setPixelSize(title, 18, QFont::DemiBold);
    layout->addWidget(title);
    m_search->setPlaceholderText(strings.fontSearch());
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->addAction(RemoteBlocks::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    layout->addWidget(m_search);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSpacing(2);
    layout->addWidget(m_list, 1);

    const QString builtInTag = strings.fontWorksOffline();
    const QString cyrillicTag = strings.fontHasCyrillic();
    for (const AppFont& font : AppFonts::all()) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(kFamilyRole, font.family);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 6, 8, 6);
        auto* radio = new QRadioButton(row);
        // The match is by exact name. If the current family is not in the catalogue, no row is
        // marked.
        radio->setChecked(font.family == current);
        // Lets a click on the button pass through to the list. Otherwise the button would take it
        // and itemClicked would not fire.
        radio->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(radio);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(font.family, row);
        // styleVisibleRows looks the label up by this name, so the two strings must stay the same.
        name->setObjectName(QStringLiteral("familyName"));
        QFont plain = name->font();
        // The same 20 pixels that styleVisibleRows asks for. The row's height is measured once
        // from this font and not again when the real face arrives.
        plain.setPixelSize(20);
        name->setFont(plain);
        texts->addWidget(name);
        QStringList tags;
        if (AppFonts::isBuiltIn(font.family))
            tags.append(builtInTag);
        if (font.hasCyrillic)
            tags.append(cyrillicTag);
        texts->addWidget(RemoteBlocks::hint(tags.join(QStringLiteral(" · ")), row));
        rowLayout->addLayout(texts, 1);
        if (font.family == current)
            row->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                   .arg(Theme::scheme().primaryContainer.name()));
        // The list does not take the height from the row widget, so without this hint the item
        // would be sized for its own empty text.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(strings.cancel(), QDialogButtonBox::RejectRole);
    cancel->setProperty("compact", true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_search, &QLineEdit::textEdited, this, &RemoteFontDialog::filter);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        Q_EMIT familyChosen(item->data(kFamilyRole).toString());
        accept();
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &RemoteFontDialog::styleVisibleRows);
    connect(&m_fonts, &FontService::familyReady, this, [this](const QString&) { styleVisibleRows(); });
    // The rows have no final positions yet in the constructor, so the first pass waits for the
    // event loop. With this as context the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, this, &RemoteFontDialog::styleVisibleRows);
}

// Hides the rows whose family does not contain the trimmed text, ignoring case: " Rob " becomes
// "rob" and keeps "Roboto". An empty text is contained in every name, so it brings all rows back.
// The styling pass follows because hiding rows can pull others into view without moving the scroll
// bar.
void RemoteFontDialog::filter(const QString& text) {
    const QString needle = text.trimmed().toLower();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setHidden(!item->data(kFamilyRole).toString().toLower().contains(needle));
    }
    styleVisibleRows();
}

void RemoteFontDialog::styleVisibleRows() {
    const QRect viewport = m_list->viewport()->rect();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (item->isHidden() || !viewport.intersects(m_list->visualItemRect(item)))
            continue;
        const QString family = item->data(kFamilyRole).toString();
        auto* name = m_list->itemWidget(item)->findChild<QLabel*>(QStringLiteral("familyName"));
        // m_requested only records each family once, in the order first seen. It does not hold
        // back later style() calls, since a row needs another one to get its face once that is
        // ready.
        if (!m_requested.contains(family))
            m_requested.append(family);
        name->setFont(m_fonts.style(family, 20).font);
    }
}

void RemoteFontDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    styleVisibleRows();
}
