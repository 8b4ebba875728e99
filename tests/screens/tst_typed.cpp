// Whole numbers as the player types them: any of the three digit sets, and no number at all
// for what an int cannot hold.
#include "app/PlainText.h"
#include "screens/Typed.h"

#include <QTest>

using namespace velmora;

// Feeds fixed strings to the functions that read and tidy text and compares what comes back. Qt
// Test pairs a slot with the _data function of the same name and runs it once for each row of that
// table, so a new case needs just a new row. The latinDigits check has no table and runs once.
class TestTyped : public QObject
{
    Q_OBJECT

private slots:
    void wholeNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("value");
        QTest::newRow("Latin") << QStringLiteral("42") << true << 42;
        QTest::newRow("blanks around") << QStringLiteral(" \t7  ") << true << 7;
        QTest::newRow("Arabic-Indic") << QStringLiteral("٤٢") << true << 42;
        QTest::newRow("Eastern Arabic-Indic") << QStringLiteral("۴۲") << true << 42;
        QTest::newRow("mixed") << QStringLiteral("4٢") << true << 42;
        QTest::newRow("leading zeros") << QStringLiteral("007") << true << 7;
        QTest::newRow("plus") << QStringLiteral("+5") << true << 5;
        QTest::newRow("minus") << QStringLiteral("-5") << true << -5;
        QTest::newRow("the largest int") << QStringLiteral("2147483647") << true << 2147483647;
        // The digits 2147483648 do not fit an int, so the literal is made long long, negated there
        // and then narrowed to a value an int does hold.
        QTest::newRow("the smallest int")
            << QStringLiteral("-2147483648") << true << int(-2147483648LL);
        QTest::newRow("one past the largest") << QStringLiteral("2147483648") << false << 0;
        QTest::newRow("one past the smallest") << QStringLiteral("-2147483649") << false << 0;
        QTest::newRow("past the largest, Arabic-Indic")
            << QStringLiteral("٢١٤٧٤٨٣٦٤٨") << false << 0;
        // 4294967300 is 2^32 + 4, so arithmetic that wrapped at 32 bits would come back as a
        // believable 4.
        QTest::newRow("far past, wrapping to a small number in 32 bits")
            << QStringLiteral("4294967300") << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
        QTest::newRow("blanks") << QStringLiteral("   ") << false << 0;
        QTest::newRow("a sign alone") << QStringLiteral("-") << false << 0;
        QTest::newRow("two signs") << QStringLiteral("--3") << false << 0;
        QTest::newRow("blank inside") << QStringLiteral("1 2") << false << 0;
        QTest::newRow("a fraction") << QStringLiteral("2.5") << false << 0;
        QTest::newRow("Arabic decimal separator") << QStringLiteral("٢٫٥") << false << 0;
        // Unicode counts these as decimal digits too, so a reader that accepted any digit
        // character would wrongly take this row.
        QTest::newRow("full-width digits") << QStringLiteral("３") << false << 0;
        QTest::newRow("words") << QStringLiteral("أربعة") << false << 0;
    }

    void wholeNumber()
    {
        QFETCH(QString, typed);
        QFETCH(bool, read);
        QFETCH(int, value);
        const std::optional<int> n = velmora::wholeNumber(typed);
        // A failed QCOMPARE returns from the slot, so the optional is read below only when it does
        // hold a number.
        QCOMPARE(n.has_value(), read);
        if (read)
            QCOMPARE(*n, value);
    }

    // Other players' texts lose what would reorder or hide the text around them; the joiners
    // that Arabic and Persian spelling needs stay.
    void plainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("هدى 12") << QStringLiteral("هدى 12");
        // Left in, U+202E would display the letters after it backwards, and "gnp.exe" would look
        // like "exe.png".
        QTest::newRow("right-to-left override")
            << QStringLiteral("علي\u202Egnp.exe") << QStringLiteral("عليgnp.exe");
        QTest::newRow("embeddings and pop")
            << QStringLiteral("\u202Aa\u202Bb\u202C") << QStringLiteral("ab");
        QTest::newRow("isolates") << QStringLiteral("\u2066x\u2067y\u2068z\u2069")
                                  << QStringLiteral("xyz");
        QTest::newRow("marks") << QStringLiteral("\u200Fa\u200Eb\u061Cc") << QStringLiteral("abc");
        // Each control here becomes one space and runs are not merged: "\r\t" gives two spaces.
        QTest::newRow("line breaks and tabs")
            << QStringLiteral("one\ntwo\r\tthree") << QStringLiteral("one two  three");
        QTest::newRow("other controls")
            << QStringLiteral("a\u0007b\u001Bc\u0085d") << QStringLiteral("abcd");
        // U+200C is a format character like the overrides above, so dropping that whole category
        // would break this spelling.
        QTest::newRow("joiners stay")
            << QStringLiteral("می\u200Cخواهم") << QStringLiteral("می\u200Cخواهم");
        // The die is a surrogate pair in UTF-16, and both halves must survive.
        QTest::newRow("beyond the first plane")
            << QStringLiteral("🎲 نرد") << QStringLiteral("🎲 نرد");
    }
    void plainText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(velmora::plainText(text), shown);
    }

    void latinDigits()
    {
        // Both Arabic digit sets turn Latin within one text, while the letters, the spaces and the
        // 90 stay.
        QCOMPARE(velmora::latinDigits(u"رمز ٤٨٢١ و۷۸ و90"), QStringLiteral("رمز 4821 و78 و90"));
    }
};

QTEST_GUILESS_MAIN(TestTyped)
#include "tst_typed.moc"
