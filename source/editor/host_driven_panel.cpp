#include "editor/host_driven_panel.h"

#include "editor/window_system.h"

namespace dvq {

HostDrivenPanel::HostDrivenPanel(EditorController& controller, HostCallbacks& callbacks)
    : host(callbacks), panel(controller) {}

HostDrivenPanel::~HostDrivenPanel() { detach(); }

bool HostDrivenPanel::attach(void* parent) {
    detach();
#if !defined(_WIN32)
    // Without the host's timer nothing would ever draw: no thread of our own.
    if (!host.offersTimer()) return false;
    windowSystem().driveWindowsFromHost(true);
#endif
    if (!panel.open(parent) || !panel.isWindowOpen()) return false;
    timerRunning = host.offersTimer() && host.startTimer(DynamicsEditor::kTimerMilliseconds);
#if !defined(_WIN32)
    if (!timerRunning) {
        panel.close();
        return false;
    }
#endif
    const int descriptor = panel.eventDescriptor();
    if (descriptor >= 0 && host.watchDescriptor(descriptor)) watched = descriptor;
    return true;
}

void HostDrivenPanel::detach() {
    if (timerRunning) host.stopTimer();
    timerRunning = false;
    if (watched >= 0) host.unwatchDescriptor(watched);
    watched = -1;
    panel.close();
}

}  // namespace dvq
