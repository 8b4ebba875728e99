// Unpacking an archive onto a real disk: what is written, what is skipped, where it stops.
#include "ZipFixture.h"

#include "core/Unpacker.h"
#include "core/WindowsPath.h"
#include "native/PosixFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <map>
#include <string>

using namespace velmora::setup;
using Method = ZipWriter::Method;

namespace {

// Every file and folder under root, relative, sorted; folders end in "/".
QStringList treeOf(const QString& root)
{
    QStringList found;
    // Hidden and System entries are listed too, so a stray dot file or broken link cannot go
    // unnoticed.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        found << (it.fileInfo().isDir() ? relative + '/' : relative);
    }
    found.sort();
    return found;
}

// Gives a marker rather than nothing when the file cannot be opened. Without it a missing file
// would compare equal to an empty one, and the checks on empty.cfg and empty.bin would pass for
// files never written.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The real disk, with a count of what unpacking asks of it.
class CountingFiles : public PosixFiles
{
public:
    std::map<std::string, int> folderCalls; // per path, createFolder and createFolders alike

    std::string createFolders(const std::string& path) override
    {
        // Counted before the call is passed on, so a request that fails or finds the folder
        // already there counts as well.
        ++folderCalls[path];
        return PosixFiles::createFolders(path);
    }
    bool createFolder(const std::string& path) override
    {
        ++folderCalls[path];
        return PosixFiles::createFolder(path);
    }
};

} // namespace

// Each test builds an archive in memory, unpacks it into an empty install folder under root_ and
// then looks at the disk. Reported paths are compared in the core's form, with backslashes; paths
// on disk go through Qt.
class TestSetupUnpack : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir root_;
    QString installPath_;       // on disk
    std::string installFolder_; // as the core names it

