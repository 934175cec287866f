#include "engine/dynamics_engine.h"

#include "engine/meter_scale.h"

namespace dvq {

DynamicsEngine::DynamicsEngine() {
    MeterScale::acquire();
    mapParameters();
}

DynamicsEngine::~DynamicsEngine() { MeterScale::release(); }

void DynamicsEngine::suspend() {
    minGain = 1.0f;
    outputPeak = 0.0f;
    running = 0;
}

void DynamicsEngine::processBlock(float** /*inputs*/, float** /*outputs*/, int /*frames*/) {
    if (running.load() != 1) return;
}

}  // namespace dvq
