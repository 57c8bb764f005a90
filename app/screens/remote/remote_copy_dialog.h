#pragma once

#include "app/app_export.h"
#include "app/model/discovered_tv.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class AppStrings;
class QCheckBox;
class QPushButton;

// Asks which of the other TVs get the remote's settings. One box per TV, none checked at first; the copy
// button works while at least one is checked. The addresses come in the order they were checked.
class KELMOR_APP_EXPORT RemoteCopyDialog : public QDialog {
    Q_OBJECT
public:
    RemoteCopyDialog(const QList<DiscoveredTv>& candidates, const AppStrings& strings,
                     QWidget* parent = nullptr);

    QList<QCheckBox*> boxes() const { return m_boxes; }
    QPushButton* copyButton() const { return m_copy; }
    const QStringList& checkedInOrder() const { return m_checked; }

Q_SIGNALS:
    void copyRequested(QStringList addresses);

private:
    QList<QCheckBox*> m_boxes;
    QPushButton* m_copy;
    QStringList m_checked;
};