private slots:
    void init()
    {
        QVERIFY(root_.isValid());
        // Two levels below root_, so that a name climbing out with ".." still lands where treeOf()
        // can see it: "../escaped.txt" would become Local/escaped.txt.
        installPath_ = root_.filePath("Local/Velmora");
        installFolder_ = cleanPath(installPath_.toStdString());
        QVERIFY(QDir().mkpath(installPath_));
    }
    void cleanup()
    {
        // This deletes the root folder itself as well, so it is made again under the same path for
        // the next test or data row.
        QDir(root_.path()).removeRecursively();
        QDir().mkpath(root_.path());
    }

    void writesEveryEntryAndNothingOutside()
    {
        const auto bytes = makeZip([](ZipWriter& zip) {
            zip.addFolder("music/");
            zip.addBytes("music/a.mp3", bytesOf("mp3 bytes"), Method::Stored);
            zip.addBytes("app/deep/client.rcc", bytesOf("resources"),
                         Method::Deflated); // no folder entry
            zip.addBytes("runtime/conf/empty.cfg", {}, Method::Stored);
            zip.addFolder("runtime/legal/");
            zip.addBytes("../escaped.txt", bytesOf("x"), Method::Stored);
            // Climbs from app to Velmora to Local and then enters Velmora2, whose path begins with
            // the install folder's own, so a bare prefix comparison would let it pass.
            zip.addBytes("app/../../Velmora2/escaped.txt", bytesOf("x"), Method::Stored);
            // Has to be skipped altogether, not written into the install folder with its slash
            // dropped.
            zip.addBytes("/escaped.txt", bytesOf("x"), Method::Stored);
            zip.addFolder("../escaped-folder/");
        });
        std::string error;
        const auto archive = ZipArchive::open(bytes, error);
        QVERIFY2(archive, error.c_str());
        PosixFiles files;
        const UnpackResult result = unpack(*archive, installFolder_, files);
        // Skipped names are not failures: the run counts as complete although four of the nine
        // entries are left out.
        QVERIFY2(result.complete(), "every file should be writable");
        // Listed from root_, not from the install folder, so anything written beside Velmora would
        // show as an extra line.
        const QStringList expected = {"Local/",
                                      "Local/Velmora/",
                                      "Local/Velmora/app/",
                                      "Local/Velmora/app/deep/",
                                      "Local/Velmora/app/deep/client.rcc",
                                      "Local/Velmora/music/",
                                      "Local/Velmora/music/a.mp3",
                                      "Local/Velmora/runtime/",
                                      "Local/Velmora/runtime/conf/",
                                      "Local/Velmora/runtime/conf/empty.cfg",
                                      "Local/Velmora/runtime/legal/"};
        QCOMPARE(treeOf(root_.path()), expected);
        QCOMPARE(contentOf(installPath_ + "/app/deep/client.rcc"), QByteArray("resources"));
        QCOMPARE(contentOf(installPath_ + "/runtime/conf/empty.cfg"), QByteArray());
    }

    // The "damage" text selects the branch that changes the bytes. A text matching no branch would
    // leave the archive whole, and the row would fail on its outcome.
    void stopsAtADamagedEntry_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("damage");
        const auto stored = static_cast<int>(Method::Stored);
        const auto deflated = static_cast<int>(Method::Deflated);
        QTest::newRow("stored, a data byte flipped") << stored << "data";
        QTest::newRow("deflated, a data byte flipped") << deflated << "data";
        QTest::newRow("stored, local header signature flipped") << stored << "header";
        QTest::newRow("deflated, local header signature flipped") << deflated << "header";
        QTest::newRow("stored, local name length grown") << stored << "name length";
        QTest::newRow("stored, directory size one short") << stored << "size";
        QTest::newRow("deflated, directory size one short") << deflated << "size";
        QTest::newRow("deflated, directory size one more") << deflated << "size+1";
        QTest::newRow("deflated, directory CRC changed") << deflated << "crc";
        QTest::newRow("deflated, data cut short") << deflated << "compressed size";
        QTest::newRow("unknown method") << stored << "method";
        QTest::newRow("encrypted") << stored << "encrypted";
    }

    // The damaged file is the second of three; the local header of the first is 30 bytes
    // plus its name, then its content.
    void stopsAtADamagedEntry()
    {
        QFETCH(int, method);
        QFETCH(QString, damage);
        std::string content;
        // The numbers run 0, 919, 838, 757 and so on through all 1000 values before repeating,
        // 39,560 bytes in all. The deflated form has to stay longer than 116 bytes, as the "data"
        // damage reaches that far into it.
        for (int i = 0; i < 4000; ++i) {
            content += "frame " + std::to_string(i * 7919 % 1000) + "\n";
        }
        auto bytes = makeZip([&](ZipWriter& zip) {
            zip.addBytes("first.txt", bytesOf("first"), Method::Stored);
            zip.addBytes("app/victim.bin", bytesOf(content), static_cast<Method>(method));
            zip.addBytes("last.txt", bytesOf("last"), Method::Stored);
        });
        // 30 + 9 + 5 = 44, where the content of first.txt ends; the 5 is the length of "first".
        // The victim's data then starts at 44 + 30 + 14 = 88. Both sums hold only while the
        // fixture writes no extra fields or data descriptors.
        const std::size_t header = 30 + std::string("first.txt").size() + 5;
        const std::size_t data = header + 30 + std::string("app/victim.bin").size();
        // A directory record is 46 fixed bytes plus its name, so the victim's record begins 55
        // bytes into the directory.
        const std::size_t record = directoryOffset(bytes) + 46 + std::string("first.txt").size();
        // ZIP numbers are little-endian: the bytes 88 9A 00 00 read as 0x9A88, or 39,560. The top
        // byte is made unsigned first, since 0x80 or more shifted by 24 does not fit an int.
        const auto read32 = [&](std::size_t at) {
            return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                   (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
        };
        if (damage == "data") {
            for (std::size_t at = data + 100; at < data + 116; ++at) {
                bytes[at] ^= 0x5A;
            }
        } else if (damage == "header") {
            bytes[header] ^= 0x01;
        } else if (damage == "name length") {
            // The real name is 14 bytes long. With 15, a reader that goes by the local header
            // would start the data one byte late.
            patch16(bytes, header + 26, 15);
        } else if (damage == "size") {
            patch32(bytes, record + 24, read32(record + 24) - 1);
            // A stored entry whose two sizes disagree is refused for that alone. With both lowered
            // they still agree, and the checksum over 39,559 bytes has to show that one is
            // missing.
            if (method == static_cast<int>(Method::Stored)) {
                patch32(bytes, record + 20, read32(record + 20) - 1);
            }
        } else if (damage == "size+1") {
            patch32(bytes, record + 24, read32(record + 24) + 1);
        } else if (damage == "crc") {
            patch32(bytes, record + 16, read32(record + 16) ^ 1);
        } else if (damage == "compressed size") {
            // Only the first half of the deflate stream is left to the reader, so the input runs
            // out before the stream ends.
            patch32(bytes, record + 20, read32(record + 20) / 2);
        } else if (damage == "method") {
            // Only the directory's copy of the method changes while the local header still says
            // stored, so the directory's value has to count.
            patch16(bytes, record + 10, 12);
        } else if (damage == "encrypted") {
            patch16(bytes, record + 8, 1);
        }
        std::string error;
        const auto archive = ZipArchive::open(bytes, error);
        // The archive has to open despite the damage, which is noticed only when unpacking reaches
        // the entry.
        QVERIFY2(archive, error.c_str());
        PosixFiles files;
        const UnpackResult result = unpack(*archive, installFolder_, files);
        QCOMPARE(static_cast<int>(result.outcome),
                 static_cast<int>(UnpackResult::Outcome::Damaged));
        // The archive's "app/victim.bin" is reported with backslashes, in the entry name as in the
        // full path.
        QCOMPARE(result.entryName, std::string("app\\victim.bin"));
        QCOMPARE(result.path, joinPath(installFolder_, "app\\victim.bin"));
        // A file finished before the stop stays on disk; the failure does not undo it.
        QCOMPARE(contentOf(installPath_ + "/first.txt"), QByteArray("first"));
        QVERIFY2(!QFile::exists(installPath_ + "/last.txt"), "nothing after the damage is written");
    }

    // The counterpart to the damage rows: with the bytes left alone, stored, deflated and empty
    // entries all give a complete run.
    void theUndamagedArchiveUnpacksWhole()
    {
        const auto bytes = makeZip([](ZipWriter& zip) {
            zip.addBytes("app/stored.bin", bytesOf("stored content"), Method::Stored);
            zip.addBytes("app/deflated.bin", bytesOf("deflated content"), Method::Deflated);
            zip.addBytes("app/empty.bin", {}, Method::Deflated);
        });
        std::string error;
        const auto archive = ZipArchive::open(bytes, error);
        PosixFiles files;
        QVERIFY(unpack(*archive, installFolder_, files).complete());
        QCOMPARE(contentOf(installPath_ + "/app/deflated.bin"), QByteArray("deflated content"));
        QCOMPARE(contentOf(installPath_ + "/app/empty.bin"), QByteArray());
    }

    // A folder in the way stops the write whatever rights the process has; a read-only permission
    // would not stop a superuser.
    void stopsAtAFileItCannotCreate()
    {
        const auto bytes = makeZip([](ZipWriter& zip) {
            zip.addBytes("app/before.txt", bytesOf("before"), Method::Stored);
            zip.addBytes("app/held.txt", bytesOf("held"), Method::Stored);
            zip.addBytes("app/after.txt", bytesOf("after"), Method::Stored);
        });
        // A folder where the file should go cannot be opened as a file.
        QVERIFY(QDir().mkpath(installPath_ + "/app/held.txt"));
        std::string error;
        const auto archive = ZipArchive::open(bytes, error);
        PosixFiles files;
        const UnpackResult result = unpack(*archive, installFolder_, files);
        QCOMPARE(static_cast<int>(result.outcome),
                 static_cast<int>(UnpackResult::Outcome::Unwritable));
        QCOMPARE(result.path, joinPath(installFolder_, "app\\held.txt"));
        QCOMPARE(contentOf(installPath_ + "/app/before.txt"), QByteArray("before"));
        QVERIFY2(!QFile::exists(installPath_ + "/app/after.txt"),
                 "nothing after the failure is written");
    }

    void createsEachFolderOnce()
    {
        // Files in an order that leaves a folder and comes back to it, folders with and
        // without entries of their own, one level and four levels deep.
        const auto bytes = makeZip([](ZipWriter& zip) {
            zip.addFolder("runtime/");
            // Each round writes to bin and then to platforms below it, so an unpacker remembering
            // only the last folder would ask for them again in every round.
            for (int i = 0; i < 20; ++i) {
                zip.addBytes("runtime/bin/lib" + std::to_string(i) + ".dll", bytesOf("x"),
                             Method::Stored);
                zip.addBytes("runtime/bin/plugins/platforms/p" + std::to_string(i) + ".dll",
                             bytesOf("y"), Method::Deflated);
            }
            // Comes after its folder was already made on the way to platforms, and must not cause
            // a second request.
            zip.addFolder("runtime/bin/plugins/");
            zip.addBytes("top.txt", bytesOf("z"), Method::Stored);
            zip.addBytes("runtime/bin/last.dll", bytesOf("w"), Method::Stored);
        });
        std::string error;
        const auto archive = ZipArchive::open(bytes, error);
        QVERIFY2(archive, error.c_str());
        CountingFiles files;
        QVERIFY(unpack(*archive, installFolder_, files).complete());
        // Comparing whole maps checks the paths as well as the counts. runtime\bin has no entry of
        // its own and is still expected by itself: missing parents are asked for one level at a
        // time, not with a single call for the deepest path.
        const std::map<std::string, int> expected = {
            {joinPath(installFolder_, "runtime"), 1},
            {joinPath(installFolder_, "runtime\\bin"), 1},
            {joinPath(installFolder_, "runtime\\bin\\plugins"), 1},
            {joinPath(installFolder_, "runtime\\bin\\plugins\\platforms"), 1}};
        QVERIFY2(files.folderCalls == expected,
                 "each folder below the install folder should be asked for once, and nothing "
                 "above it");
        QCOMPARE(contentOf(installPath_ + "/runtime/bin/plugins/platforms/p19.dll"),
                 QByteArray("y"));
        QCOMPARE(contentOf(installPath_ + "/runtime/bin/last.dll"), QByteArray("w"));
    }

    void stopsAtAFileUnderAFolderItCannotCreate()
    {
        // A file where a folder should go: the folder cannot be made, so the file in it
        // cannot be written, and the run stops there.
        const auto bytes = makeZip([](ZipWriter& zip) {
            zip.addBytes("app", bytesOf("a file"), Method::Stored);
            zip.addBytes("app/inside.txt", bytesOf("never"), Method::Stored);
        });
        std::string error;
        const auto archive = ZipArchive::open(bytes, error);
        PosixFiles files;
        const UnpackResult result = unpack(*archive, installFolder_, files);
        QVERIFY2(!result.complete(), "a file under a folder that cannot exist cannot be written");
        QCOMPARE(int(result.outcome), int(UnpackResult::Outcome::Unwritable));
        // The failed folder is reported under the file that needed it, not under the folder's own
        // path.
        QCOMPARE(result.path, joinPath(installFolder_, "app\\inside.txt"));
        QCOMPARE(contentOf(installPath_ + "/app"), QByteArray("a file"));
    }

    void truncatesAnExistingFile()
    {
        // The old content is 29 bytes long and the new one 3. Without truncation the file would
        // read "newuch longer earlier content".
        QFile old(installPath_ + "/notes.txt");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("a much longer earlier content");
        old.close();
        const auto bytes = makeZip(
            [](ZipWriter& zip) { zip.addBytes("notes.txt", bytesOf("new"), Method::Deflated); });
        std::string error;
        const auto archive = ZipArchive::open(bytes, error);
        PosixFiles files;
        QVERIFY(unpack(*archive, installFolder_, files).complete());
        QCOMPARE(contentOf(installPath_ + "/notes.txt"), QByteArray("new"));
    }
};

// The tests need no application object, as they use only files and memory. The .moc include below
// is required because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestSetupUnpack)
#include "tst_setup_unpack.moc"
