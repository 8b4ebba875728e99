#include "ScreenKit.h"
class TestStartTables : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestStartTables)
#include "tst_start_tables.moc"
