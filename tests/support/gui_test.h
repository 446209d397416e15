// Helpers for tests that drive real windows on Qt's offscreen platform.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class QWidget;

// Makes the application (once) and the window layer; the calling thread is the UI thread.
void EnsureGuiApp();

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 3000);
// Runs the event loop for a while.
void RunEventsFor(int ms);

// Clicks a widget through its window, as a user would: modality applies.
void ClickWidget(QWidget* widget, QPoint pos = QPoint(-1, -1));

// Closes every window still shown after the deadline and fails the test: a failed assertion
// must not leave a modal loop waiting for ever. Lives as long as the test.
class ModalWatchdog final : public QObject {
  public:
    explicit ModalWatchdog(int deadlineMs = 8000);
    ~ModalWatchdog() override;

  private:
    void Fire();
};
