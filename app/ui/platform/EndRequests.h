// The desktop's requests to end the program: SIGTERM (a session that logs out), SIGHUP (its terminal
// goes) and SIGINT (Ctrl+C). By default they kill the process and the session's settings are lost; caught,
// they become a call in the GUI thread that ends the program in order.
#pragma once

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace scope {

class TEndRequests : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on; each one calls the routine with its number, in the GUI thread's
    // event loop. Create it there, one at a time.
    explicit TEndRequests(std::function<void(int)> onRequest, QObject *parent = nullptr);
    // The signals take the actions they had before again.
    ~TEndRequests() override;
    TEndRequests(const TEndRequests &) = delete;
    TEndRequests &operator=(const TEndRequests &) = delete;

    // False when the signals could not be caught: they keep their default action.
    bool Catching() const { return Notifier != nullptr; }

private:
    void Serve();

    std::function<void(int)> OnRequest;
    QSocketNotifier *Notifier = nullptr;
    int Pipe[2] = {-1, -1};
    // SIGTERM, SIGHUP, SIGINT as they were; one that was ignored is not caught.
    struct sigaction Before[3] = {};
};

} // namespace scope
