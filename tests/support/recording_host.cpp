#include "recording_host.h"

namespace {
RecordingHost* current = nullptr;
}

RecordingHost::RecordingHost() : previous(current) { current = this; }

RecordingHost::~RecordingHost() { current = previous; }

audioMasterCallback RecordingHost::callback() { return hostCallback; }

std::vector<HostCall> RecordingHost::callsOf(VstInt32 opcode) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<HostCall> matching;
    for (const HostCall& call : calls)
        if (call.opcode == opcode) matching.push_back(call);
    return matching;
}

VstIntPtr VSTCALLBACK RecordingHost::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                  VstIntPtr value, void* ptr, float opt) {
    RecordingHost* host = current;
    if (!host) return 0;
    const std::string text = opcode == audioMasterCanDo && ptr ? static_cast<const char*>(ptr) : "";
    {
        std::lock_guard<std::mutex> lock(host->mutex);
        host->calls.push_back({effect, opcode, index, value, opt, text});
    }
    switch (opcode) {
        case audioMasterVersion:
            return host->versionAnswer;
        case audioMasterPinConnected:
            if (host->pinAnswer) return host->pinAnswer(index, value != 0);
            if (index >= 0 && index < 2 && (value == 0 || value == 1)) return host->pinAnswers[value][index];
            return 1;
        case audioMasterCanDo: {
            const auto answer = host->canDoAnswers.find(text);
            return answer != host->canDoAnswers.end() ? answer->second : 0;
        }
        case audioMasterSizeWindow:
            return host->sizeWindowAnswer;
        default:
            return 0;
    }
}
