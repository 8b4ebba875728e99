// What a low-vision player sees of the rows and fields: their pixels, read back from the
// window after typing, against the contrast a player needs (7:1).
#include "support/TestRoot.h"

#include "ui/Colours.h"
#include "ui/RowButton.h"

#include <QLineEdit>

using namespace velmora;
using namespace velmora::test;

namespace {

struct Reading
{
    double textContrast = 1;  // of the most distinct pixels against the background
    double textShare = 0;     // the part of the band drawn at 7:1 or more
    double frameContrast = 1; // of the frame's middle pixel against the window around it
};

// The middle band of the widget (clear of its frame), and its outermost pixel row against
// the window's margin.
Reading read(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect band(8, image.height() * 3 / 10, image.width() - 16, image.height() * 2 / 5);
    QHash<QRgb, int> counts;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background, -1))
            background = it.key();
    Reading reading;
    int distinct = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double contrast = colours::contrastRatio(QColor(it.key()), QColor(background));
        reading.textContrast = std::max(reading.textContrast, contrast);
        if (contrast >= 7)
            distinct += it.value();
    }
    reading.textShare = double(distinct) / (band.width() * band.height());
    const QColor edge(image.pixel(image.width() / 2, 0));
    const QColor around = widget->window()->grab(QRect(2, 2, 1, 1)).toImage().pixelColor(0, 0);
    reading.frameContrast = colours::contrastRatio(edge, around);
    return reading;
}

} // namespace

class TestFieldColours : public QObject
{
    Q_OBJECT

private slots:
    void typedTextStandsOut_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("field, focused") << "field focused";
        QTest::newRow("field, not focused") << "field";
        QTest::newRow("field, text selected") << "field selected";
        QTest::newRow("password field") << "password";
        QTest::newRow("row, focused") << "row focused";
        QTest::newRow("row, not focused") << "row";
    }

    void typedTextStandsOut()
    {
        QFETCH(QString, state);
        TestRoot t;
        const bool password = state == "password";
        t.ui().show(std::make_shared<SimpleScreen>(QStringLiteral("الدخول"), QString(), [password] {
            RowList rows;
            rows.input(QStringLiteral("الاسم"), QStringLiteral("name"), password);
            rows.btn(QStringLiteral("دخول"), QStringLiteral("يدخل إلى الحساب"), [] {});
            return rows.take();
        }));
        t.settle();
        auto* edit = t.ui().window()->findChild<QLineEdit*>();
        auto* row = t.ui().window()->findChild<RowButton*>();
        QVERIFY(edit && row);
        edit->setFocus();
        // 36 characters, Latin and Arabic, as a player types a name and a password.
        for (const QChar c : QStringLiteral("Player One سارة 2026 velmora mmwxyz!")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        QCOMPARE(edit->text().size(), 36);
        if (state == "field selected")
            edit->selectAll();
        if (state == "field" || state == "row focused")
            row->setFocus();
        if (state == "row")
            edit->setFocus();
        t.settle();
        const Reading reading = read(state.startsWith("row") ? static_cast<QWidget*>(row) : edit);
        QVERIFY2(reading.textContrast >= 7,
                 qPrintable(QString("the text stands at %1:1").arg(reading.textContrast)));
        QVERIFY2(reading.textShare > 0.005,
                 qPrintable(QString("only %1 of the band is text").arg(reading.textShare)));
        QVERIFY2(reading.frameContrast >= 7,
                 qPrintable(QString("the frame stands at %1:1").arg(reading.frameContrast)));
    }
};

QTEST_MAIN(TestFieldColours)
#include "tst_field_colours.moc"
