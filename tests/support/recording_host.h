// A host callback that records every call the plug-in makes and answers the
// way a test tells it to.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "formats/vst2/vst2_abi.h"

struct HostCall {
    AEffect* effect;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
    std::string text;  // what audioMasterCanDo asked
};

class RecordingHost {
public:
    RecordingHost();   // becomes the host behind callback()
    ~RecordingHost();  // and stops being it

    static audioMasterCallback callback();

    // Safe while the plug-in calls from another thread, as an editor's may.
    std::vector<HostCall> callsOf(VstInt32 opcode) const;
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
    }

    std::vector<HostCall> calls;
    VstIntPtr versionAnswer = kVstVersion;
    // audioMasterPinConnected answers, 0 meaning connected: [output][pin].
    VstIntPtr pinAnswers[2][2] = {{0, 0}, {0, 0}};
    // When set, answers the pin questions instead of pinAnswers.
    std::function<VstIntPtr(VstInt32 pin, bool output)> pinAnswer;
    // audioMasterCanDo answers by text; a text not listed answers 0.
    std::map<std::string, VstIntPtr> canDoAnswers;
    // What audioMasterSizeWindow answers.
    VstIntPtr sizeWindowAnswer = 1;

private:
    static VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                              void* ptr, float opt);
    RecordingHost* previous;
    mutable std::mutex mutex;
};
