// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the payload archive in place: entries, folders, content and damage.
#include "ZipFixture.h"

#include "core/ZipArchive.h"

#include <QTest>

using namespace velmora::setup;
using Method = ZipWriter::Method;

namespace {

// Written by another ZIP implementation (Python's zipfile), with an archive comment:
// hello.txt stored, docs/ a folder, docs/abc.txt deflated ("abc" 100 times).
const std::string_view otherWriterZip(
    "\x50\x4b\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x21\x50\x18\xa7\x55\x7b\x0e\x00\x00\x00"
    "\x0e\x00\x00\x00\x09\x00\x00\x00\x68\x65\x6c\x6c\x6f\x2e\x74\x78\x74\x48\x65\x6c\x6c\x6f"
    "\x2c\x20\x77\x6f\x72\x6c\x64\x21\x0a\x50\x4b\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x21"
    "\x50\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x64\x6f\x63\x73\x2f"
    "\x50\x4b\x03\x04\x14\x00\x00\x00\x08\x00\x00\x00\x21\x50\x84\xb8\xc4\xd0\x09\x00\x00\x00"
    "\x2c\x01\x00\x00\x0c\x00\x00\x00\x64\x6f\x63\x73\x2f\x61\x62\x63\x2e\x74\x78\x74\x4b\x4c"
    "\x4a\x4e\x1c\x45\xc4\x21\x00\x50\x4b\x01\x02\x14\x03\x14\x00\x00\x00\x00\x00\x00\x00\x21"
    "\x50\x18\xa7\x55\x7b\x0e\x00\x00\x00\x0e\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x80\x01\x00\x00\x00\x00\x68\x65\x6c\x6c\x6f\x2e\x74\x78\x74\x50\x4b\x01\x02"
    "\x14\x03\x14\x00\x00\x00\x00\x00\x00\x00\x21\x50\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x01\x35\x00\x00\x00\x64\x6f"
    "\x63\x73\x2f\x50\x4b\x01\x02\x14\x03\x14\x00\x00\x00\x08\x00\x00\x00\x21\x50\x84\xb8\xc4"
    "\xd0\x09\x00\x00\x00\x2c\x01\x00\x00\x0c\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80"
    "\x01\x58\x00\x00\x00\x64\x6f\x63\x73\x2f\x61\x62\x63\x2e\x74\x78\x74\x50\x4b\x05\x06\x00"
    "\x00\x00\x00\x03\x00\x03\x00\xa4\x00\x00\x00\x8b\x00\x00\x00\x16\x00\x6d\x61\x64\x65\x20"
    "\x62\x79\x20\x61\x6e\x6f\x74\x68\x65\x72\x20\x77\x72\x69\x74\x65\x72",
    347);

// The whole content, or nothing when the reader reports a fault.
std::optional<std::string> readAll(const ZipArchive& archive, const ZipEntry& entry,
                                   std::size_t* chunks = nullptr)
{
    EntryReader reader;
    // A refusal to open and a fault found later both give nothing here; a test that has to tell
    // them apart opens an EntryReader itself.
    if (!reader.open(archive, entry)) {
        return std::nullopt;
    }
    std::string content;
    while (true) {
        const std::optional<Bytes> chunk = reader.next();
        if (!chunk) {
            return std::nullopt;
        }
        // An empty chunk marks the end, so the content is returned only when every chunk before it
        // came without a fault.
        if (chunk->empty()) {
            return content;
        }
        // Adds to the caller's number, which therefore has to start at 0; the empty end mark is
        // not counted.
        if (chunks) {
            ++*chunks;
        }
        content.append(reinterpret_cast<const char*>(chunk->data()), chunk->size());
    }
}

// The length of the name matters: its 9 bytes put the content at offset 39, which a row of
// reportsDamagedEntries() relies on.
std::vector<std::uint8_t> oneEntry(Method method, std::string_view content)
{
    return makeZip([&](ZipWriter& zip) { zip.addBytes("entry.bin", bytesOf(content), method); });
}

std::string repeated(std::size_t size)
{
    std::string text;
    // Whole lines are added until the size is reached and the surplus is cut: for 1000, 31 lines
    // make 1013 bytes. The line numbers let lost or swapped chunks show up, which identical lines
    // could hide.
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += "line " + std::to_string(i) + " of a long deflated entry\n";
    }
    text.resize(size);
    return text;
}

} // namespace

class TestSetupZip : public QObject
{
    Q_OBJECT

private slots:
    // A misreading of the format shared by ZipWriter and ZipArchive could pass the tests that use
    // both, so this one takes bytes from elsewhere.
    void readsAnotherWritersArchive()
    {
        std::string error;
        // The view was given its length explicitly, since the bytes contain zeros that would end a
        // plain C string. With a comment after the end record, the reader has to look for that
        // record further back than the last 22 bytes.
        const auto archive = ZipArchive::open(bytesOf(otherWriterZip), error);
        QVERIFY2(archive, ("an archive with a comment should open: " + error).c_str());
        const auto& entries = archive->entries();
        QCOMPARE(entries.size(), std::size_t(3));
        QCOMPARE(entries[0].name, std::string("hello.txt"));
        QCOMPARE(readAll(*archive, entries[0]), std::optional<std::string>("Hello, world!\n"));
        QVERIFY2(entries[1].folder, "docs/ should be a folder");
        QVERIFY2(!entries[2].folder, "docs/abc.txt should be a file");
        std::string abc;
        for (int i = 0; i < 100; ++i) {
            abc += "abc";
        }
        QCOMPARE(readAll(*archive, entries[2]), std::optional<std::string>(abc));
    }

