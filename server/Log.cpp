// SPDX-License-Identifier: GPL-3.0-or-later
#include "Log.h"

#include <QDateTime>
#include <QMutex>

#include <cstdio>

namespace velmora::server {

namespace {

// Holds what the log shares between threads; level and sink are read and written with the mutex
// held.
struct State
{
    QMutex mutex;
    LogLevel level = LogLevel::Info;
    std::function<void(const QString&)> sink;
};

State& state()
{
    // Built on the first call, so logging also works from other static initialisers.
    static State s;
    return s;
}

const char* nameOf(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return "error";
    case LogLevel::Warn:
        return "warn";
    case LogLevel::Info:
        return "info";
    case LogLevel::Debug:
        return "debug";
    }
    return "info";
}

} // namespace

void Log::setLevel(LogLevel level)
{
    QMutexLocker lock(&state().mutex);
    state().level = level;
}

LogLevel Log::level()
{
    QMutexLocker lock(&state().mutex);
    return state().level;
}

bool Log::enabled(LogLevel level)
{
    // A lower value is more severe: at Info (2), Warn (1) passes and Debug (3) does not.
    return int(level) <= int(Log::level());
}

void Log::setSink(std::function<void(const QString&)> sink)
{
    QMutexLocker lock(&state().mutex);
    state().sink = std::move(sink);
}

void Log::write(LogLevel level, const QString& text)
{
    State& s = state();
    // Held until the line is out, so lines from two threads cannot mix. A sink runs under this
    // lock, so it must not call back into Log: QMutex is not recursive.
    QMutexLocker lock(&s.mutex);
    if (int(level) > int(s.level))
        return;
    const QString line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' +
                         QString::fromLatin1(nameOf(level)) + u' ' + text;
    if (s.sink) {
        s.sink(line);
        return;
    }
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fflush(stderr);
}

std::optional<LogLevel> Log::levelNamed(const QString& name)
{
    // Matches the names nameOf prints, ignoring case: "WARN" gives Warn, "warning" gives nullopt.
    for (LogLevel l : {LogLevel::Error, LogLevel::Warn, LogLevel::Info, LogLevel::Debug}) {
        if (name.compare(QLatin1String(nameOf(l)), Qt::CaseInsensitive) == 0)
            return l;
    }
    return std::nullopt;
}

} // namespace velmora::server
