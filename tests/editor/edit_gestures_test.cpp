// The panel's gestures as a controller hears them, whatever format hosts it:
// a drag is one begin and one end around its values, and a window that goes
// away with the button still held ends the drag it took with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/dynamics_editor.h"
#include "editor/window_systems/headless_window_system.h"
#include "engine/meter_scale.h"
#include "plugin/editor_controller.h"

namespace {

class RecordingController : public dvq::EditorController {
public:
    RecordingController() { dvq::MeterScale::acquire(); }
    ~RecordingController() override { dvq::MeterScale::release(); }

    void beginEdit(int parameter) override { calls.push_back("begin " + std::to_string(parameter)); }
    void endEdit(int parameter) override { calls.push_back("end " + std::to_string(parameter)); }
    void setValue(int parameter, float value) override { values[parameter] = value; }
    void reportValue(int parameter) override { calls.push_back("report " + std::to_string(parameter)); }
    float value(int parameter) const override { return values[parameter]; }
    void displayText(int, char* text) const override { text[0] = '\0'; }
    void programName(char* text) const override { text[0] = '\0'; }
    dvq::MeterReadings meterReadings() const override { return {}; }
    void requestMeterReset() override {}

    float values[8] = {};
    std::vector<std::string> calls;
};

class EditGestures : public ::testing::Test {
protected:
    void SetUp() override { dvq::useWindowSystem(&windows); }
    void TearDown() override {
        panel.close();
        dvq::useWindowSystem(nullptr);
    }
    void send(std::uint32_t message, int x, int y) {
        windows.send(panel.windowHandle(), message, 0, dvq::HeadlessWindowSystem::mousePosition(x, y));
    }
    void pressReduction() {
        ASSERT_TRUE(panel.open(&firstParent));
        controller.calls.clear();
        send(dvq::kMessageLeftButtonDown, 113, 66);  // "Reduction"
        send(dvq::kMessageMouseMove, 113, 26);
        windows.tick(panel.windowHandle());
    }

    dvq::HeadlessWindowSystem windows;
    RecordingController controller;
    dvq::DynamicsEditor panel{controller};
    int firstParent = 0, secondParent = 0;
};

TEST_F(EditGestures, ADragIsOneBeginAndOneEndAroundItsReports) {
    pressReduction();
    send(dvq::kMessageLeftButtonUp, 113, 26);
    ASSERT_GE(controller.calls.size(), 3u);
    EXPECT_EQ(controller.calls.front(), "begin 0");
    EXPECT_EQ(controller.calls.back(), "end 0");
    for (std::size_t i = 1; i + 1 < controller.calls.size(); ++i) EXPECT_EQ(controller.calls[i], "report 0");
}

TEST_F(EditGestures, AWindowThatGoesWithTheButtonHeldEndsTheDrag) {
    for (const char* how : {"close", "open in another parent"}) {
        SCOPED_TRACE(how);
        pressReduction();
        if (std::string(how) == "close")
            panel.close();
        else
            ASSERT_TRUE(panel.open(&secondParent));
        ASSERT_FALSE(controller.calls.empty());
        EXPECT_EQ(controller.calls.back(), "end 0");
        // The button's release in no window ends nothing twice.
        controller.calls.clear();
        if (panel.isWindowOpen()) send(dvq::kMessageLeftButtonUp, 113, 26);
        EXPECT_TRUE(controller.calls.empty());
        panel.close();
    }
}

}  // namespace
