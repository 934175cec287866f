#!/bin/bash
# Each layer's include root lets it include its own headers and those of the
# layers beneath it, and nothing above: such an include fails to compile.
# Usage: check_layer_includes.sh COMPILER LAYER_ROOTS
set -u
compiler=$1 roots=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1  # no source folder beside the probe

failures=0
# expect: "ok" or "refused"
check() {
    local layer=$1 header=$2 expect=$3 output
    printf '#include "%s"\n' "$header" > probe.cpp
    if output=$("$compiler" -std=c++17 -fsyntax-only -I "$roots/$layer" probe.cpp 2>&1); then
        [ "$expect" = ok ] && return
        echo "$layer includes $header, which it may not see"
    elif [ "$expect" = refused ] && grep -q "$header" <<< "$output" && grep -qi 'no such file' <<< "$output"; then
        return
    else
        echo "$layer: $header expected $expect; the compiler said:"
        echo "$output" | head -5
    fi
    failures=$((failures + 1))
}

check dvq_engine engine/dynamics_engine.h ok
check dvq_engine plugin/parameters.h refused
check dvq_engine editor/dynamics_editor.h refused
check dvq_plugin_model plugin/editor_controller.h ok
check dvq_plugin_model engine/dynamics_engine.h ok
check dvq_plugin_model editor/dynamics_editor.h refused
check dvq_plugin_model formats/vst2/parameter_table.h refused
check dvq_editor editor/dynamics_editor.h ok
check dvq_editor formats/vst2/vst2_effect.h refused
check dvq_editor formats/vst2/vst2_abi.h refused
check dvq_plugin_model plugin/plugin_instance.h ok
check dvq_vst2 formats/vst2/vst2_effect.h ok
check dvq_vst2 formats/vst2/vst2_editor.h ok
check dvq_lv2 formats/lv2/lv2_effect.h ok
check dvq_lv2 editor/dynamics_editor.h refused
check dvq_lv2 formats/vst2/vst2_effect.h refused
check dvq_plugin_model formats/lv2/lv2_ports.h refused
# The adapters translate into the plug-in instance and never reach the engine.
for adapter in dvq_vst2 dvq_lv2 dvq_lv2_ui dvq_clap dvq_vst3; do
    check $adapter plugin/plugin_instance.h ok
    check $adapter engine/dynamics_engine.h refused
    check $adapter engine/engine_records.h refused
done
check dvq_lv2_ui formats/lv2/lv2_ui.h ok
check dvq_clap formats/clap/clap_effect.h ok
check dvq_clap formats/clap/clap_editor.h ok
check dvq_vst3 formats/vst3/vst3_processor.h ok
check dvq_vst3 formats/vst3/vst3_view.h ok

[ "$failures" -eq 0 ] && echo "every layer sees only itself and the layers beneath it"
exit $((failures != 0))