    void readsStoredDeflatedAndEmptyContent_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("size");
        QTest::newRow("stored") << int(Method::Stored) << 1000;
        QTest::newRow("deflated") << int(Method::Deflated) << 1000;
        QTest::newRow("stored, empty") << int(Method::Stored) << 0;
        QTest::newRow("deflated, empty") << int(Method::Deflated) << 0;
        // The extra 17 bytes make the size odd, so it cannot divide into chunks of an even size
        // without a shorter one.
        QTest::newRow("stored, many chunks") << int(Method::Stored) << 3 * 1024 * 1024 + 17;
        QTest::newRow("deflated, many chunks") << int(Method::Deflated) << 3 * 1024 * 1024 + 17;
    }
    void readsStoredDeflatedAndEmptyContent()
    {
        QFETCH(int, method);
        QFETCH(int, size);
        const std::string content = repeated(static_cast<std::size_t>(size));
        const auto bytes = oneEntry(static_cast<Method>(method), content);
        std::string error;
        const auto archive = ZipArchive::open(bytes, error);
        QVERIFY2(archive, error.c_str());
        std::size_t chunks = 0;
        const auto read = readAll(*archive, archive->entries().front(), &chunks);
        // Compared inside QVERIFY2 so that a mismatch does not print the content. A failed read
        // holds no value and is unequal too.
        QVERIFY2(read == content, "the content should come back byte for byte");
        // For 3,145,745 bytes the quotient is 12, so fewer than 12 chunks fail. For sizes 1000 and
        // 0 it is 0 and the check asks for nothing.
        QVERIFY2(chunks >= static_cast<std::size_t>(size) / (256 * 1024),
                 "a large entry should arrive in chunks, not in one piece");
    }

    void tellsFoldersFromFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("madeBy");
        QTest::addColumn<uint>("attributes");
        QTest::addColumn<bool>("folder");
        // The high byte is the host system, 3 for Unix and 0 for MS-DOS; the low byte is the ZIP
        // version, 20 for 2.0. Together 3 << 8 | 20 gives 788.
        const int unix = 3 << 8 | 20;
        const int msDos = 0 << 8 | 20;
        // A Unix host keeps the file mode in the upper 16 bits. The u suffix is needed, as 0100644
        // << 16 does not fit a signed int.
        QTest::newRow("Unix folder mode") << "bin" << unix << (0040755u << 16) << true;
        QTest::newRow("Unix file mode") << "bin" << unix << (0100644u << 16) << false;
        // MS-DOS attributes sit in the low byte, where 0x10 is the folder bit.
        QTest::newRow("MS-DOS folder attribute") << "bin" << msDos << 0x10u << true;
        QTest::newRow("MS-DOS file") << "bin" << msDos << 0x20u << false;
        // The same attributes as in the Unix folder row give the opposite answer, because the host
        // decides which half is read.
        QTest::newRow("MS-DOS host ignores a Unix-looking high word")
            << "bin" << msDos << (0040755u << 16) << false;
        QTest::newRow("trailing slash") << "bin/" << msDos << 0u << true;
    }
    void tellsFoldersFromFiles()
    {
        QFETCH(QString, name);
        QFETCH(int, madeBy);
        QFETCH(uint, attributes);
        QFETCH(bool, folder);
        const auto bytes = makeZip([&](ZipWriter& zip) {
            zip.addBytes(name.toStdString(), {}, Method::Stored,
                         {static_cast<std::uint16_t>(madeBy), attributes});
        });
        std::string error;
        const auto archive = ZipArchive::open(bytes, error);
        QVERIFY2(archive, error.c_str());
        QCOMPARE(archive->entries().front().folder, folder);
    }

    void rejectsArchivesItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto valid = oneEntry(Method::Deflated, "some content");
        const QByteArray good(reinterpret_cast<const char*>(valid.data()), qsizetype(valid.size()));
        // The end record is 22 bytes long when no comment follows it, so it starts here, and the
        // offsets below count from this point.
        const qsizetype end = good.size() - 22;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("too short") << QByteArray("PK\x05\x06", 4);
        QTest::newRow("not an archive") << QByteArray(4096, 'x');
        QTest::newRow("end record cut off") << good.left(good.size() - 5);
        QByteArray pastEnd = good;
        // The headers take 116 bytes and the content adds little, so 0xF0, or 240, lies past the
        // end.
        pastEnd[end + 16] = char(0xF0); // directory offset beyond the archive
        QTest::newRow("directory outside") << pastEnd;
        QByteArray moreEntries = good;
        // Both counts, for this disk and in total, are raised so that they still agree; only the
        // single record actually present contradicts them.
        moreEntries[end + 8] = 2;
        moreEntries[end + 10] = 2;
        QTest::newRow("more entries than the directory holds") << moreEntries;
        QByteArray badEntry = good;
        badEntry[qsizetype(directoryOffset(valid))] = 'X';
        QTest::newRow("directory entry signature") << badEntry;
        QByteArray split = good;
        // A disk number other than 0 says that the archive is spread over several disks.
        split[end + 4] = 1;
        QTest::newRow("split archive") << split;
        QByteArray zip64 = good;
        // An offset of all ones is the format's sign that the real value stands in a ZIP64 record.
        zip64[end + 16] = zip64[end + 17] = zip64[end + 18] = zip64[end + 19] = char(0xFF);
        QTest::newRow("ZIP64 marker") << zip64;
    }
    void rejectsArchivesItCannotRead()
    {
        QFETCH(QByteArray, bytes);
        std::string error;
        const auto archive = ZipArchive::open(
            {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())},
            error);
        QVERIFY2(!archive, "a damaged archive should not open");
        QVERIFY2(!error.empty(), "the failure should come with a description");
    }

    // Each case damages the one entry of a valid archive, at a byte offset in its local
    // header or in its directory record. "opens" says whether its content can be opened at
    // all, "reads" whether reading it to the end then succeeds.
    void reportsDamagedEntries_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("inDirectory");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("width");
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("reads");
        const int stored = int(Method::Stored);
        const int deflated = int(Method::Deflated);
        // Directory record: 8 flags, 10 method, 16 CRC, 20 compressed size, 24 size.
        QTest::newRow("local header signature")
            << stored << false << 0 << 32 << 0u << false << false;
        QTest::newRow("unknown method") << stored << true << 10 << 16 << 12u << false << false;
        QTest::newRow("encrypted") << stored << true << 8 << 16 << 1u << false << false;
        // The compressed size becomes 5 while the size stays 5000. Stored content has to have the
        // same length in both, so the entry is refused before any reading.
        QTest::newRow("stored sizes disagree")
            << stored << true << 20 << 32 << 5u << false << false;
        QTest::newRow("data past the directory")
            << deflated << true << 20 << 32 << 0x100000u << false << false;
        // A checksum can be judged only once the whole content has been read, so opening succeeds
        // and reading fails.
        QTest::newRow("wrong CRC, stored")
            << stored << true << 16 << 32 << 0x12345678u << true << false;
        QTest::newRow("wrong CRC, deflated")
            << deflated << true << 16 << 32 << 0x12345678u << true << false;
        // The directory now promises 3 bytes while the stream yields 5000, which shows only during
        // decompression.
        QTest::newRow("longer than the directory says")
            << deflated << true << 24 << 32 << 3u << true << false;
        // The first deflate byte (after the 30-byte header and the 9-byte name): block type 3.
        QTest::newRow("corrupt deflate data")
            << deflated << false << 39 << 8 << 0xFFu << true << false;
        // Width 0 matches no branch below and changes nothing, so this row shows that the other
        // failures come from the damage.
        QTest::newRow("intact") << deflated << false << 0 << 0 << 0u << true << true;
    }
    void reportsDamagedEntries()
    {
        QFETCH(int, method);
        QFETCH(bool, inDirectory);
        QFETCH(int, offset);
        QFETCH(int, width);
        QFETCH(uint, value);
        QFETCH(bool, opens);
        QFETCH(bool, reads);
        auto bytes = oneEntry(static_cast<Method>(method), repeated(5000));
        // With a single entry the local header lies at 0 and its record is the first in the
        // directory, so no name lengths have to be added.
        const std::size_t at = (inDirectory ? directoryOffset(bytes) : 0) + std::size_t(offset);
        // In the deflate row, 0xFF sets the final-block bit and both type bits, and the format
        // defines no block of type 3.
        if (width == 8) {
            bytes[at] = static_cast<std::uint8_t>(value);
        } else if (width == 16) {
            patch16(bytes, at, static_cast<std::uint16_t>(value));
        } else if (width == 32) {
            patch32(bytes, at, value);
        }
        std::string error;
        const auto archive = ZipArchive::open(bytes, error);
        // Wrong values within a record do not keep the archive from opening; they are judged for
        // the entry, in open() or while reading.
        QVERIFY2(archive, ("the directory itself is intact and should open: " + error).c_str());
        EntryReader reader;
        QCOMPARE(reader.open(*archive, archive->entries().front()), opens);
        // readAll() uses a reader of its own, so the one above does not influence it. It also
        // opens the entry first, so a row with "opens" false needs "reads" false as well.
        QCOMPARE(readAll(*archive, archive->entries().front()).has_value(), reads);
    }
};

QTEST_APPLESS_MAIN(TestSetupZip)
#include "tst_setup_zip.moc"
