// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundIndex.h"

#include <QFile>

namespace velmora {

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QHash<QString, QStringList> SoundIndex::parse(const QByteArray& text)
{
    QHash<QString, QStringList> lists;
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.isEmpty())
            continue;
        const QString key = fields.takeFirst();
        // A key alone on its line is stored with an empty list, so contains() is true for it while
        // variants() is empty. When a key comes twice, the later line replaces the earlier one.
        lists.insert(key, fields);
    }
    return lists;
}

SoundIndex SoundIndex::join(const QHash<QString, QStringList>& effects,
                            const QHash<QString, QStringList>& cues)
{
    SoundIndex index;
    index.lists_ = effects;
    // Lists are replaced whole, not merged, so a cue key with no entries hides the effects list of
    // the same key.
    for (auto it = cues.begin(); it != cues.end(); ++it)
        index.lists_.insert(it.key(), it.value());
    return index;
}

SoundIndex SoundIndex::load(const QString& root)
{
    // The file names are appended without a separator, so a folder given as root must end in a
    // slash.
    return join(parse(readAll(root + QStringLiteral("index.txt"))),
                parse(readAll(root + QStringLiteral("index_cues.txt"))));
}

QString SoundIndex::fileOf(const QString& entry)
{
    if (entry.isEmpty() || entry.startsWith(u'/') || entry.contains(u'\\') || entry.contains(u':'))
        return {};
    const QStringList parts = entry.split(u'/');
    // Empty parts catch a doubled or trailing slash: a//b and a/ give nothing, just as a/../b
    // does.
    for (const QString& part : parts)
        if (part.isEmpty() || part == u"." || part == u"..")
            return {};
    return entry.endsWith(QStringLiteral(".wav")) ? entry : entry + QStringLiteral(".wav");
}

} // namespace velmora
