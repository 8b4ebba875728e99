// Voice chat on the private sound server of the test services: frames from the server are
// heard on the null sink's monitor.

#include "audio/Monitor.h"
#include "net/Net.h"
#include "sound/AudioEngine.h"
#include "voice/Mulaw.h"
#include "voice/Voice.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace velmora;

class VoiceAudioTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test services' sound server (tests/support/with-services)");
    }

    void framesFromTheServerAreHeard()
    {
        test::Monitor monitor;
        QVERIFY(monitor.start());
        ManualClock clock;
        Net net(QStringList{QStringLiteral("http://127.0.0.1:9")}, clock);
        AudioEngine audio;
        Voice voice(net, audio, clock,
                    VoiceHooks{[](const QString&) {},
                               [](const QString&) {},
                               [] { return QStringLiteral("r1"); },
                               {}});
        voice.onPeers(J{});
        QByteArray frame(Voice::FRAME, Qt::Uninitialized);
        for (int block = 0; block < 20; ++block) {
            for (int i = 0; i < Voice::FRAME; ++i)
                frame[i] = char(Mulaw::encodeOne(
                    qint16(12000 * std::sin(6.283185307179586 * 500.0 * (block * Voice::FRAME + i) /
                                            16000.0))));
            voice.onAudio(J{{QStringLiteral("d"), QString::fromLatin1(frame.toBase64())}});
        }
        QVERIFY2(monitor.waitFor([&] { return monitor.peak(0) > 3000; }, 8000),
                 "the tone is heard");
        QTRY_VERIFY(voice.framesPlayed() >= 8);
        voice.stop();
    }
};

QTEST_GUILESS_MAIN(VoiceAudioTest)
#include "tst_voice_audio.moc"
