#include "HostFixtures.h"

namespace kzhost_test {

std::string makeWav(const kztest::TempDir& dir, const WavRecipe& recipe, std::string* error) {
    const std::string path = dir.file(std::string(recipe.name) + ".wav");
    const bool plain = recipe.channels <= 2;
    const std::string made = plain ? path : dir.file(std::string(recipe.name) + "-ext.wav");
    // One independent noise source per channel, joined.
    std::string graph;
    std::string inputs;
    for (int c = 0; c < recipe.channels; ++c) {
        graph += "anoisesrc=r=" + std::to_string(recipe.sampleRate) +
                 ":a=0.6:c=white:seed=" + std::to_string(11 + c) + "[n" + std::to_string(c) + "];";
        inputs += "[n" + std::to_string(c) + "]";
    }
    graph += inputs + "amerge=inputs=" + std::to_string(recipe.channels) +
             ",atrim=end_sample=" + std::to_string(recipe.frames);
    if (recipe.channels == 1) {
        graph = "anoisesrc=r=" + std::to_string(recipe.sampleRate) +
                ":a=0.6:c=white:seed=11,atrim=end_sample=" + std::to_string(recipe.frames);
    }
    if (!kztest::makeFixture({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", graph,
                              "-c:a", recipe.codec, made},
                             error)) {
        return "";
    }
    if (!plain && !kztest::makeFixture({"sox", made, "-t", "wavpcm", path}, error)) return "";
    return path;
}

}  // namespace kzhost_test
