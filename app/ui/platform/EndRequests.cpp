#include "platform/EndRequests.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace scope {

namespace {

constexpr int Caught[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's write end for the handler; a handler may only do what is async-signal-safe.
volatile sig_atomic_t WriteEnd = -1;

void OnSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request; non-blocking, the handler never waits.
    if (WriteEnd >= 0)
        (void)!write(WriteEnd, &byte, 1);
    errno = saved;
}

} // namespace

TEndRequests::TEndRequests(std::function<void(int)> onRequest, QObject *parent)
    : QObject(parent), OnRequest(std::move(onRequest)) {
    if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Pipe[0] = Pipe[1] = -1;
        return;
    }
    WriteEnd = Pipe[1];
    Notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &TEndRequests::Serve);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A slow system call of another thread goes on after the handler.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Caught); ++i) {
        struct sigaction &before = Before[i];
        sigaction(Caught[i], nullptr, &before);
        // Ignored when we were started (nohup, a background job): it stays ignored.
        if (before.sa_handler != SIG_IGN)
            sigaction(Caught[i], &action, nullptr);
    }
}

TEndRequests::~TEndRequests() {
    if (Notifier)
        for (size_t i = 0; i < std::size(Caught); ++i)
            sigaction(Caught[i], &Before[i], nullptr);
    WriteEnd = -1;
    delete Notifier;
    Notifier = nullptr;
    for (int &fd : Pipe)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
}

void TEndRequests::Serve() {
    unsigned char bytes[16];
    ssize_t n;
    while ((n = read(Pipe[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        for (ssize_t i = 0; i < n; ++i)
            if (OnRequest)
                OnRequest(bytes[i]);
}

} // namespace scope
