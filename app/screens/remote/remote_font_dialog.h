#pragma once

#include "app/app_export.h"

#include <QDialog>

class AppStrings;
class FontProvider;
class QLineEdit;
class QListWidget;

// Picks the TV's font family from the catalogue. Each family is drawn in itself, but fetched only when
// its row comes into view, so opening the list does not start a download of every family at once.
class KELMOR_APP_EXPORT RemoteFontDialog : public QDialog {
    Q_OBJECT
public:
    RemoteFontDialog(FontProvider& fonts, const QString& current, const AppStrings& strings,
                     QWidget* parent = nullptr);

    QLineEdit* search() const { return m_search; }
    QListWidget* list() const { return m_list; }
    // Families asked of the font service so far.
    const QStringList& requested() const { return m_requested; }

Q_SIGNALS:
    void familyChosen(QString family);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void filter(const QString& text);
    void styleVisibleRows();

    FontProvider& m_fonts;
    QString m_current;
    QLineEdit* m_search;
    QListWidget* m_list;
    QStringList m_requested;
};
