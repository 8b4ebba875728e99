/*
 * Runs live voice across the UI thread and two workers. On the UI thread, onPeers() opens a
 * session, while onAudio() and the poll answers decode speech into queue_. The playback worker
 * drains that queue into a mixer line, and the capture worker filters microphone frames and posts
 * them back to the UI thread for sending. The atomics joined_ and micOn_ are the workers' stop
 * signals, so stop() and the destructor clear them before waiting. ref_ links the two workers:
 * what the line plays becomes the echo canceller's reference.
 */
#include "voice/Voice.h"

#include "net/Net.h"
#include "sound/AudioEngine.h"
#include "voice/Mulaw.h"
#include "voice/VoiceLine.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QUrlQuery>
#include <QtEndian>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace velmora {

namespace {

using namespace std::chrono_literals;

const QString noMicrophone =
    QStringLiteral("لا يوجد ميكروفون على هذا الحاسب. تعذر تشغيل الدردشة الصوتية");
const QString micFailed = QStringLiteral("الدردشة الصوتية: تعذر فتح الميكروفون");
const QString outputFailed = QStringLiteral("الدردشة الصوتية: تعذر تشغيل السماع");
const QString connected = QStringLiteral("تم الاتصال بالدردشة الصوتية");
const QString retrying = QStringLiteral("تعذر الاتصال، جارٍ إعادة المحاولة");
const QString cannotConnect =
    QStringLiteral("تعذر الاتصال بالدردشة الصوتية. جرّب مرة أخرى أو انتقل إلى شبكة أخرى");

// 960 samples of two bytes: 1920 bytes, or 60 ms at 16 kHz.
constexpr int frameBytes = Voice::FRAME * 2;
constexpr int lineBytes = 7680;

QAudioFormat lineFormat()
{
    QAudioFormat f;
    f.setSampleRate(Voice::RATE);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

// QAudioSource read in place from the capture thread, which owns it from open to close.
class DeviceMic final : public VoiceMic
{
public:
    explicit DeviceMic(QAudioDevice device) : chosen_(std::move(device)) {}
    bool available() override
    {
        // Settles the device that open() will use, so it has to be called first. The system
        // default is looked up anew each time.
        device_ = chosen_.isNull() ? QMediaDevices::defaultAudioInput() : chosen_;
        return !device_.isNull() && device_.isFormatSupported(lineFormat());
    }
    bool open() override
    {
        source_ = std::make_unique<QAudioSource>(device_, lineFormat());
        // Has to precede start(): a buffer size set on a running source has no effect.
        source_->setBufferSize(lineBytes);
        io_ = source_->start();
        return io_ && source_->error() == QAudio::NoError;
    }
    qint64 read(char* data, qint64 max) override
    {
        if (!io_ || source_->error() != QAudio::NoError)
            return -1;
        const qint64 got = io_->read(data, max);
        if (got == 0)
            QCoreApplication::processEvents(); // the device's own timers, on this thread
        return got;
    }
    void close() override
    {
        if (source_)
            source_->stop();
        // The source owns the device behind io_, so the pointer is dropped before the source is
        // destroyed.
        io_ = nullptr;
        source_.reset();
    }

private:
    const QAudioDevice chosen_;
    QAudioDevice device_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* io_ = nullptr;
};

} // namespace

std::unique_ptr<VoiceMic> deviceMic(const QAudioDevice& device)
{
    return std::make_unique<DeviceMic>(device);
}

Voice::Voice(Net& net, AudioEngine& audio, Clock& clock, VoiceHooks hooks)
    : net_(net), audio_(audio), clock_(clock), hooks_(std::move(hooks))
{
    if (!hooks_.makeMic)
        hooks_.makeMic = [] { return deviceMic(); };
}

Voice::~Voice()
{
    // Both loops test these flags, so the joins below can end. The workers must be gone before the
    // members they use are destroyed.
    joined_ = false;
    micOn_ = false;
    join(rec_);
    join(play_);
}

QByteArray Voice::doubleRate(const QByteArray& pcm8k)
{
    const qsizetype n = pcm8k.size() / 2;
    QByteArray out(n * 4, Qt::Uninitialized);
    const char* in = pcm8k.constData();
    char* o = out.data();
    // Samples 100, 200 become 100, 150, 200, 200: the last one has no successor and is repeated.
    // An odd trailing byte is left out.
    for (qsizetype i = 0; i < n; ++i) {
        const int cur = qFromLittleEndian<qint16>(in + 2 * i);
        const int next = i + 1 < n ? qFromLittleEndian<qint16>(in + 2 * i + 2) : cur;
        qToLittleEndian(qint16(cur), o + 4 * i);
        qToLittleEndian(qint16((cur + next) / 2), o + 4 * i + 2);
    }
    return out;
}

// ---- messages and commands (UI thread) ----

void Voice::onPeers(const J& m)
{
    if (roomId_.isEmpty() && hooks_.currentRoomId)
        roomId_ = hooks_.currentRoomId();
    if (roomId_.isEmpty())
        return;
    if (m.has(QStringLiteral("me")))
        mySeat_ = m.integer(QStringLiteral("me"), mySeat_);
    // Only the first peers message of a session resets its state. Later ones pass on to the calls
    // below, which start just what is not already running.
    if (!joined_) {
        lastSeq_ = 0;
        fails_ = 0;
        saidConnected_ = saidRetrying_ = saidFailed_ = false;
        queue_.clear();
        ++session_;
        joined_ = true;
    }
    try {
        ensure(play_, &Voice::playbackLoop);
        // Keeps a single chain of polls alive however many peers messages arrive.
        if (!polling_) {
            polling_ = true;
            poll();
        }
        if (micOn_)
            ensure(rec_, &Voice::captureLoop);
    } catch (const std::exception&) {
        hooks_.say(cannotConnect);
    }
}

void Voice::onAudio(const J& m)
{
    if (!joined_)
        return;
    // Strict decoding: one invalid character rejects the whole block instead of letting a damaged
    // part be played as noise.
    const QByteArray::FromBase64Result coded = QByteArray::fromBase64Encoding(
        m.str(QStringLiteral("d")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!coded || coded.decoded.isEmpty())
        return;
    const QByteArray& bytes = coded.decoded;
    QByteArray pcm(bytes.size() * 2, Qt::Uninitialized);
    // Each coded byte expands to one 16-bit sample, so 960 bytes give a block of 1920. These go
    // into the queue without the rate doubling that polled chunks need.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        qToLittleEndian(Mulaw::decodeOne(quint8(bytes[i])), pcm.data() + 2 * i);
    queue_.push(std::move(pcm));
    if (!saidConnected_)
        succeeded();
}

void Voice::setMic(bool on)
{
    // Set before the worker starts, as its loop would otherwise end at the first check. When no
    // session is open the flag is just remembered, and onPeers() starts the capture.
    micOn_ = on;
    if (on && joined_)
        ensure(rec_, &Voice::captureLoop);
    else if (!on)
        join(rec_);
}

void Voice::sync(const QList<int>& joinedSeats, int me)
{
    if (me >= 0)
        mySeat_ = me;
    // An unknown own seat or an empty seat list is not taken as having left, so neither ends the
    // session.
    if (joined_ && mySeat_ >= 0 && !joinedSeats.isEmpty() && !joinedSeats.contains(mySeat_))
        stop();
}

void Voice::stop()
{
    joined_ = false;
    micOn_ = false;
    // Only capture is waited for. Playback sees joined_ fall and leaves by itself, and ensure()
    // waits for it if a new session starts first.
    join(rec_);
    queue_.clear();
    lastSeq_ = 0;
    roomId_.clear();
    pollTimer_.cancel();
    polling_ = false;
}

// ---- threads ----

void Voice::ensure(Worker& worker, void (Voice::*body)())
{
    {
        std::lock_guard lock(worker.mutex);
        if (worker.looping)
            return;
    }
    // Not looping: either none ran, or one is on its way out (it checks its flags at least
    // every 120 ms), so the wait is short.
    join(worker);
    std::lock_guard lock(worker.mutex);
    // Marked before the thread starts, so that a second call in between finds the worker running
    // and does not replace it.
    worker.looping = true;
    worker.thread.reset(QThread::create([this, &worker, body] {
        (this->*body)();
        // The last thing the thread does, under the lock join() takes after waiting: this
        // orders all of its work before whatever follows the join, in a way every tool sees.
        std::lock_guard end(worker.mutex);
    }));
    worker.thread->start();
}

bool Voice::keepGoing(Worker& worker, bool go)
{
    std::lock_guard lock(worker.mutex);
    if (!go)
        worker.looping = false;
    return go;
}

void Voice::join(Worker& worker)
{
    // A thread that waited for itself would never return.
    if (!worker.thread || worker.thread.get() == QThread::currentThread())
        return;
    worker.thread->wait();
    {
        std::lock_guard ended(worker.mutex);
    }
    worker.thread.reset();
}

bool Voice::captureRunning() const
{
    std::lock_guard lock(const_cast<Worker&>(rec_).mutex);
    return rec_.looping;
}

bool Voice::playbackRunning() const
{
    std::lock_guard lock(const_cast<Worker&>(play_).mutex);
    return play_.looping;
}

void Voice::captureLoop()
{
    // The hooks run on this object's thread, so the worker queues the text there instead of
    // calling them directly.
    auto say = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { hooks_.say(text); }, Qt::QueuedConnection);
    };
    auto log = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { hooks_.logError(text); }, Qt::QueuedConnection);
    };
    std::unique_ptr<VoiceMic> mic = hooks_.makeMic();
    if (!mic || !mic->available()) {
        say(noMicrophone);
        micOn_ = false;
        // An early return has to clear looping too, or ensure() would take the worker for running
        // and never start it again.
        keepGoing(rec_, false);
        return;
    }
    if (!mic->open()) {
        log(micFailed);
        micOn_ = false;
        mic->close();
        keepGoing(rec_, false);
        return;
    }
    hp_.reset();
    gate_.reset();
    // Starting open, the gate would send a second and a half of the room's noise each time
    // the microphone opens; shut, it sends nothing until the player speaks.
    gate_.shut();
    agc_.reset();
    aec_.reset();
    // Reading begins at the ring's present end, so the canceller is not fed speech played before
    // the microphone opened.
    qint64 refRead = ref_.written();
    // Starts beyond the limit of 4 tested below, so nothing is sent until the gate first opens.
    int quiet = 99;
    std::vector<char> raw(frameBytes);
    std::vector<double> clean(FRAME);
    std::vector<qint16> samples(FRAME);
    QByteArray coded(FRAME, Qt::Uninitialized);
    auto live = [this] { return joined_.load() && micOn_.load(); };
    while (keepGoing(rec_, live())) {
        int have = 0;
        bool broken = false;
        // Builds a full frame from short reads. The flags are tested between reads, so a stop need
        // not wait for the frame to fill.
        while (have < frameBytes && live()) {
            const qint64 got = mic->read(raw.data() + have, frameBytes - have);
            if (got < 0) {
                broken = true;
                break;
            }
            if (got == 0)
                std::this_thread::sleep_for(5ms);
            have += int(got);
        }
        if (broken) {
            log(micFailed);
            micOn_ = false;
            // Goes back through keepGoing(), which finds micOn_ false and marks the worker as
            // leaving. A break here would skip that.
            continue;
        }
        // The flags fell in the middle of a frame: the part gathered is dropped and the loop
        // condition ends the loop.
        if (have < frameBytes)
            continue;
        double sum = 0.0;
        for (int i = 0; i < FRAME; ++i) {
            const double v = qFromLittleEndian<qint16>(raw.data() + 2 * i) / 32768.0;
            // One reference sample is taken for each microphone sample, which keeps the two
            // streams in step. The level is summed after the canceller, so the gate judges what is
            // left once echo is removed.
            const double e = aec_.process(hp_.process(v), ref_.pop(refRead));
            clean[size_t(i)] = e;
            sum += e * e;
        }
        const double rms = std::sqrt(sum / FRAME);
        const double g = gate_.next(rms);
        // The automatic gain advances only while the gate is nearly open, so background noise does
        // not shape its state. Other frames get a gain of 1.
        const double a = g > 0.9 ? agc_.next(rms) : 1.0;
        for (int i = 0; i < FRAME; ++i) {
            // Gain can push a sample out of range, and converting such a double to qint16 is
            // undefined, so it is clamped first.
            const double s = std::clamp(clean[size_t(i)] * g * a * 32768.0, -32768.0, 32767.0);
            samples[size_t(i)] = qint16(s); // toward zero
        }
        // Once the gate closes, four more quiet frames (240 ms) still go out, so word endings are
        // not cut. From the fifth on, nothing is sent.
        quiet = g < 0.03 ? quiet + 1 : 0;
        if (quiet > 4)
            continue;
        Mulaw::encode(samples.data(), FRAME, reinterpret_cast<quint8*>(coded.data()));
        const QString d = QString::fromLatin1(coded.toBase64());
        ++framesSent_;
        QMetaObject::invokeMethod(
            this,
            [this, d] {
                // Tested again because the session may have ended while this call was queued.
                if (joined_)
                    net_.send(QStringLiteral("vaudio"), J{{QStringLiteral("d"), d}});
            },
            Qt::QueuedConnection);
    }
    mic->close();
}

