/*
 * Redirects the logger into a temporary folder, at debug level and silent on the console, while a
 * capture lives, and reads back its log file.
 */
#include "tests/OptimizationModule/BVOptimizationTestSupport.h"

#include "Foundation/Core/BVLogger.h"

BVLogCapture::BVLogCapture() {
    BVLogger::Configuration c;
    c.logFolder = folder_.path();
    c.level = BVLogLevel::Debug;
    c.consoleLevel = BVLogLevel::Off;
    BVLogger::configure(c);
}

BVLogCapture::~BVLogCapture() { BVLogger::configure(BVLogger::Configuration{}); }

std::string BVLogCapture::text() const { return BVReadText(BVLogger::logFilePath()); }
