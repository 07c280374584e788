// The fields kzdecode reads from an AudioSpecificConfig to describe a
// track: the core, and how SBR and PS are signalled.

#include <gtest/gtest.h>

#include "AdtsStream.h"

namespace {

using kzhost::AacConfigFields;
using kzhost::AacSignalling;

struct ConfigCase {
    const char* name;
    std::vector<uint8_t> config;
    bool parses;
    int objectType;
    AacSignalling sbr;
    AacSignalling ps;
};

// AAC LC, 22050 Hz, mono (0x13 0x88), followed by nothing or by the sync
// extensions of backward-compatible signalling.
const ConfigCase kCases[] = {
    {"Plain", {0x13, 0x88}, true, 2, AacSignalling::kNone, AacSignalling::kNone},
    {"SbrExtension",
     {0x13, 0x88, 0x56, 0xe5, 0xa0},
     true,
     2,
     AacSignalling::kBackwardCompatible,
     AacSignalling::kNone},
    {"SbrAndPsExtensions",
     {0x13, 0x88, 0x56, 0xe5, 0xa5, 0x48, 0x80},
     true,
     2,
     AacSignalling::kBackwardCompatible,
     AacSignalling::kBackwardCompatible},
    // The extension says SBR is absent.
    {"SbrNotPresent",
     {0x13, 0x88, 0x56, 0xe5, 0x20},
     true,
     2,
     AacSignalling::kNone,
     AacSignalling::kNone},
    // Cut inside the extension: nothing is signalled, nothing is read past the end.
    {"CutExtension", {0x13, 0x88, 0x56}, true, 2, AacSignalling::kNone, AacSignalling::kNone},
    // Object type 29 above an AAC LC core.
    {"Hierarchical",
     {0xeb, 0x8a, 0x08, 0x00},
     true,
     2,
     AacSignalling::kHierarchical,
     AacSignalling::kHierarchical},
    {"TooShort", {0x13}, false, 0, AacSignalling::kNone, AacSignalling::kNone},
};

TEST(AacConfigFields, SignallingOfSbrAndPs) {
    for (const ConfigCase& c : kCases) {
        AacConfigFields fields{};
        ASSERT_EQ(kzhost::readAacConfigFields(c.config.data(), c.config.size(), &fields), c.parses)
            << c.name;
        if (!c.parses) continue;
        EXPECT_EQ(fields.objectType, c.objectType) << c.name;
        EXPECT_EQ(fields.sbrSignalling, c.sbr) << c.name;
        EXPECT_EQ(fields.psSignalling, c.ps) << c.name;
        EXPECT_EQ(fields.sbr, c.sbr != AacSignalling::kNone) << c.name;
        EXPECT_EQ(fields.ps, c.ps != AacSignalling::kNone) << c.name;
    }
}

}  // namespace
