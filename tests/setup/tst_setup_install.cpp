// The whole setup run on a real disk: a new install is checked in a folder of its own and
// swapped in, and every failure leaves the earlier install exactly as it was.
#include "ZipFixture.h"

#include "core/Installer.h"
#include "native/PosixFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <filesystem>
#include <set>

using namespace velmora::setup;
using Method = ZipWriter::Method;

namespace {

// The setup program's host on Linux, with renames that can be made to fail.
class DiskHost : public SetupHost
{
public:
    std::string localAppData;
    std::vector<std::uint8_t> archive;
    // The name is matched against the folder being moved, not its destination: "Velmora" blocks
    // moving the install aside, yet "Velmora.new" can still be renamed to it.
    std::set<std::string> failingRenames; // the folder names (last part) that cannot move
    QStringList printed;
    bool started = false;

    // Every variable but LOCALAPPDATA reads as empty, so the tests do not depend on the machine's
    // own environment.
    std::string variable(std::string_view name) override
    {
        return name == "LOCALAPPDATA" ? localAppData : std::string();
    }
    void print(std::string_view line) override
    {
        printed << QString::fromStdString(std::string(line));
    }
    void readLine() override {}
    void removeFolder(const std::string& path) override
    {
        // The error_code overload keeps a failed removal from throwing; a path that does not exist
        // is no error either.
        std::error_code ignored;
        std::filesystem::remove_all(PosixFiles::toPosix(path), ignored);
    }
    bool exists(const std::string& path) override
    {
        return std::filesystem::exists(PosixFiles::toPosix(path));
    }
    // Gives back an empty string on success and the reason as text on failure. The tests expect
    // that text inside the message setup prints.
    std::string renameFolder(const std::string& from, const std::string& to) override
    {
        const std::filesystem::path source = PosixFiles::toPosix(from);
        // Checked before the disk is touched, so a refused rename leaves both folders as they
        // were.
        if (failingRenames.contains(source.filename().string())) {
            return "Access is denied";
        }
        std::error_code error;
        std::filesystem::rename(source, PosixFiles::toPosix(to), error);
        return error ? error.message() : std::string();
    }
    std::string fileInUse(const std::string&) override { return {}; }
    // A view of the archive member: replacing or resizing the vector makes an earlier span
    // invalid.
    std::span<const std::uint8_t> payload() override { return archive; }
    bool runHidden(std::string_view, const std::vector<std::string>&) override { return true; }
    // Launches nothing and only remembers the call, so a test can tell whether setup got as far as
    // starting the client.
    void start(const std::string&, const std::vector<std::string>&, const std::string&) override
    {
        started = true;
    }
    // Folder and file creation go to the real disk through PosixFiles, so a path that cannot be
    // created fails with a genuine error.
    std::string createFolders(const std::string& path) override
    {
        return files.createFolders(path);
    }
    bool createFolder(const std::string& path) override { return files.createFolder(path); }
    std::unique_ptr<OutputFile> createFile(const std::string& path) override
    {
        return files.createFile(path);
    }

private:
    PosixFiles files;
};

// Every file (with its content) and folder under root, by relative path.
QMap<QString, QByteArray> treeOf(const QString& root)
{
    QMap<QString, QByteArray> found;
    // Hidden entries are listed too; otherwise a leftover dot file would escape the comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        if (it.fileInfo().isDir()) {
            // The trailing slash tells a folder from a file of the same name, and makes an empty
            // folder count when two trees are compared.
            found[relative + '/'] = {};
        } else {
            QFile file(it.filePath());
            file.open(QIODevice::ReadOnly);
            found[relative] = file.readAll();
        }
    }
    return found;
}

// A failed QVERIFY returns from this helper only. The test is marked as failed, but the calling
// function runs on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The order matters: the damaged entry case finds the record of app/velmora.rcc by stepping over
// that of music/theme.mp3, so these two must stay first and second.
std::vector<std::uint8_t> goodPayload()
{
    return makeZip([](ZipWriter& zip) {
        zip.addBytes("music/theme.mp3", bytesOf("new music"), Method::Stored);
        zip.addBytes("app/velmora.rcc", bytesOf("new resources"), Method::Deflated);
        zip.addBytes("runtime/bin/velmora.exe", bytesOf("new client"), Method::Deflated);
    });
}

} // namespace

// The tests share one temporary root and one host, and init() puts both back to a known state
// before each test function and each data row.
class TestSetupInstall : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir root_;
    QString local_;   // LOCALAPPDATA on disk
    QString install_; // its Velmora folder
    DiskHost host_;

    void useEarlierInstall()
    {
        writeFile(install_ + "/runtime/bin/velmora.exe", "old client");
        writeFile(install_ + "/app/velmora.rcc", "old resources");
        writeFile(install_ + "/uninstall.cmd", "old script");
        writeFile(install_ + "/saves/mine.txt", "the user's own file");
    }

