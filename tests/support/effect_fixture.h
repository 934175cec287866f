// One fresh instance of the built module per test, created through its entry
// point with a recording host; its construction calls are cleared away.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "module_under_test.h"
#include "recording_host.h"

class EffectFixture : public ::testing::Test {
protected:
    void SetUp() override {
        effect = moduleUnderTest().createInstance(RecordingHost::callback());
        ASSERT_NE(effect, nullptr);
        host.clear();
    }
    void TearDown() override {
        if (effect) dispatch(effect, effClose);
    }

    VstIntPtr request(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                      float opt = 0.0f) {
        return dispatch(effect, opcode, index, value, ptr, opt);
    }
    std::string text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) {
        return dispatchText(effect, opcode, index, value);
    }
    void set(VstInt32 index, float value) { effect->setParameter(effect, index, value); }
    float get(VstInt32 index) { return effect->getParameter(effect, index); }

    RecordingHost host;
    AEffect* effect = nullptr;
};

// A text buffer filled with a marker, to show what a request left untouched.
struct MarkedBuffer {
    MarkedBuffer() { std::memset(bytes, '#', sizeof(bytes)); }
    bool untouched() const {
        for (char c : bytes)
            if (c != '#') return false;
        return true;
    }
    char bytes[256];
};

inline std::string padded(const std::string& name, std::size_t width) {
    return name + std::string(width - name.size(), ' ');
}
