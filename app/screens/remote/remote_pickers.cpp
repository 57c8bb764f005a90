/*
 * Builds the default pickers from Qt's file dialogs and the desktop colour picker, and stores them
 * as callables that can be replaced.
 */
#include "app/screens/remote/remote_pickers.h"

#include <QFileDialog>

// Both spellings are listed so that a case-sensitive match finds either: {"mp3", "Png"} gives
// "(*.mp3 *.MP3 *.png *.PNG)".
QString RemotePickers::nameFilter(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns.append(QStringLiteral("*.") + extension.toLower());
        patterns.append(QStringLiteral("*.") + extension.toUpper());
    }
    return QStringLiteral("(%1)").arg(patterns.join(u' '));
}

RemotePickers::RemotePickers(AppContext&)
    : pickFiles([](QWidget* parent, const QStringList& extensions, std::function<void(QStringList)> done) {
        auto* dialog = new QFileDialog(parent);
        // The dialog outlives this call, since open() returns at once, and deletes itself when
        // closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilter(nameFilter(extensions));
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                         [done](const QStringList& files) { done(files); });
        // Cancelling answers with an empty list, so the caller's callback runs in that case too.
        QObject::connect(dialog, &QFileDialog::rejected, dialog, [done] { done({}); });
        dialog->open();
    })
    , pickFolder([](QWidget* parent, const QString& title, std::function<void(QString)> done) {
        auto* dialog = new QFileDialog(parent, title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        // The callback is copied into both handlers because they run after this function has
        // returned.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [done](const QString& folder) { done(folder); });
        QObject::connect(dialog, &QFileDialog::rejected, dialog, [done] { done({}); });
        dialog->open();
    })
    , pickColor(&openDesktopColorPicker) {}
