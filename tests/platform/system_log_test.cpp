// The system log's sink takes one line at a time, whichever threads log.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/system_log.h"

namespace {

// Eight writers log twenty lines each, 160 in all; the sleep widens the window in which a second
// entry would be counted as an overlap.
TEST(SystemLog, ASinkTakesOneLineAtATimeFromManyThreads) {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::string> lines; // no lock: the sink is never entered twice at once
    auto previous = Platform::setSystemLogSink([&](const std::string& line) {
        if (inside.fetch_add(1) != 0) ++overlaps;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        lines.push_back(line);
        inside.fetch_sub(1);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 20; ++i) Platform::systemLog("writer " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& writer : writers) writer.join();
    // The previous sink is restored before the checks, so a failing expectation leaves no sink
    // holding references to this test's locals.
    Platform::setSystemLogSink(previous);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(lines.size(), 160u);
}

// The nested call runs on the same thread while the delivery lock is held, so it only returns
// because that lock is recursive.
TEST(SystemLog, ASinkMayLogInTurn) {
    std::vector<std::string> lines;
    auto previous = Platform::setSystemLogSink([&](const std::string& line) {
        lines.push_back(line);
        if (line == "first") Platform::systemLog("second");
    });
    Platform::systemLog("first");
    Platform::setSystemLogSink(previous);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
}

} // namespace
