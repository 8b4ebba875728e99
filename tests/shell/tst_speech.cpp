// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestRoot.h"

#include "app/Cats.h"
#include "base/Settings.h"
#include "ui/Format.h"

#include <QAccessible>
#include <QLabel>

using namespace velmora;
using namespace velmora::test;

namespace {

// Checks what the program says, shows, logs and plays for announcements, categories and the log
// screen, and how it formats numbers and filled templates. The tests that need the program build
// their own TestRoot, drive it through calls or key presses, and then read its widgets or the
// speech and sounds collected in spoken and played. A function ending in _data supplies table
// rows, and Qt Test runs the function of the same name once for each of them. The fixture screen
// supplies one button and one input for the test that reads a whole screen aloud.
class LogScreenFixture : public Screen
{
public:
    QString title() const override { return QStringLiteral("شاشة"); }
    QList<Row> rows() override
    {
        RowList r;
        r.btn(QStringLiteral("ابدأ"), QStringLiteral("تلميح"), [] {});
        r.input(QStringLiteral("الاسم"), QStringLiteral("name"));
        return r.take();
    }
};

} // namespace

class TestSpeech : public QObject
{
    Q_OBJECT

private slots:
    void sayUpdatesTheStatusLabel()
    {
        TestRoot t;
        QLabel* status = t.ui().statusLabel();
        // Until something is said the label has a fixed accessible name, which the first
        // announcement replaces.
        QCOMPARE(status->accessibleName(), QStringLiteral("آخر إعلان"));
        t.ui().say(QStringLiteral("دورك"));
        QCOMPARE(status->text(), QStringLiteral("دورك"));
        QCOMPARE(status->accessibleName(), QStringLiteral("دورك"));
        QCOMPARE(status->accessibleDescription(), QStringLiteral("دورك"));
        QCOMPARE(t.ui().log(), QStringList{QStringLiteral("دورك")});
        // With false as the second argument the label still changes, but the log keeps its single
        // entry.
        t.ui().say(QStringLiteral("سر"), false);
        QCOMPARE(status->accessibleName(), QStringLiteral("سر"));
        QVERIFY2(t.ui().log().size() == 1, "an unrecorded announcement stays out of the log");
        // The reverse case: the log grows to two entries while the label keeps the text said
        // before.
        t.ui().logOnly(QStringLiteral("في السجل فقط"));
        QCOMPARE(status->text(), QStringLiteral("سر"));
        QCOMPARE(t.ui().log().size(), 2);
    }

    void logKeepsTheLast300()
    {
        TestRoot t(false);
        // One entry more than the log keeps. Numbered texts show which end is dropped: "1" is
        // gone, so the log runs from "2" to "301".
        for (int i = 1; i <= 301; ++i)
            t.ui().say(QString::number(i));
        QCOMPARE(t.ui().log().size(), 300);
        QCOMPARE(t.ui().log().first(), QStringLiteral("2"));
        QCOMPARE(t.ui().log().last(), QStringLiteral("301"));
    }

    // A long text is cut near the limit, at a space when there is one close by, never inside
    // a character's surrogate pair; the label, the screen reader and the log get the same.
    void longAnnouncementsAreCut_data()
    {
        const qsizetype limit = Ui::announcementLimit;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("said");
        const QString exact(limit, QChar(u'ب'));
        QTest::newRow("at the limit, whole") << exact << exact;
        QTest::newRow("no space: cut at the limit")
            << QString(limit + 1, QChar(u'ب')) << QString(limit, QChar(u'ب')) + Ui::cutMarker;
        // The spaces in the tail fall at indexes limit - 10, limit - 5 and limit + 1. The cut
        // belongs at limit - 5, the last one before the limit, so the first tail word is kept
        // whole and the second is dropped.
        const QString words = QString(limit - 10, QChar(u'ك')) + QStringLiteral(" كلمة طويلة جدا");
        QTest::newRow("at the last space before the limit")
            << words << QString(limit - 10, QChar(u'ك')) + QStringLiteral(" كلمة") + Ui::cutMarker;
        // The emoji takes two UTF-16 units, here at indexes limit - 1 and limit. A cut at the
        // limit would keep only the first half, so the expected text stops one unit earlier.
        const QString face = QStringLiteral("😀");
        QTest::newRow("a surrogate pair across the limit")
            << QString(limit - 1, QChar(u'x')) + face + QStringLiteral("yy")
            << QString(limit - 1, QChar(u'x')) + Ui::cutMarker;
    }

