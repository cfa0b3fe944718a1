#pragma once
// One QApplication for the test program (offscreen), created on first use.

#include <chrono>
#include <functional>

class QApplication;
class QString;

namespace testsupport {

QApplication& App();

// Processes events until `done` holds or the time runs out; returns `done()`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Once the next modal box is open (bounded wait), stores its title and text and presses its
// default button. Call it before the step that opens the box.
void CatchWarning(QString& title, QString& text);

}  // namespace testsupport
