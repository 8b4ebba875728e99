// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Clips.h"

#include "sound/AudioEngine.h"
#include "sound/ClipLine.h"
#include "sound/WavReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

namespace velmora {

namespace {

using std::chrono::milliseconds;

// A write that finds no room for this long means nothing drains the line any more; an output
// still opening after this long will not be heard in time for the line either.
constexpr milliseconds writePatience{500};

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Folds spelling variants to one letter, so that an announcement and an index line written with
// different forms get the same key: 0x0623 and 0x0625 both become 0x0627.
char32_t folded(char32_t c)
{
    switch (c) {
    case 0x0623: // alef with hamza above
    case 0x0625: // alef with hamza below
    case 0x0622: // alef with madda
    case 0x0671: // alef wasla
        return 0x0627;
    case 0x0629: // teh marbuta
        return 0x0647;
    case 0x0649: // alef maksura
        return 0x064A;
    case 0x0624: // waw with hamza
        return 0x0648;
    case 0x0626: // yeh with hamza
        return 0x064A;
    default:
        return c;
    }
}

// These are removed outright before norm() sorts letters from the rest; a combining mark is not a
// letter and would otherwise become a space that splits its word.
bool dropped(char32_t c)
{
    return (c >= 0x064B && c <= 0x065F) || c == 0x0640 || c == 0x0670;
}

// Ids name files: only plain letters, digits and underscores may reach a path.
bool safeId(const QString& id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    return plain.match(id).hasMatch();
}

QString withSlash(QString root)
{
    if (!root.endsWith(u'/'))
        root += u'/';
    return root;
}

} // namespace

Clips::Clips(AudioEngine& engine, QString clipsRoot)
    : engine_(engine), root_(withSlash(std::move(clipsRoot)))
{}

// Without a worker there is no line to detach either. Otherwise the cut and quit_ end a line in
// progress, and the worker must have finished before the line leaves the engine and the members it
// uses are destroyed.
Clips::~Clips()
{
    if (!worker_)
        return;
    {
        std::lock_guard lock(lock_);
        quit_ = true;
        ++cutGeneration_;
    }
    wake_.notify_all();
    worker_->wait();
    engine_.remove(line_.get());
}

// Index lines and announcements both pass through here, so changing a rule changes both sides of
// the lookup. Case is kept: "Goal! 2-1" becomes "Goal 2 1". Text without letters or digits gives
// an empty key, which map() does not store.
QString Clips::norm(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (char32_t c : s.toUcs4()) {
        c = folded(c);
        if (dropped(c))
            continue;
        if (QChar::isLetter(c) || QChar::isDigit(c))
            out += QString::fromUcs4(&c, 1);
        else
            out += u' ';
    }
    return out.simplified();
}

QString Clips::idOf(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
    return QStringLiteral("c_") + QString::fromLatin1(digest.toHex().left(10));
}

// Built by the first caller while others wait in call_once; the table is not changed afterwards,
// so it is read without a lock. An index that cannot be opened leaves it empty for the life of the
// object, and play() then finds no recordings.
const QHash<QString, QString>& Clips::map()
{
    std::call_once(mapBuilt_, [this] {
        QFile file(root_ + QStringLiteral("index.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 2)
                continue;
            const QString key = norm(QString::fromUtf8(fields[0]));
            const QString id = QString::fromUtf8(fields[1]).trimmed();
            if (key.isEmpty() || id.isEmpty())
                continue;
            map_.insert(key, id); // a later line with the same key wins
        }
    });
    return map_;
}

bool Clips::has(const QString& text)
{
    return map().contains(norm(text));
}

// Takes a key already normalised. The mutex is not held during file access, so two threads may
// load the same recording; the later insert just replaces the earlier. A failed load is not
// remembered and is tried again at the next call.
std::optional<QByteArray> Clips::payload(const QString& key)
{
    {
        std::lock_guard lock(dataMutex_);
        const auto found = data_.constFind(key);
        if (found != data_.constEnd())
            return *found;
    }
    const auto entry = map().constFind(key);
    if (entry == map().constEnd() || !safeId(*entry))
        return std::nullopt;
    QFile file(root_ + *entry + QStringLiteral(".wav"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray whole = file.readAll();
    const std::optional<QByteArrayView> body = wavData(whole);
    if (!body)
        return std::nullopt;
    const QByteArray bytes = body->toByteArray();
    std::lock_guard lock(dataMutex_);
    data_.insert(key, bytes);
    return bytes;
}

void Clips::prewarm(const QStringList& lines)
{
    for (const QString& text : lines)
        (void)payload(norm(text));
}

bool Clips::play(const QString& text, bool critical)
{
    const QString key = norm(text);
    if (!payload(key))
        return false;
    // With nothing to play it on, the text must be spoken instead of lost.
    if (!engine_.ensureOutput())
        return false;
    startWorker();
    {
        std::lock_guard lock(lock_);
        const Offered result = offer(waiting_, key, critical);
        if (result.dropped)
            ++droppedLines_;
        if (result.cut)
            ++cutGeneration_;
        if (result.taken) {
            waitingText_ = text;
            enqueuedAtNs_ = nowNs();
        }
    }
    wake_.notify_all();
    return true;
}

void Clips::setUndelivered(Undelivered undelivered)
{
    std::lock_guard lock(undeliveredMutex_);
    undelivered_ = std::move(undelivered);
}

// With a critical line waiting, a normal one sets dropped alone and leaves the slot as it was.
// With a normal line waiting, a critical one sets all three flags: the old line is dropped, the
// new one is taken and the playing one is cut.
Clips::Offered Clips::offer(Slot& slot, const QString& key, bool critical)
{
    Offered result;
    if (slot.key) {
        result.dropped = true;
        if (slot.critical && !critical)
            return result; // the new normal line is the one discarded
    }
    slot.key = key;
    slot.critical = critical;
    result.taken = true;
    result.cut = critical;
    return result;
}

std::optional<QString> Clips::waitingKey()
{
    std::lock_guard lock(lock_);
    return waiting_.key;
}

void Clips::stop()
{
    std::shared_ptr<ClipLine> line;
    {
        std::lock_guard lock(lock_);
        waiting_ = {};
        ++cutGeneration_;
        line = line_;
    }
    // The generation must move before the line is emptied: write() checks it under the mutex
    // discard() takes, so no chunk of the cut line can slip in afterwards.
    if (line)
        line->discard();
    wake_.notify_all();
}

bool Clips::waitUntilIdle(int timeoutMs)
{
    std::unique_lock lock(lock_);
    return wake_.wait_for(lock, milliseconds(timeoutMs),
                          [this] { return !waiting_.key && !playing_; });
}

void Clips::startWorker()
{
    std::lock_guard lock(lock_);
    if (worker_)
        return;
    line_ = std::make_shared<ClipLine>(AudioEngine::sampleRate);
    // The line is a lasting input, so the engine accepts it in any output state. It is created
    // before the thread starts, so the worker can use line_ without the lock.
    engine_.add(line_);
    worker_.reset(QThread::create([this] { work(); }));
    worker_->setObjectName(QStringLiteral("commentary"));
    worker_->start();
}

void Clips::work()
{
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || waiting_.key.has_value(); });
        if (quit_)
            return;
        const QString key = *waiting_.key;
        const QString text = waitingText_;
        waiting_ = {};
        // Taken in the same hold of the lock as the line itself. A critical line's own cut was
        // counted when it was queued, so it stops the line before it and not itself.
        const quint64 generation = cutGeneration_.load();
        if (enqueuedAtNs_ >= 0)
            lastDispatchMs_ = (nowNs() - enqueuedAtNs_) / 1'000'000;
        playing_ = true;
        const std::optional<QByteArray> bytes = payload(key);
        lock.unlock();
        if (bytes && playNow(*bytes, generation) == Outcome::Undelivered) {
            std::lock_guard report(undeliveredMutex_);
            if (undelivered_)
                undelivered_(text);
        }
        lock.lock();
        playing_ = false;
        wake_.notify_all();
    }
}

bool Clips::awaitOutput(quint64 generation)
{
    const auto deadline = std::chrono::steady_clock::now() + writePatience;
    std::unique_lock lock(lock_);
    for (;;) {
        if (quit_ || cutSince(generation))
            return false;
        switch (engine_.backend().state()) {
        case AudioBackend::State::Running:
            return true;
        case AudioBackend::State::Closed:
            return false;
        case AudioBackend::State::Opening:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A cut or quit wakes this early; the backend does not notify wake_, so its state is
        // polled every 5 ms.
        wake_.wait_for(lock, milliseconds(5));
    }
}

// Feeds the line in 40 ms chunks, checking for a cut before each: 1000 bytes go as 480, 480 and
// 40. Played means all was queued; up to 200 ms may still be waiting in the line. A cut line
// counts as played, an undelivered one does not.
Clips::Outcome Clips::playNow(const QByteArray& bytes, quint64 generation)
{
    const auto cut = [this, generation] { return cutSince(generation); };
    // Without an output the line would pass in silence and be lost: it is spoken instead.
    if (!awaitOutput(generation)) {
        if (!cut())
            return Outcome::Undelivered;
        ++playedLines_;
        return Outcome::Cut;
    }
    const auto giveUp = [this, &cut] { return cut() || !engine_.isRunning(); };
    bool first = true;
    for (qsizetype at = 0; at < bytes.size(); at += chunkBytes) {
        if (cut())
            break;
        const QByteArrayView chunk =
            QByteArrayView(bytes).sliced(at, std::min<qsizetype>(chunkBytes, bytes.size() - at));
        const qint64 started = nowNs();
        const ClipLine::Written written = line_->write(chunk, giveUp, writePatience);
        // write() reports Cut both for a real cut and for an engine that stopped running; asking
        // cut() again tells the two apart.
        if (written == ClipLine::Written::TimedOut ||
            (written == ClipLine::Written::Cut && !cut())) {
            // The output went away, or nothing drains the line: what is left of it would
            // sound late or never. End it uncounted; its text is spoken instead.
            line_->discard();
            return Outcome::Undelivered;
        }
        if (first) {
            firstWriteMs_ = (nowNs() - started) / 1'000'000;
            first = false;
        }
    }
    ++playedLines_;
    return cut() ? Outcome::Cut : Outcome::Played;
}

} // namespace velmora
