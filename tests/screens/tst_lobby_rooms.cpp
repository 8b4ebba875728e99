#include "ScreenKit.h"
class TestLobbyRooms : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestLobbyRooms)
#include "tst_lobby_rooms.moc"
