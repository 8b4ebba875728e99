// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Archives.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QResource>

namespace velmora {

QString Archives::defaultPattern()
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    dir.cdUp();
    return dir.filePath(QStringLiteral("app/*"));
}

QStringList Archives::load(const QString& pattern)
{
    const QFileInfo info(QDir::fromNativeSeparators(pattern));
    QDir dir = info.dir();
    // A pattern that ends in a slash has no file name, so every file of that folder is taken.
    QStringList filters{info.fileName().isEmpty() ? QStringLiteral("*") : info.fileName()};
    QStringList loaded;
    const QFileInfoList entries = dir.entryInfoList(filters, QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // A file that does not register is left out of the result and the rest still load.
        if (QResource::registerResource(entry.absoluteFilePath()))
            loaded.append(entry.absoluteFilePath());
    }
    return loaded;
}

} // namespace velmora
