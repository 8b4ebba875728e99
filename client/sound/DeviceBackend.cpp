// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/DeviceBackend.h"

#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>

#include <vector>

namespace velmora {

// Lives on the backend's thread: owns the sink and pushes mixed frames into it.
class DeviceOutput : public QObject
{
public:
    explicit DeviceOutput(DeviceBackend& backend) : backend_(backend)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(DeviceBackend::tick);
        connect(&timer_, &QTimer::timeout, this, &DeviceOutput::pump);
    }

    // Runs on the audio thread, queued there by start(). The callbacks are stored before anything
    // can go wrong, because fail() reports through stopped_. A second call while a sink exists
    // changes nothing.
    void open(AudioBackend::Render render, AudioBackend::Stopped stopped)
    {
        if (sink_)
            return;
        render_ = std::move(render);
        stopped_ = std::move(stopped);

        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            fail();
            return;
        }
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setSampleFormat(QAudioFormat::Int16);
        format.setChannelCount(device.preferredFormat().channelCount() >= 2 ? 2 : 1);
        // 3 minus the count swaps 1 and 2, so the other layout is tried when the preferred one is
        // refused. If neither is supported the first choice is restored, and starting the sink
        // decides the outcome.
        if (!device.isFormatSupported(format))
            format.setChannelCount(3 - format.channelCount());
        if (!device.isFormatSupported(format))
            format.setChannelCount(device.preferredFormat().channelCount() >= 2 ? 2 : 1);

        sink_ = new QAudioSink(device, format, this);
        sink_->setBufferSize(format.bytesForDuration(
            std::chrono::microseconds(DeviceBackend::bufferLength).count()));
        io_ = sink_->start();
        if (!io_ || sink_->error() != QAudio::NoError) {
            fail();
            return;
        }
        connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && sink_ && sink_->error() != QAudio::NoError)
                fail();
        });
        // pump() divides by the frame size and passes the channel count to render_, so these are
        // set before the timer starts and the first block is pushed.
        channels_ = format.channelCount();
        bytesPerFrame_ = format.bytesPerFrame();
        maxFrames_ = std::max<qsizetype>(1, sink_->bufferSize() / bytesPerFrame_);
        backend_.state_ = AudioBackend::State::Running;
        timer_.start();
        pump();
    }

    void close()
    {
        timer_.stop();
        if (sink_) {
            // Disconnected first, or stop() could report its state change back into the handler
            // while the sink is being torn down.
            sink_->disconnect(this);
            sink_->stop();
            delete sink_;
            sink_ = nullptr;
            io_ = nullptr;
        }
    }

private:
    void pump()
    {
        if (!sink_ || !io_)
            return;
        // Whole frames only: in 16-bit stereo a frame is 4 bytes, so 1922 free bytes give 480
        // frames. The cap keeps a block within one sink buffer.
        const qsizetype frames = std::min(sink_->bytesFree() / bytesPerFrame_, maxFrames_);
        if (frames <= 0)
            return;
        block_.resize(size_t(frames) * size_t(channels_));
        render_(block_.data(), int(frames), channels_);
        io_->write(reinterpret_cast<const char*>(block_.data()), frames * bytesPerFrame_);
    }

    // Ends in Closed, the state from which start() can try again. The sink is released before the
    // state changes and stopped_ is called.
    void fail()
    {
        close();
        backend_.state_ = AudioBackend::State::Closed;
        if (stopped_)
            stopped_();
    }

    DeviceBackend& backend_;
    QTimer timer_{this};
    QAudioSink* sink_ = nullptr;
    QIODevice* io_ = nullptr;
    AudioBackend::Render render_;
    AudioBackend::Stopped stopped_;
    int channels_ = 1;
    int bytesPerFrame_ = 2;
    qsizetype maxFrames_ = 0;
    std::vector<qint16> block_;
};

DeviceBackend::DeviceBackend()
{
    // The platform's audio layer keeps its own objects on the thread that first asks for a
    // device; asking here puts them on the long-lived owner's thread, not the audio thread.
    QMediaDevices::defaultAudioOutput();
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("velmora-audio"));
    output_ = new DeviceOutput(*this);
    // The output has no parent, which moving it requires, and its timer is its child and moves
    // with it. Both then run on the audio thread.
    output_->moveToThread(thread_.get());
    thread_->start(QThread::TimeCriticalPriority);
}

DeviceBackend::~DeviceBackend()
{
    // The sink and timer belong to the audio thread, so closing and deleting are queued there
    // instead of done here.
    QMetaObject::invokeMethod(
        output_,
        [output = output_] {
            output->close();
            delete output;
        },
        Qt::QueuedConnection);
    thread_->quit();
    // A sound server that never answers can hold the thread inside the sink's open; the
    // process is ending then, so the thread is left behind rather than waited for.
    if (!thread_->wait(QDeadlineTimer(std::chrono::seconds(2))))
        (void)thread_.release();
}

// Attempts are spaced by retryInterval, counted from the last one that was let through. Of several
// threads calling at once, the exchange lets one move Closed to Opening; the others return without
// queuing an open.
void DeviceBackend::start(Render render, Stopped stopped)
{
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    State expected = State::Closed;
    const qint64 last = lastAttemptMs_.load();
    if (last >= 0 && now - last < retryInterval.count())
        return;
    if (!state_.compare_exchange_strong(expected, State::Opening))
        return;
    lastAttemptMs_ = now;
    QMetaObject::invokeMethod(
        output_,
        [output = output_, render = std::move(render), stopped = std::move(stopped)]() mutable {
            output->open(std::move(render), std::move(stopped));
        },
        Qt::QueuedConnection);
}

} // namespace velmora
