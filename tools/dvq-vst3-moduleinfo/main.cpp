// dvq-vst3-moduleinfo: writes the moduleinfo.json that VST 3 hosts read
// before loading a bundle, from the module's class ids and names.
#include <cstdio>
#include <fstream>
#include <string>

#include "formats/vst3/vst3_identity.h"

namespace {

// An id as moduleinfo.json spells it: the four words in hexadecimal.
std::string idText(const vst3::uint32 (&words)[4]) {
    // Four words of eight digits make 32 characters, which with the terminator fit in 40.
    char text[40];
    // The zero padding keeps each word at eight digits, so a word of 0x1 gives 00000001 and the id
    // is always 32 digits long.
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", words[0], words[1], words[2], words[3]);
    return text;
}

// subCategories goes between the brackets as it is, so the caller passes JSON strings already
// quoted and separated by commas; an empty string gives an empty list. No argument is escaped.
std::string classEntry(const vst3::uint32 (&words)[4], const char* category, const char* subCategories) {
    std::string entry = "    {\n      \"CID\": \"" + idText(words) + "\",\n      \"Category\": \"" + category +
                        "\",\n      \"Name\": \"" + dvq::kVst3Name + "\",\n      \"Vendor\": \"" + dvq::kVst3Vendor +
                        "\",\n      \"Version\": \"" + dvq::kVst3Version + "\",\n      \"SDKVersion\": \"" +
                        vst3::kVstVersionString + "\",\n      \"Sub Categories\": [" + subCategories +
                        "],\n      \"Class Flags\": 0,\n      \"Cardinality\": 2147483647,\n      \"Snapshots\": []\n    }";
    return entry;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dvq-vst3-moduleinfo OUTPUT.json\n");
        return 2;
    }
    // An entry ends without a comma, so the separator between the two classes is added here and
    // none follows the last.
    const std::string json = std::string("{\n  \"Name\": \"") + dvq::kVst3Name + "\",\n  \"Version\": \"" +
                             dvq::kVst3Version + "\",\n  \"Factory Info\": {\n    \"Vendor\": \"" + dvq::kVst3Vendor +
                             "\",\n    \"URL\": \"\",\n    \"E-Mail\": \"\",\n    \"Flags\": {\n"
                             "      \"Unicode\": true,\n      \"Classes Discardable\": false,\n"
                             "      \"Component Non Discardable\": false\n    }\n  },\n  \"Compatibility\": [],\n"
                             "  \"Classes\": [\n" +
                             classEntry(dvq::kVst3ProcessorWords, vst3::kVstAudioEffectClass, "\"Fx\", \"Dynamics\"") +
                             ",\n" +
                             classEntry(dvq::kVst3ControllerWords, vst3::kVstComponentControllerClass, "") +
                             "\n  ]\n}\n";
    // Binary mode keeps each newline a single byte on every platform.
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << json;
    // Closing flushes the buffered text, so a late write error shows in the check below. A failed
    // open also leaves the stream in a failed state, so that one check covers opening, writing and
    // closing.
    out.close();
    if (!out) {
        std::fprintf(stderr, "dvq-vst3-moduleinfo: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
