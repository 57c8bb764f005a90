#pragma once

#include "app/app_export.h"
#include "app/widgets/remote/remote_color_tile.h"

#include <QStringList>

#include <functional>

class AppContext;
class QWidget;

// The platform pickers the remote opens: files, a folder, a colour. Each opens without blocking and
// reports its answer through the callback (an empty answer when cancelled). Tests put their own in place.
class KELMOR_APP_EXPORT RemotePickers {
public:
    // extensions: without their leading dot; upper-case spellings are accepted too.
    using FilePicker = std::function<void(QWidget* parent, const QStringList& extensions,
                                          std::function<void(QStringList)> done)>;
    using FolderPicker =
        std::function<void(QWidget* parent, const QString& title, std::function<void(QString)> done)>;

    explicit RemotePickers(AppContext&);

    FilePicker pickFiles;
    FolderPicker pickFolder;
    RemoteColorPicker pickColor;

    // "Files (*.mp3 *.MP3 ...)" for the extensions.
    static QString nameFilter(const QStringList& extensions);
};