private slots:
    void init()
    {
        QVERIFY(root_.isValid());
        // This deletes the root folder itself as well; the mkpath() below makes it again together
        // with Local.
        QDir(root_.path()).removeRecursively();
        local_ = root_.path() + "/Local";
        install_ = local_ + "/Velmora";
        QVERIFY(QDir().mkpath(local_));
        // A fresh host drops the printed lines, the failing renames and the started flag of the
        // previous row.
        host_ = DiskHost();
        host_.localAppData = local_.toStdString();
        host_.archive = goodPayload();
    }

    void replacesTheEarlierInstallWhole()
    {
        useEarlierInstall();
        // A staging folder from an interrupted run must neither block the new run nor leak its
        // file into the new install.
        writeFile(local_ + "/Velmora.new/stale.txt", "left by a run cut short");
        QCOMPARE(runSetup(host_), 0);
        const auto tree = treeOf(local_);
        // The pattern keeps top-level folders only: "Velmora/" matches, "Velmora/app/" does not
        // because of its second slash. A remaining Velmora.new or Velmora.old would make the list
        // longer.
        QCOMPARE(QStringList(tree.keys()).filter(QRegularExpression("^[^/]+/$")),
                 QStringList{"Velmora/"});
        QCOMPARE(tree.value("Velmora/runtime/bin/velmora.exe"), QByteArray("new client"));
        QCOMPARE(tree.value("Velmora/app/velmora.rcc"), QByteArray("new resources"));
        QVERIFY2(!tree.contains("Velmora/saves/mine.txt"), "a reinstall starts from scratch");
        // Only the start is compared here, enough to show that the old script was replaced; the
        // full text has a test of its own.
        QVERIFY(tree.value("Velmora/uninstall.cmd").startsWith("@echo off\r\n"));
        QVERIFY(host_.started);
    }

    void failuresKeepTheEarlierInstall_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("damaged entry") << "crc"
                                       << "The installer is damaged: app\\velmora.rcc is corrupt.";
        // The %1 stands for the install folder as setup prints it, which is known only once the
        // run is over.
        QTest::newRow("file that cannot be created")
            << "collision"
            << "Could not write %1.new\\app\\velmora.rcc\\inner";
        QTest::newRow("old folder cannot move aside")
            << "aside"
            << "Could not replace the earlier install: Access is denied. Close Velmora and run "
               "setup again.";
        QTest::newRow("new folder cannot move in")
            << "in"
            << "Could not replace the earlier install: Access is denied. Close Velmora and run "
               "setup again.";
    }

    void failuresKeepTheEarlierInstall()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        useEarlierInstall();
        if (failure == "crc") {
            // The second entry's CRC-32 in the central directory.
            const std::size_t record =
                directoryOffset(host_.archive) + 46 + std::string("music/theme.mp3").size();
            // A directory record has 46 fixed bytes before its name, and its CRC-32 sits at byte
            // 16. The first name has 15 characters, so the second record starts 61 bytes into the
            // directory and byte 77 is changed. One flipped bit is enough for a mismatch.
            host_.archive[record + 16] ^= 0x01;
        } else if (failure == "collision") {
            // The first entry makes velmora.rcc a file, so the second cannot have a folder of that
            // name to go into. The error comes from the disk after one entry was already written.
            host_.archive = makeZip([](ZipWriter& zip) {
                zip.addBytes("app/velmora.rcc", bytesOf("a file"), Method::Stored);
                zip.addBytes("app/velmora.rcc/inner", bytesOf("under a file"), Method::Stored);
            });
        } else if (failure == "aside") {
            host_.failingRenames = {"Velmora"};
        } else if (failure == "in") {
            // By this point the earlier install has been moved aside. Moving it back starts from
            // another folder name, so that rename is allowed and the old tree can return.
            host_.failingRenames = {"Velmora.new"};
        }
        // Taken over the whole parent folder, so a staging or set-aside folder left behind fails
        // the comparison as well as a change inside the install.
        const auto before = treeOf(local_);
        QCOMPARE(runSetup(host_), 1);
        // The second printed line names the folder in setup's own spelling, which differs from the
        // disk path; cutting the 14 characters of the prefix leaves the folder. value() gives an
        // empty string if the line is absent.
        const QString installFolder = host_.printed.value(1).mid(QString("Installing to ").size());
        QCOMPARE(host_.printed.value(host_.printed.size() - 2),
                 message.replace("%1", installFolder));
        QCOMPARE(host_.printed.last(), QString("Press Enter to close."));
        QCOMPARE(treeOf(local_), before);
        QVERIFY(!host_.started);
    }

    // A run stopped between its two renames left the only install aside: it is put back
    // before anything else, so a failing run still leaves it in place.
    void anInstallLeftAsideIsPutBack()
    {
        useEarlierInstall();
        // Only the install is recorded, since its parent is about to be changed on purpose.
        const auto before = treeOf(install_);
        QVERIFY(QDir(local_).rename("Velmora", "Velmora.old"));
        writeFile(local_ + "/Velmora.new/stale.txt", "left by a run cut short");
        // Lets the run get past the restore and fail at the last swap, so the install has to be
        // put back a second time.
        host_.failingRenames = {"Velmora.new"};
        QCOMPARE(runSetup(host_), 1);
        // One entry left means that the stale staging folder and Velmora.old are both gone.
        QCOMPARE(QDir(local_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"Velmora"});
        QCOMPARE(treeOf(install_), before);
    }
};

QTEST_APPLESS_MAIN(TestSetupInstall)
#include "tst_setup_install.moc"
