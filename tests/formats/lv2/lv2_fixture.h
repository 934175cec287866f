// The built LV2 module loaded as a host loads it, and the VST 2.4 module
// driven with the same values, for comparing their output bits.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <array>
#include <cstring>
#include <vector>

#include "lv2_host.h"
#include "vst2_reference.h"

