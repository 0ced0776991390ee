#include "interrupt.h"

#include <csignal>
#include <initializer_list>

namespace pk {

namespace {

volatile std::sig_atomic_t Pending = 0;

extern "C" void on_signal(int sig) {
    if (Pending) {
        // Asked twice: the default action (end of the process) at once.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    Pending = 1;
}

}  // namespace

void Interrupt_install() {
    Pending = 0;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls resume: a write cut short by the signal must
    // not look like a failed write.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void File_size_signal_ignore() { std::signal(SIGXFSZ, SIG_IGN); }

bool Interrupt_pending() { return Pending != 0; }

}  // namespace pk
