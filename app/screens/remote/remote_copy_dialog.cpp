/*
 * Builds one check box per candidate TV above a cancel and a copy button. Each toggle edits a
 * shared list of checked addresses, which decides whether copying is possible and is what
 * copyRequested carries on acceptance.
 */
#include "app/screens/remote/remote_copy_dialog.h"

#include "app/data/app_strings.h"
#include "app/widgets/remote/remote_blocks.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

RemoteCopyDialog::RemoteCopyDialog(const QList<DiscoveredTv>& candidates, const AppStrings& strings,
                                   QWidget* parent)
    : QDialog(parent) {
    // Closing deletes the dialog, so it must be created with new and not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(strings.copyDialogTitle());
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle(), this);
    RemoteBlocks::setPixelSize(title, 18, QFont::DemiBold);
    layout->addWidget(title);
    auto* text = new QLabel(strings.copyDialogBody(), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    for (const DiscoveredTv& tv : candidates) {
        auto* box = new QCheckBox(tv.name + u'\n' + tv.address, this);
        box->setProperty("address", tv.address);
        m_boxes.append(box);
        layout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this, address = tv.address](bool on) {
            // Removing before appending keeps an address in the list once and moves a re-checked
            // one to the end: check A, check B, uncheck A, check A gives B, A.
            m_checked.removeAll(address);
            if (on)
                m_checked.append(address);
            // m_copy is assigned only after this loop. That holds because no box is toggled during
            // construction.
            m_copy->setEnabled(!m_checked.isEmpty());
        });
    }
    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(strings.cancel(), QDialogButtonBox::RejectRole);
    m_copy = buttons->addButton(strings.copyConfirm(), QDialogButtonBox::AcceptRole);
    cancel->setProperty("compact", true);
    m_copy->setProperty("compact", true);
    m_copy->setEnabled(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Q_EMIT copyRequested(m_checked);
        accept();
    });
    layout->addWidget(buttons);
}
