#pragma once
// One QApplication for the test program (offscreen), created on first use.

#include <chrono>
#include <functional>

class QApplication;

namespace testsupport {

QApplication& App();

// Processes events until `done` holds or the time runs out; returns `done()`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testsupport
