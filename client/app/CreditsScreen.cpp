/*
 * Turns the credits text and the files under :/licences into rows. The constructor parses the
 * credits once into groups and maps each licence name to its path, and rows() builds from that
 * stored state. A licence's text is read only when its row is pressed, then cut by paragraphs()
 * and shown as a further screen.
 */
#include "app/CreditsScreen.h"

#include "app/AppModules.h"
#include "app/QuickMenu.h"
#include "ui/Format.h"
#include "ui/Ui.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace velmora {

namespace {

// A licence's text as a screen: its paragraphs, one a row, read with the arrows.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

CreditsScreen::CreditsScreen(AppModules& modules)
    : AppScreen(modules, ScreenId::credits,
                QStringLiteral("مصدر في كل سطر وترخيصه، ثم نصوص التراخيص. للخروج Escape"))
{
    groups_ = groups(QuickMenu::creditsText());
    const QDir dir(QStringLiteral(":/licences"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        licences_.insert(name, dir.filePath(name));
}

QList<CreditsScreen::Group> CreditsScreen::groups(const QString& credits)
{
    QList<Group> out;
    // Maps a source and licence to the group's index in out; an index stays right when appending
    // moves the list's storage.
    QHash<QString, qsizetype> at;
    for (const QStringView line : QStringView(credits).split(u'\n')) {
        const QList<QStringView> cells = line.split(u" | ");
        // A file's path has no blanks: the header's own description of a line is no line.
        const QStringView file = cells.isEmpty() ? QStringView() : cells.at(0).trimmed();
        if (cells.size() != 6 || file.isEmpty() ||
            std::any_of(file.begin(), file.end(), [](QChar c) { return c.isSpace(); }))
            continue;
        const QString author = cells.at(2).trimmed().toString();
        const QString licence = cells.at(3).trimmed().toString();
        QString source = cells.at(4).trimmed().toString();
        // Without a source the author stands in, so such files are grouped by author and licence.
        if (source.isEmpty() || source == u"-")
            source = author;
        // A line feed cannot occur inside a cell, as the text was split at it, so two different
        // pairs never give the same key.
        const QString key = source + u'\n' + licence;
        auto found = at.constFind(key);
        if (found == at.cend()) {
            found = at.insert(key, out.size());
            out.append(Group{source, licence, {}, 0});
        }
        Group& group = out[*found];
        ++group.files;
        if (!author.isEmpty() && !group.authors.contains(author))
            group.authors.append(author);
    }
    return out;
}

QStringList CreditsScreen::paragraphs(const QString& text)
{
    // A line holding only blanks or tabs also separates paragraphs: "a\nb\n \nc" gives "a b" and
    // "c", since simplified() joins the wrapped lines.
    static const QRegularExpression blank(QStringLiteral("\\n[ \\t]*\\n"));
    QStringList out;
    for (const QString& part : text.split(blank)) {
        QString joined = part.simplified();
        if (!joined.isEmpty())
            out.append(joined);
    }
    return out;
}

QList<Row> CreditsScreen::rows()
{
    Ui& ui = m.ui();
    RowList r;
    if (groups_.isEmpty())
        r.btn(QStringLiteral("ملف التراخيص غير موجود"), {}, [] {});
    for (const Group& g : std::as_const(groups_)) {
        r.btn(fill(QStringLiteral("{source}، {licence}، {n} ملف"),
                   {{u"source", g.source}, {u"licence", g.licence}, {u"n", g.files}}),
              g.authors.join(QStringLiteral("، ")), [&ui, authors = g.authors] {
                  // The authors are captured by value, so the row does not depend on groups_ after
                  // it is built.
                  ui.say(QStringLiteral("المؤلفون: ") + authors.join(QStringLiteral("، ")), false);
              });
    }
    for (auto it = licences_.cbegin(); it != licences_.cend(); ++it) {
        r.btn(QStringLiteral("نص الترخيص ") + it.key(), {},
              [&ui, name = it.key(), path = it.value()] {
                  // A file that cannot be opened reads as empty text, which has no paragraphs, so
                  // the screen then has no rows.
                  const QStringList parts = paragraphs(readText(path));
                  ui.show(std::make_shared<SimpleScreen>(
                              name, QStringLiteral("فقرة في كل سطر. للخروج Escape"),
                              [parts] {
                                  // Runs when the new screen asks for its rows, after this press
                                  // has ended, hence the copy of parts.
                                  RowList text;
                                  for (const QString& part : parts)
                                      text.btn(part, {}, [] {});
                                  return text.take();
                              }),
                          true);
              });
    }
    return r.take();
}

} // namespace velmora
