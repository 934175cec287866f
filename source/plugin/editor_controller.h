// What the editor panel may ask of the plug-in it belongs to, whatever
// format hosts it. Each format's adapter implements it with that format's
// own rules for when and on which thread the host is told of a change.
#pragma once

#include "plugin/meter_readings.h"
#include "plugin/parameters.h"

namespace dvq {

class EditorController {
public:
    virtual ~EditorController() = default;

    // A gesture on one parameter: from a knob's press to its release (or the
    // editor's close), or one switch click. Called on the editor's thread,
    // which may be one of its own: an adapter whose host must hear of it
    // passes it on from the host's thread.
    virtual void beginEdit(int parameter) = 0;
    virtual void endEdit(int parameter) = 0;

    // Stores a value the editor chose, from any editor thread; the sound
    // follows as soon as the format lets it, the host at the next reportValue.
    virtual void setValue(int parameter, float value) = 0;
    // Tells the host of the stored value; only on the host's thread.
    virtual void reportValue(int parameter) = 0;

    // The value in force, exactly as stored: a host may have set any float.
    virtual float value(int parameter) const = 0;
    // Writes the parameter's display text (at least 24 characters of room):
    // the table's text of the value in force.
    virtual void displayText(int parameter, char* text) const { writeDisplayText(parameter, value(parameter), text); }
    // Writes the current program's name (at least 24 characters of room).
    virtual void programName(char* text) const = 0;

    // The meters since the last reset the editor asked for; the audio thread
    // performs the reset at its next block.
    virtual MeterReadings meterReadings() const = 0;
    virtual void requestMeterReset() = 0;

    // The panel size the user chose for this plug-in, in per cent (100, 150,
    // 200 or 300), or 0 to follow the host. Read and chosen on the editor's
    // thread, which may be one of its own.
    virtual int chosenPanelPercent() const { return 0; }
    virtual void choosePanelPercent(int) {}
    // Asks the host to make the window it gave the panel this size; on the
    // host's thread. False where the host cannot be asked.
    virtual bool requestPanelSize(int, int) { return false; }
};

}  // namespace dvq
