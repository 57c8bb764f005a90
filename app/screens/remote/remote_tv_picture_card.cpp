/*
 * Builds a card with a fixed-size picture of the selected TV, a refresh button and a line of text
 * for when no picture came. State changes and button clicks both lead to refreshPicture(), a
 * coroutine that waits for the TV's answer and then hands the image to show(). m_generation is the
 * shared guard: it goes up with a new request and with a change of address, so after the wait a
 * coroutine can tell whether its answer still counts.
 */
#include "app/screens/remote/remote_tv_picture_card.h"

#include "app/data/app_strings.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/services/remote_client_service.h"
#include "app/services/remote_picture_client.h"
#include "app/widgets/remote/remote_blocks.h"
#include "platform/log/error_boundary.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

RemoteTvPictureCard::RemoteTvPictureCard(RemoteScreenState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state) {
    const AppStrings& s = state.strings();
    auto* section =
        new RemoteSection(QStringLiteral("slideshow"), s.tvPictureTitle(), s.tvPictureHint(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    m_refresh = RemoteBlocks::iconButton(QStringLiteral("refresh"), s.tvPictureRefresh(), section);
    m_refresh->setObjectName(QStringLiteral("refreshTvPicture"));
    section->setTrailing(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] { detach(refreshPicture()); });

    m_view = new QLabel(section);
    m_view->setObjectName(QStringLiteral("tvPicture"));
    m_view->setFixedSize(kWidth, kHeight);
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setStyleSheet(QStringLiteral("background: #10141a; border-radius: 8px;"));
    m_view->setAccessibleName(s.tvPictureTitle());
    section->body()->addWidget(m_view, 0, Qt::AlignHCenter);
    m_hint = RemoteBlocks::hint(QString(), section);
    section->body()->addWidget(m_hint);
    m_hint->hide();

    connect(&m_state, &RemoteScreenState::changed, this, &RemoteTvPictureCard::onStateChanged);
    // Covers a TV that was already selected and paired before this card began to listen.
    onStateChanged();
}

void RemoteTvPictureCard::onStateChanged() {
    // Another TV, or the same one just paired: its picture is fetched anew.
    const QString address = m_state.trimmedAddress();
    const bool paired = !address.isEmpty() && m_state.client().isPairedWith(address);
    if (address == m_shownFor && paired == m_shownPaired)
        return;
    // Pairing at the same address keeps the old picture up while the new one loads; only another
    // address clears it. The button is enabled here because the outdated coroutine returns without
    // touching it.
    if (address != m_shownFor) {
        ++m_generation; // an answer still out is for the TV before
        show(QImage());
        m_hint->hide();
        m_refresh->setEnabled(true);
    }
    m_shownFor = address;
    m_shownPaired = paired;
    if (paired)
        detach(refreshPicture());
}

void RemoteTvPictureCard::show(const QImage& picture) {
    m_picture = picture;
    if (picture.isNull()) {
        m_view->clear();
        return;
    }
    m_view->setPixmap(
        QPixmap::fromImage(picture.scaled(m_view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QCoro::Task<> RemoteTvPictureCard::refreshPicture() {
    const TvEndpoint tv = m_state.selectedTv();
    if (!tv.hasTv())
        co_return;
    const int generation = ++m_generation;
    QPointer<RemoteTvPictureCard> self(this);
    m_refresh->setEnabled(false);
    const QImage picture =
        co_await RemotePictureClient::fetchPicture(m_state.client(), tv, QSize(kWidth, kHeight));
    // The card may be gone after the wait, so self is tested before a member is read. An outdated
    // request leaves the button alone, since a newer one may have disabled it for its own wait.
    if (!self || generation != m_generation)
        co_return;
    m_refresh->setEnabled(true);
    if (!m_state.isSelected(tv))
        co_return;
    show(picture);
    m_hint->setText(m_state.strings().tvPictureNone());
    m_hint->setVisible(picture.isNull());
}
