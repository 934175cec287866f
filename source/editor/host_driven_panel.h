// The panel in a window its host drives, for formats whose hosts promise to
// call back (CLAP's timers and descriptor watch, VST 3's run loop, the LV2
// UI's idle calls). On X11 the window then has no thread of its own: each
// call back handles the waiting events and a due frame on the host's
// thread, so every call to the host is made there too. Win32 delivers the
// window's messages on the host's thread by itself; a host timer, where one
// is offered, only brings the host's own value changes to the panel sooner.
#pragma once

#include "editor/dynamics_editor.h"

namespace dvq {

class HostDrivenPanel {
public:
    // How the host calls back, in its format's own calls.
    class HostCallbacks {
    public:
        virtual bool offersTimer() const = 0;
        // A timer every period; false when the host refuses one.
        virtual bool startTimer(unsigned milliseconds) = 0;
        virtual void stopTimer() = 0;
        // Calls back when the descriptor is readable; false when not watched.
        virtual bool watchDescriptor(int descriptor) = 0;
        virtual void unwatchDescriptor(int descriptor) = 0;

    protected:
        ~HostCallbacks() = default;
    };

    HostDrivenPanel(EditorController& controller, HostCallbacks& host);
    ~HostDrivenPanel();
    HostDrivenPanel(const HostDrivenPanel&) = delete;
    HostDrivenPanel& operator=(const HostDrivenPanel&) = delete;

    // Opens the panel in the host's window (again, in another); false, with
    // nothing left behind, when the host cannot drive it or no window opens.
    bool attach(void* parent);
    void detach();
    bool isAttached() const { return panel.isWindowOpen(); }
    // The host's call backs.
    void onTimer() { panel.idle(); }
    void onDescriptor(int descriptor) {
        if (descriptor == watched) panel.idle();
    }

    DynamicsEditor& editor() { return panel; }
    const DynamicsEditor& editor() const { return panel; }

private:
    HostCallbacks& host;
    bool timerRunning = false;
    int watched = -1;  // the descriptor the host watches for us
    DynamicsEditor panel;
};

}  // namespace dvq