void Voice::playbackLoop()
{
    auto line = std::make_shared<VoiceLine>(AudioEngine::sampleRate, ref_);
    if (!audio_.add(line)) {
        QMetaObject::invokeMethod(
            this, [this] { hooks_.logError(outputFailed); }, Qt::QueuedConnection);
        // Nothing is heard for the rest of the session, but its blocks are still taken so the
        // queue does not hold stale speech for a later line.
        line.reset();
    }
    bool primed = false;
    auto ended = [this] { return !joined_.load(); };
    while (keepGoing(play_, joined_.load())) {
        // Playback starts once two blocks wait, which gives a cushion against uneven arrival. When
        // the queue stays empty for 120 ms the cushion is built again.
        if (!primed) {
            if (queue_.size() < 2) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            primed = true;
        }
        std::optional<QByteArray> block = queue_.take(120ms);
        if (!block) {
            primed = false;
            continue;
        }
        // Applied after the take: if 12 blocks still wait, the 4 oldest go and 8 remain behind the
        // one about to be played.
        queue_.trim(KEEP_BLOCKS);
        // A write is cut short only when the session ends, so this leads straight to the loop
        // condition and out.
        if (line && !line->write(*block, ended))
            continue;
        ++framesPlayed_;
    }
    if (line) {
        line->discard();
        audio_.remove(line.get());
    }
}

