/*
 * Keeps the process-wide spdlog logger behind a mutex. Before configure runs, the first log call
 * builds a default that writes Warning and above to standard error. configure builds a new logger
 * with a console writer, plus an appending file writer when a log folder is given, and swaps it
 * in. log fetches the current logger under the lock and writes through it outside the lock.
 */
#include "Foundation/Core/BVLogger.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "Foundation/Core/BVFileIO.h"
#include "Foundation/Core/BVThreadSafety.h"

namespace {

spdlog::level::level_enum toSpd(BVLogLevel level) {
    switch (level) {
        case BVLogLevel::Debug: return spdlog::level::debug;
        case BVLogLevel::Info: return spdlog::level::info;
        case BVLogLevel::Warning: return spdlog::level::warn;
        case BVLogLevel::Error: return spdlog::level::err;
        case BVLogLevel::Off: return spdlog::level::off;
    }
    return spdlog::level::info;
}

struct Shared {
    BVMutex mutex;
    std::shared_ptr<spdlog::logger> logger BV_GUARDED_BY(mutex);
    std::string filePath BV_GUARDED_BY(mutex);
};

Shared& shared() {
    // Allocated and never deleted, so logging from static destructors still finds it.
    static Shared* s = new Shared();
    return *s;
}

std::shared_ptr<spdlog::logger> makeDefault() {
    auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("brenvik", console);
    logger->set_level(spdlog::level::warn);
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    return logger;
}

std::shared_ptr<spdlog::logger> current() {
    Shared& s = shared();
    BVLockGuard lock(s.mutex);
    // Built lazily by the first message that comes before configure.
    if (!s.logger) s.logger = makeDefault();
    return s.logger;
}

}  // namespace

namespace BVLogger {

void configure(const Configuration& c) {
    std::vector<spdlog::sink_ptr> sinks;
    spdlog::sink_ptr console;
    if (c.consoleIsStandardError) console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    else console = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    // Each writer filters at its own level: the console at consoleLevel and the file at level.
    console->set_level(toSpd(c.consoleLevel));
    sinks.push_back(console);

    std::string filePath;
    std::string failedPath;
    if (!c.logFolder.empty()) {
        const std::string& folder = c.logFolder;
        std::string path = BVFileIO::appendPathComponent(folder, c.applicationName + ".log");
        try {
            // A folder that cannot be made is thrown as spdlog's exception so it takes the same
            // path as a file that cannot be opened, and the logger is then built with the console
            // writer only.
            if (!BVFileIO::createDirectories(folder)) throw spdlog::spdlog_ex("cannot create " + folder);
            // false makes the writer append to the file rather than truncate it.
            auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
            file->set_level(toSpd(c.level));
            sinks.push_back(file);
            filePath = path;
        } catch (const spdlog::spdlog_ex&) {
            failedPath = path;
        }
    }
    auto logger = std::make_shared<spdlog::logger>("brenvik", sinks.begin(), sinks.end());
    // The logger's own level is the lower of the two, so neither writer loses messages. With level
    // Debug and consoleLevel Warning the logger passes Debug, the file keeps everything and the
    // console shows Warning and above.
    logger->set_level(toSpd(std::min(c.level, c.consoleLevel)));
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    // Every message at Info or above is flushed at once.
    logger->flush_on(spdlog::level::info);
    {
        Shared& s = shared();
        BVLockGuard lock(s.mutex);
        s.logger = logger;
        s.filePath = filePath;
    }
    // Reported after the lock is released and through the new logger, which has no file writer
    // here, so it reaches the console only.
    if (!failedPath.empty())
        logger->error("Failed to create file handle for file {}. Will write to stdout.", failedPath);
}

std::string logFilePath() {
    Shared& s = shared();
    BVLockGuard lock(s.mutex);
    return s.filePath;
}

// Answers false and leaves level unchanged on an unknown text; both "warn" and "warning" are
// accepted.
bool parseLevel(const std::string& text, BVLogLevel& level) {
    if (text == "debug") level = BVLogLevel::Debug;
    else if (text == "info") level = BVLogLevel::Info;
    else if (text == "warning" || text == "warn") level = BVLogLevel::Warning;
    else if (text == "error") level = BVLogLevel::Error;
    else if (text == "off") level = BVLogLevel::Off;
    else return false;
    return true;
}

// The message is passed as an argument to "{}" so that braces in it are not read as format fields.
void log(BVLogLevel level, const std::string& message) { current()->log(toSpd(level), "{}", message); }

}  // namespace BVLogger
