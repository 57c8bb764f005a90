#pragma once

#include "app/app_export.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;
class RemoteScreenState;

// The connection tab's card that shows what the selected TV shows right now, fetched when another TV is
// selected and by its refresh button. An answer for a TV no longer selected, or older than the latest
// request, is dropped.
class KELMOR_APP_EXPORT RemoteTvPictureCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 270;

    explicit RemoteTvPictureCard(RemoteScreenState& state, QWidget* parent = nullptr);

    QCoro::Task<> refreshPicture();
    QImage picture() const { return m_picture; }
    QToolButton* refreshButton() const { return m_refresh; }

private:
    void onStateChanged();
    void show(const QImage& picture);

    RemoteScreenState& m_state;
    QLabel* m_view;
    QLabel* m_hint;
    QToolButton* m_refresh;
    QImage m_picture;
    QString m_shownFor;
    bool m_shownPaired = false;
    int m_generation = 0;
};