    void longAnnouncementsAreCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, said);
        TestRoot t;
        t.ui().say(text);
        QCOMPARE(t.ui().statusLabel()->text(), said);
        QCOMPARE(t.ui().statusLabel()->accessibleName(), said);
        QCOMPARE(t.spoken.last(), (Spoken{said, true}));
        QCOMPARE(t.ui().log().last(), said);
        // An entry that is logged without being spoken must get the same cut, or the full text
        // would now be last in the log.
        t.ui().logOnly(text);
        QCOMPARE(t.ui().log().last(), said);
    }

    // 300 entries of a text of megabytes take no more than 300 short ones: no entry holds on
    // to the long text's storage.
    void logMemoryIsBoundedByTheLimit()
    {
        TestRoot t(false);
        const QString huge(4 * 1024 * 1024, QChar(u'ع'));
        // Alternating the two calls puts entries from both paths in the log, and the count fills
        // it exactly.
        for (int i = 0; i < Ui::logLimit; ++i) {
            if (i % 2)
                t.ui().say(huge);
            else
                t.ui().logOnly(huge);
        }
        // Capacity is summed rather than size, because a string that was shortened in place has a
        // small size but can still own its old buffer.
        qsizetype held = 0;
        for (const QString& entry : t.ui().log())
            held += entry.capacity();
        QVERIFY2(held <= Ui::logLimit * (Ui::announcementLimit + Ui::cutMarker.size()),
                 qPrintable(QStringLiteral("the log holds %1 characters").arg(held)));
    }

    void announceScreenReadsEveryRow()
    {
        TestRoot t;
        t.ui().show(std::make_shared<LogScreenFixture>());
        t.ui().announceScreen();
        // The reading is the title, the button, the input with the word for field before its
        // label, and then the navigation help. The button's hint is not part of it, and the
        // reading is not recorded in the log.
        QCOMPARE(t.spoken.last(),
                 (Spoken{QStringLiteral("شاشة. ابدأ. حقل الاسم. للتنقل استخدم الأسهم، وللضغط زر "
                                        "المسافة أو الإدخال"),
                         false}));
    }

    void arNum_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Only the digits change; the minus sign, the dot and the letters stay as they are.
        QTest::newRow("minus twelve") << QString::number(-12) << QStringLiteral("-١٢");
        QTest::newRow("no digits") << QStringLiteral("بلا أرقام") << QStringLiteral("بلا أرقام");
        QTest::newRow("mixed") << QStringLiteral("v1.3 x90") << QStringLiteral("v١.٣ x٩٠");
        QTest::newRow("already Arabic") << QStringLiteral("٤٢") << QStringLiteral("٤٢");
    }
    void arNum()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(velmora::arNum(in), out);
    }

    void fillDoesNotReplaceInsideValues()
    {
        // The value of {from} itself looks like a placeholder. It must come out literally, so
        // values already put in may not be searched again for later names.
        QCOMPARE(fill(QStringLiteral("{from} يقول: {text}"),
                      {{u"from", QStringLiteral("{text}")}, {u"text", QStringLiteral("مرحبا")}}),
                 QStringLiteral("{text} يقول: مرحبا"));
        // Integer values are written with Arabic digits, and a placeholder with no value stays in
        // the text as it is.
        QCOMPARE(fill(QStringLiteral("{n} من {m} {unknown}"), {{u"n", 3}, {u"m", 10}}),
                 QStringLiteral("٣ من ١٠ {unknown}"));
    }

    void coinsLabel()
    {
        TestRoot t;
        QCOMPARE(t.ui().coinsLabel()->text(), QStringLiteral(" "));
        t.ui().setCoins(1250);
        QCOMPARE(t.ui().coinsLabel()->text(), QStringLiteral("العملات: ١٢٥٠"));
        QCOMPARE(t.ui().coinsLabel()->accessibleName(), QStringLiteral("العملات: ١٢٥٠"));
    }

    void categoryModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("spoken");
        QTest::addColumn<bool>("sound");
        QTest::newRow("0 speech and sound") << 0 << true << true;
        QTest::newRow("1 speech only") << 1 << true << false;
        QTest::newRow("2 sound only") << 2 << false << true;
        QTest::newRow("3 silent") << 3 << false << false;
        // A stored number outside 0 to 3 falls back to speech and sound, so a bad setting does not
        // silence the category.
        QTest::newRow("stored 7 acts as 0") << 7 << true << true;
        QTest::newRow("stored -1 acts as 0") << -1 << true << true;
    }
    void categoryModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, spoken);
        QFETCH(bool, sound);
        TestRoot t;
        t.root->settings().setInteger(QStringLiteral("cat_CHAT"), mode);
        t.root->cats().fileChat(QStringLiteral("سارة"), QStringLiteral("أهلا"));
        const QString line = QStringLiteral("سارة يقول: أهلا");
        // The line is logged in each mode, even the silent one; the mode decides only speech and
        // sound.
        QCOMPARE(t.ui().log(), QStringList{line});
        QCOMPARE(t.spoken.contains(Spoken{line, true}), spoken);
        QCOMPARE(t.played.contains(QStringLiteral("notify")), sound);
    }

    void eventTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("sound");
        using C = Cats::C;
        QTest::newRow("joined") << QStringLiteral("انضم علي") << int(C::JOIN) << "select";
        QTest::newRow("left") << QStringLiteral("غادر علي") << int(C::JOIN) << "select";
        QTest::newRow("went out") << QStringLiteral("خرج علي") << int(C::JOIN) << "select";
        QTest::newRow("voice") << QStringLiteral("فتح علي الميكروفون") << int(C::VOICE) << "toggle";
        // This text also mentions voice chat, but the joining verb decides the category.
        QTest::newRow("join wins over voice")
            << QStringLiteral("انضم علي إلى الدردشة الصوتية") << int(C::JOIN) << "select";
        // The category is the same as for an ordinary join but the sound differs, so the sound
        // cannot be looked up from the category alone.
        QTest::newRow("nitro") << QStringLiteral("انضم نيترو") << int(C::JOIN) << "power";
        QTest::newRow("goal") << QStringLiteral("دخل الهدف") << int(C::EVENT) << "goal";
        QTest::newRow("other") << QStringLiteral("بدأت الجولة") << int(C::EVENT) << "turn";
    }
    void eventTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, category);
        QFETCH(QString, sound);
        QCOMPARE(int(Cats::catOf(text)), category);
        QCOMPARE(Cats::eventSound(text), sound);
    }

    void joinInSpeechOnlyModeHasNoSound()
    {
        TestRoot t;
        t.root->cats().set(Cats::C::JOIN, AnnounceMode::speechOnly);
        t.root->cats().fileEvent(QStringLiteral("انضم علي"));
        QVERIFY(t.spoken.contains(Spoken{QStringLiteral("انضم علي"), true}));
        QVERIFY(t.played.isEmpty());
    }

    void categorySettingsNames()
    {
        TestRoot t(false);
        t.root->cats().set(Cats::C::RECONNECT, AnnounceMode::soundOnly);
        // The fallback -9 is not a valid mode, so reading 2 proves that the setting was really
        // stored under this name.
        QCOMPARE(t.root->settings().integer(QStringLiteral("cat_RECONNECT"), -9), 2);
        QVERIFY(!t.root->cats().autoVoice());
        t.root->cats().setAutoVoice(true);
        QVERIFY(t.root->settings().boolean(QStringLiteral("autovoice"), false));
        QCOMPARE(Cats::shownAs(Cats::C::INFO), QStringLiteral("معلومات عامة"));
        QCOMPARE(Cats::modeName(AnnounceMode::soundOnly), QStringLiteral("صوت فقط"));
    }

    void logScreenListsNewestFirst()
    {
        TestRoot t;
        for (const char* s : {"أول", "ثاني", "ثالث"})
            t.ui().logOnly(QString::fromUtf8(s));
        // Drops what was collected so far, so that played holds just the sounds of opening the log
        // screen.
        t.clearNotes();
        t.app().showLog();
        t.settle();
        QCOMPARE(t.played, (QStringList{QStringLiteral("page"), QStringLiteral("open")}));
        QCOMPARE(t.spoken.last().text, QStringLiteral("السجل. ٣ عناصر"));
        QStringList labels;
        for (QWidget* w : t.ui().focusables())
            labels.append(w->accessibleName());
        // Two command rows come before the entries, so entries start at index 2 and index 3 is the
        // second newest. Index 0 repeats the newest entry.
        QCOMPARE(labels, (QStringList{"آخر ما قيل", "امسح السجل كله", "ثالث", "ثاني", "أول"}));
        t.ui().focusables().at(3)->setFocus();
        t.press(Qt::Key_Return);
        // Reading an entry again is not recorded, otherwise each reading would push a new entry
        // into the log being read.
        QCOMPARE(t.spoken.last(), (Spoken{QStringLiteral("ثاني"), false}));
        t.ui().focusables().at(0)->setFocus();
        t.press(Qt::Key_Return);
        QCOMPARE(t.spoken.last(), (Spoken{QStringLiteral("ثالث"), false}));
    }

    void clearingTheLogTakesTwoPresses()
    {
        TestRoot t;
        t.ui().logOnly(QStringLiteral("قديم"));
        t.app().showLog();
        t.settle();
        const int depth = int(t.ui().stack().size());
        t.ui().focusables().at(1)->setFocus();
        t.press(Qt::Key_Return);
        t.settle();
        QCOMPARE(t.ui().log().last(), QStringLiteral("اضغط مرة أخرى لتأكيد مسح السجل"));
        // The rows are fetched again instead of reusing the earlier widget, since the stack has
        // grown by two screens once both presses are done.
        t.ui().focusables().at(1)->setFocus();
        t.press(Qt::Key_Return);
        t.settle();
        // The confirmation is logged after the clearing, so it is the only entry left; the earlier
        // prompt is gone too.
        QCOMPARE(t.ui().log(), QStringList{QStringLiteral("مسحت السجل")});
        QCOMPARE(int(t.ui().stack().size()), depth + 2);
        QVERIFY(!t.app().clearArmed);
    }

    void emptyLogScreen()
    {
        TestRoot t;
        t.app().showLog();
        t.settle();
        QCOMPARE(t.spoken.last().text, QStringLiteral("السجل. ٠ عناصر"));
        // The two command rows remain, and a placeholder row stands in for the entries.
        QCOMPARE(t.ui().focusables().size(), 3);
        QCOMPARE(t.ui().focusables().last()->accessibleName(), QStringLiteral("لا شيء هنا بعد"));
        t.ui().focusables().first()->setFocus();
        t.press(Qt::Key_Return);
        QCOMPARE(t.spoken.last(), (Spoken{QStringLiteral("لا شيء هنا بعد"), false}));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSpeech)
#include "tst_speech.moc"