// ---- polling (UI thread) ----

void Voice::schedulePoll()
{
    if (!joined_) {
        polling_ = false;
        return;
    }
    // Armed again after an answer has been handled, so the interval runs from the answer and a
    // slow server does not collect overlapping requests.
    pollTimer_ = clock_.after(POLL_MS, [this] { poll(); });
}

void Voice::poll()
{
    if (!joined_) {
        polling_ = false;
        return;
    }
    // Without a room or a token there is nothing to ask for yet, but the timer is kept going so
    // that polling begins once both exist.
    if (roomId_.isEmpty() || net_.token().isEmpty()) {
        schedulePoll();
        return;
    }
    QUrl url(net_.base() + QStringLiteral("/voice/chunks"));
    QUrlQuery query;
    // Percent-encoded in full, so that no value can add a parameter of its own.
    query.addQueryItem(QStringLiteral("token"),
                       QString::fromLatin1(QUrl::toPercentEncoding(net_.token())));
    query.addQueryItem(QStringLiteral("room"),
                       QString::fromLatin1(QUrl::toPercentEncoding(roomId_)));
    query.addQueryItem(QStringLiteral("after"), QString::number(lastSeq_));
    url.setQuery(query);
    const quint64 session = session_;
    net_.http().get(
        url,
        [this, session](const HttpResult& result) {
            // Counted before the session check, so answers that are then dropped count as well.
            ++pollsAnswered_;
            if (session != session_ || !joined_)
                return;
            if (!result.ok() || result.status < 200 || result.status > 299) {
                failed();
            } else if (const std::optional<J> body = HttpClient::replyObject(result)) {
                const qint64 last = body->lng(QStringLiteral("last"), 0);
                // The position only moves forward: a missing or lower value must not cause chunks
                // already played to be fetched again.
                if (last > lastSeq_)
                    lastSeq_ = last;
                for (const Value& chunk : body->list(QStringLiteral("chunks"))) {
                    const J* c = chunk.object();
                    const Value* field = c ? c->find(QStringLiteral("d")) : nullptr;
                    const QString* d = field ? field->string() : nullptr;
                    // A malformed chunk is skipped by itself and the rest of the reply is still
                    // played.
                    if (!d)
                        continue;
                    const QByteArray::FromBase64Result pcm = QByteArray::fromBase64Encoding(
                        d->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                    if (!pcm || pcm.decoded.size() < 2)
                        continue;
                    // Polled chunks hold plain 8 kHz samples, while the queue carries 16 kHz.
                    queue_.push(doubleRate(pcm.decoded));
                }
                succeeded();
            }
            schedulePoll();
        },
        this);
}

void Voice::succeeded()
{
    fails_ = 0;
    if (!saidConnected_) {
        saidConnected_ = true;
        saidRetrying_ = saidFailed_ = false;
        hooks_.say(connected);
    }
}

void Voice::failed()
{
    ++fails_;
    // The third failure in a row announces a retry and the eighth a lost connection. The flags
    // stop further failures from repeating either message, and polling goes on regardless.
    if (fails_ >= 3 && !saidRetrying_) {
        saidRetrying_ = true;
        hooks_.say(retrying);
    } else if (fails_ >= 8 && saidRetrying_ && !saidFailed_) {
        saidFailed_ = true;
        hooks_.say(cannotConnect);
    }
}

} // namespace velmora
