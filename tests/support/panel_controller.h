// A plug-in as the panel sees it, for the tests that drive the editor itself
// in a window system of their choice: eight values, the meters at rest, the
// user's choice of size, and what the panel asked of it. Safe from any
// thread: a backend's messages may arrive on a thread of its own.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "plugin/editor_controller.h"

class PanelController : public dvq::EditorController {
public:
    PanelController() = default;
    explicit PanelController(const float (&initial)[8]) {
        for (int i = 0; i < 8; ++i) values[i].store(initial[i]);
    }

    void beginEdit(int) override { begins.fetch_add(1); }
    void endEdit(int) override { ends.fetch_add(1); }
    void setValue(int parameter, float v) override { values[parameter].store(v); }
    void reportValue(int) override { reports.fetch_add(1); }
    float value(int parameter) const override { return values[parameter].load(); }
    void programName(char* text) const override { text[0] = '\0'; }
    dvq::MeterReadings meterReadings() const override { return {}; }
    // Once a frame: the frames drawn so far, for tests that wait for some.
    void requestMeterReset() override { frames.fetch_add(1); }

    int chosenPanelPercent() const override { return chosen.load(); }
    void choosePanelPercent(int percent) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            choiceList.push_back(percent);
        }
        chosen.store(percent);
    }
    // On the host's thread; onSizeRequest, when set, acts as the host does.
    bool requestPanelSize(int width, int height) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            sizeList.emplace_back(width, height);
        }
        return onSizeRequest ? onSizeRequest(width, height) : true;
    }

    std::vector<int> choices() const {
        std::lock_guard<std::mutex> lock(mutex);
        return choiceList;
    }
    std::vector<std::pair<int, int>> sizeRequests() const {
        std::lock_guard<std::mutex> lock(mutex);
        return sizeList;
    }

    std::atomic<float> values[8] = {};
    std::atomic<int> chosen{0};
    std::atomic<int> begins{0}, ends{0}, reports{0}, frames{0};
    std::function<bool(int, int)> onSizeRequest;  // set while no window is open

private:
    mutable std::mutex mutex;
    std::vector<int> choiceList;
    std::vector<std::pair<int, int>> sizeList;
};
