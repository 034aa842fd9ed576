/*
 * Drives the test application mostly by sending events straight to objects, so each helper's
 * effect has happened when it returns; only ProcessEventsUntil runs the event loop.
 */
#include "testkit/ui/QtTestKit.h"

#include <QAction>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimerEvent>
#include <QWidget>

namespace scope {

QApplication &TestApp() {
    // Static, as the application keeps referring to its arguments; it is made on the first call
    // only.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char *argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    return *static_cast<QApplication *>(QCoreApplication::instance());
}

bool ProcessEventsUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        // False only when the condition still fails after the time is up; each pass serves events
        // for at most 10 ms.
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void ExpireTimer(QTimer *timer) {
    // The event carries the timer's own id, which it checks before reacting.
    QTimerEvent e(timer->timerId());
    QCoreApplication::sendEvent(timer, &e);
}

void LeftClick(QWidget *w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

void LeftClick(QWidget *w) {
    LeftClick(w, QPointF(w->width() / 2, w->height() / 2));
}

void WindowSystemKey(QWindow *window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                     bool autoRepeat) {
    qt_handleKeyEvent(window, type, key, mods, QString(), autoRepeat);
}

void TypeAndEnter(QLineEdit *edit, const QString &text) {
    // The text is set at once, not typed key by key; only the Return press is sent, no release.
    edit->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
}

std::vector<std::string> MenuCaptions(const QMenu &menu) {
    std::vector<std::string> captions;
    for (const QAction *a : menu.actions())
        captions.push_back(a->isSeparator() ? "|" : a->text().toStdString());
    return captions;
}

} // namespace scope
