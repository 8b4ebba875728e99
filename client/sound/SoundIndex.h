// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace velmora {

// The sound index: sound or cue key → its interchangeable recordings, each an entry naming a
// file under sounds/.
class SoundIndex
{
public:
    // One index file: a key and its entries per line, separated by single spaces.
    static QHash<QString, QStringList> parse(const QByteArray& text);
    // The effects index with the cue index laid over it: a key in both takes the cue list.
    static SoundIndex join(const QHash<QString, QStringList>& effects,
                           const QHash<QString, QStringList>& cues);
    // Reads index.txt and index_cues.txt from `root` (a resource prefix or a folder); a missing
    // file counts as empty.
    static SoundIndex load(const QString& root);

    // The file an entry names, relative to sounds/: entries ending in .wav are paths already,
    // anything else is a stem. Empty for an entry that would leave the sounds folder.
    static QString fileOf(const QString& entry);

    bool contains(const QString& key) const { return lists_.contains(key); }
    QStringList variants(const QString& key) const { return lists_.value(key); }
    qsizetype size() const { return lists_.size(); }
    QList<QString> keys() const { return lists_.keys(); }

private:
    QHash<QString, QStringList> lists_;
};

} // namespace velmora
