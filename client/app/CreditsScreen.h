#pragma once

#include "app/AppScreen.h"

#include <QMap>

namespace velmora {

// The full credits as rows, so they can be read and left: one row per source and licence,
// then one per licence whose text is shipped, each opening that text a paragraph a row.
class CreditsScreen : public AppScreen
{
public:
    // What the credits file says of one source under one licence.
    struct Group
    {
        QString source;
        QString licence;
        QStringList authors;
        int files = 0;
    };

    explicit CreditsScreen(AppModules& modules);
    QList<Row> rows() override;

    // The credits text read into groups, in the order of their first file. Lines that are not
    // "file | title | author | licence | source | edits", with a path without blanks for the
    // file, are left out.
    static QList<Group> groups(const QString& credits);
    // A licence text cut into its paragraphs, blank ones left out.
    static QStringList paragraphs(const QString& text);

private:
    QList<Group> groups_;
    QMap<QString, QString> licences_; // name -> resource path
};

} // namespace velmora
