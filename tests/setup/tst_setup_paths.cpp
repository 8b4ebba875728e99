// SPDX-License-Identifier: GPL-3.0-or-later
// Path cleaning and the check that keeps archive entries inside the install folder.
#include "core/CommandLine.h"
#include "core/WindowsPath.h"

#include <QTest>

using namespace velmora::setup;

namespace {
// Written without a trailing separator; the tests add one where they need it, which is what
// separates a child from a sibling with a longer name.
const QString installFolder = QStringLiteral(R"(C:\Users\Jo\AppData\Local\Velmora)");
}

// Checks path functions that work on text alone, so Windows paths can be tested on any system. The
// table tests take their rows from the function of the same name ending in _data.
class TestSetupPaths : public QObject
{
    Q_OBJECT

private slots:
    void cleansPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("trailing separator") << R"(C:\Users\Jo\AppData\Local\)"
                                            << R"(C:\Users\Jo\AppData\Local)";
        QTest::newRow("trailing dot") << R"(C:\Users\Jo\AppData\Local\.)"
                                      << R"(C:\Users\Jo\AppData\Local)";
        QTest::newRow("forward and doubled separators") << "C:/Users//Jo/./AppData/Local"
                                                        << R"(C:\Users\Jo\AppData\Local)";
        QTest::newRow("dot dot") << R"(C:\Users\Jo\..\Al\AppData)"
                                 << R"(C:\Users\Al\AppData)";
        // The first dot dot removes "a"; the other two find nothing left above the drive root and
        // are dropped.
        QTest::newRow("dot dot stops at the drive root") << R"(C:\a\..\..\..\Windows)"
                                                         << R"(C:\Windows)";
        // The root keeps its separator, because "C:" alone means the current folder of that drive.
        QTest::newRow("drive root") << R"(C:\a\..)"
                                    << R"(C:\)";
        // Server and share together form the root, so no number of dot dots can remove the share
        // name.
        QTest::newRow("network share root") << R"(\\server\share\..\..\x)"
                                            << R"(\\server\share\x)";
        QTest::newRow("rooted without drive") << R"(\a\..\..\b)"
                                              << R"(\b)";
        // The first dot dot cancels "a". The second has neither a part to remove nor a root to
        // stop at, so dropping it would change the meaning.
        QTest::newRow("relative keeps leading dot dot") << R"(a\..\..\b)"
                                                        << R"(..\b)";
        // No separator may appear after the colon: C:b is relative to the current folder of drive
        // C, while C:\b is at its root.
        QTest::newRow("drive-relative") << R"(C:a\..\b)"
                                        << R"(C:b)";
        QTest::newRow("empty") << ""
                               << "";
    }
    void cleansPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, cleaned);
        QCOMPARE(QString::fromStdString(cleanPath(path.toStdString())), cleaned);
    }

    void placesEntriesInsideTheFolder_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("target"); // empty: the entry is skipped
        // Expected targets are full paths, so a row fails if an entry lands in the right subfolder
        // of the wrong place.
        const QString base = installFolder + '\\';
        QTest::newRow("file") << "app/client.rcc" << base + R"(app\client.rcc)";
        QTest::newRow("folder entry") << "music/" << base + "music";
        QTest::newRow("dot parts resolved") << "app/./x/../y.txt" << base + R"(app\y.txt)";
        QTest::newRow("backslash separators")
            << R"(runtime\bin\velmora.exe)" << base + R"(runtime\bin\velmora.exe)";
        // Dot dots alone do not disqualify an entry. This one climbs to Local, comes back into
        // Velmora and is judged by where it ends up.
        QTest::newRow("out and back in") << "app/../../Velmora/x.txt" << base + "x.txt";
        QTest::newRow("apostrophe and space")
            << "runtime/lib/Jo's data/n.txt" << base + R"(runtime\lib\Jo's data\n.txt)";
        QTest::newRow("Arabic name")
            << QString::fromUtf8("app/مكتبة.txt") << base + QString::fromUtf8(R"(app\مكتبة.txt)");
        // Windows reserves COM with a single digit, so COM10 is an ordinary name and must not be
        // refused.
        QTest::newRow("device-like longer name") << "app/COM10.txt" << base + R"(app\COM10.txt)";
        QTest::newRow("parent") << "../escape.txt"
                                << "";
        QTest::newRow("parent with backslash") << R"(..\escape.txt)"
                                               << "";
        QTest::newRow("deep parent") << "music/../../../../../../escape.txt"
                                     << "";
        // Resolves to a Velmora2 folder next to the install. Its text begins with the whole
        // install path, so a plain prefix comparison would accept it.
        QTest::newRow("prefix sibling") << "app/../../Velmora2/escape.txt"
                                        << "";
        QTest::newRow("sibling sharing the prefix") << "../Velmora.old/escape.txt"
                                                    << "";
        QTest::newRow("drive") << "C:/Windows/escape.txt"
                               << "";
        // With a drive letter the name no longer hangs below the install folder, even without a
        // separator after the colon.
        QTest::newRow("drive-relative") << "C:escape.txt"
                                        << "";
        QTest::newRow("other drive") << R"(D:\escape.txt)"
                                     << "";
        QTest::newRow("rooted") << "/escape.txt"
                                << "";
        QTest::newRow("rooted backslash") << R"(\Windows\escape.txt)"
                                          << "";
        QTest::newRow("network share") << R"(\\server\share\escape.txt)"
                                       << "";
        // On NTFS a colon after a file name addresses an alternate stream of that file, not a file
        // of its own.
        QTest::newRow("stream") << "app/readme.txt:hidden"
                                << "";
        QTest::newRow("console device") << "app/CON"
                                        << "";
        // A device name stays reserved with an extension and in either case, so nul.txt is refused
        // like NUL.
        QTest::newRow("device with extension") << "app/nul.txt"
                                               << "";
        QTest::newRow("serial device") << "app/com1.log"
                                       << "";
        // Windows drops a trailing dot or space when it opens a path, so the file would get
        // another name than the one that was checked.
        QTest::newRow("trailing dot") << "app/name."
                                      << "";
        QTest::newRow("trailing space") << "app/name "
                                        << "";
        QTest::newRow("wildcard") << "app/*.txt"
                                  << "";
        QTest::newRow("the folder itself") << "."
                                           << "";
        // The dot dot cancels "app" and leaves the install folder, which is no target for a file.
        QTest::newRow("the folder itself through a child") << "app/.."
                                                           << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void placesEntriesInsideTheFolder()
    {
        QFETCH(QString, entry);
        QFETCH(QString, target);
        const auto placed = entryTarget(installFolder.toStdString(), entry.toStdString());
        if (target.isEmpty()) {
            // value_or() keeps the message valid when nothing was placed, where reading the
            // optional directly would not be.
            QVERIFY2(!placed, qPrintable("entry " + entry + " should be skipped, not written to " +
                                         QString::fromStdString(placed.value_or(""))));
        } else {
            // A failed check leaves the function, so the optional is read below only when it holds
            // a path.
            QVERIFY2(placed,
                     qPrintable("entry " + entry + " should land inside the install folder"));
            QCOMPARE(QString::fromStdString(*placed), target);
        }
    }

    void skipsNamesThatAreNotUtf8()
    {
        // The bytes FF and FE never occur in valid UTF-8.
        QVERIFY2(!entryTarget(installFolder.toStdString(), "app/\xff\xfe.txt"),
                 "a name that is not UTF-8 has no Windows spelling and should be skipped");
        // C0 AF carries the bits of 2F, the slash, in two bytes instead of one. A lenient decoder
        // would turn it into a separator after the path had been checked.
        QVERIFY2(!entryTarget(installFolder.toStdString(), "app/\xc0\xaf.txt"),
                 "an overlong UTF-8 form of '/' should be skipped");
    }

    void insideNeedsTheWholeFolderAndASeparator_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::newRow("child") << installFolder + R"(\a)" << true;
        // The folder is not inside itself: something must follow the separator.
        QTest::newRow("the folder itself") << installFolder << false;
        QTest::newRow("prefix sibling") << installFolder + "2" << false;
        QTest::newRow("prefix sibling child") << installFolder + R"(2\a)" << false;
        // The comparison is by exact spelling, stricter than Windows, which usually ignores case.
        QTest::newRow("other case") << QString(installFolder).toLower() + R"(\a)" << false;
        QTest::newRow("parent") << R"(C:\Users\Jo\AppData\Local)" << false;
    }
    void insideNeedsTheWholeFolderAndASeparator()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(isInside(installFolder.toStdString(), path.toStdString()), inside);
    }

    void createsFoldersFromTheRootDown()
    {
        // Each folder comes after its parent, so creating them in this order works. The drive root
        // is left out, since it cannot be created.
        const std::vector<std::string> chain = folderChain(R"(C:\Users\Jo)");
        QCOMPARE(chain, (std::vector<std::string>{R"(C:\Users)", R"(C:\Users\Jo)"}));
        // The share is the root here, so the chain starts with the first folder below it.
        const std::vector<std::string> share = folderChain(R"(\\server\share\a)");
        QCOMPARE(share, (std::vector<std::string>{R"(\\server\share\a)"}));
        QCOMPARE(parentPath(R"(C:\Users\Jo\a.txt)"), std::string(R"(C:\Users\Jo)"));
        // A file directly under the drive has the root as its parent, again with its separator.
        QCOMPARE(parentPath(R"(C:\a.txt)"), std::string(R"(C:\)"));
    }

    void searchesOnlyAbsoluteFoldersOfPath()
    {
        const auto candidates =
            searchPathCandidates("C:\\Windows\\system32;;.\\here;relative\\bin;\"C:\\Program "
                                 "Files\\PS\";D:\\tools\\;\\rooted",
                                 "powershell.exe");
        const std::vector<std::string> expected = {R"(C:\Windows\system32\powershell.exe)",
                                                   R"(C:\Program Files\PS\powershell.exe)",
                                                   R"(D:\tools\powershell.exe)"};
        QVERIFY2(candidates == expected,
                 "PATH folders should be tried in order, quotes removed, relative ones left out");
    }
};

QTEST_APPLESS_MAIN(TestSetupPaths)
#include "tst_setup_paths.moc"
