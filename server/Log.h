// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace velmora::server {

enum class LogLevel { Error, Warn, Info, Debug };

// The server's one log. Lines go to standard error, or to a sink a test installs. Nothing
// secret is ever handed to it: callers log names and ids, never passwords, tokens or bodies.
class Log
{
public:
    static void setLevel(LogLevel level);
    static LogLevel level();
    static bool enabled(LogLevel level);
    // Replaces standard error as the destination; an empty function restores it.
    static void setSink(std::function<void(const QString& line)> sink);
    static void write(LogLevel level, const QString& text);

    static std::optional<LogLevel> levelNamed(const QString& name);
};

inline void logError(const QString& text)
{
    Log::write(LogLevel::Error, text);
}
inline void logWarn(const QString& text)
{
    Log::write(LogLevel::Warn, text);
}
inline void logInfo(const QString& text)
{
    Log::write(LogLevel::Info, text);
}
inline void logDebug(const QString& text)
{
    if (Log::enabled(LogLevel::Debug))
        Log::write(LogLevel::Debug, text);
}

} // namespace velmora::server
