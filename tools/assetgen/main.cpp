// vordelk_assetgen: writes every data file of the game (models, their textures, the smoke sprite,
// the HUD font and the sounds) under the data folder, and review pictures under the build folder.
// Usage: vordelk_assetgen <data folder> <build folder>. Deterministic: the same bytes every run.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "collada.h"
#include "icon.h"
#include "image.h"
#include "models.h"
#include "preview.h"
#include "SoundLevels.h"
#include "sounds.h"
#include "textures.h"

namespace fs = std::filesystem;

static const char* fontSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The terrain's heights as grey levels (0 black .. 8 white), the clearing around the origin marked red.
static Image heightFieldPicture(int size)
{
    Image image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float wx = -terrainHalfExtent + 2.0f * terrainHalfExtent * (x + 0.5f) / size;
            float wz = -terrainHalfExtent + 2.0f * terrainHalfExtent * (y + 0.5f) / size;
            float h = terrainHeight(wx, wz) / 8.0f;
            glm::vec4 c(h, h, h, 1.0f);
            if (wx * wx + wz * wz < 64.0f)
                c = glm::vec4(0.5f + 0.5f * h, 0.1f, 0.1f, 1.0f);
            image.at(x, y) = c;
        }
    return image;
}

// Writes the list of a model's levels of detail beside it ("tree.levels" beside "tree.dae"): one
// line per level, its number, model file, triangles and error (model units). Written beside the
// target and renamed into place, as the models are.
static bool writeLevels(const fs::path& path, const std::vector<ModelAsset>& levels, const std::vector<float>& errors)
{
    const std::string partial = path.string() + "." + std::to_string(getpid()) + ".part";
    FILE* out = std::fopen(partial.c_str(), "w");
    bool ok = out != nullptr;
    if (out) {
        ok = std::fprintf(out, "# level, model file, triangles, error: the largest distance from the full model's surface\n") > 0;
        for (size_t level = 0; level < levels.size(); ++level)
            ok = std::fprintf(out, "%zu %s %zu %.5f\n", level, fs::path(levels[level].modelPath).filename().c_str(),
                              levels[level].mesh.triangles.size(), static_cast<double>(errors[level])) > 0 && ok;
        ok = std::fclose(out) == 0 && ok;
    }
    if (ok)
        ok = std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok)
        std::fprintf(stderr, "ERROR in assetgen: could not write '%s'\n", path.string().c_str());
    return ok;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "USAGE: vordelk_assetgen <data folder> <build folder>\n");
        return 1;
    }
    auto started = std::chrono::steady_clock::now();
    const fs::path data = argv[1];
    const fs::path review = fs::path(argv[2]) / "assets";
    std::error_code error;
    for (const char* folder : {"models/world", "models/cave", "models/skunk", "models/eagle", "fonts", "sounds"})
        fs::create_directories(data / folder, error);
    fs::create_directories(review, error);

    bool ok = true;
    std::vector<std::function<ModelAsset()>> builders = {buildTerrain, buildCave, [] { return buildCarrot(); }, [] { return buildTree(); },
                                                         [] { return buildShrub1(); }, [] { return buildShrub2(); },
                                                         buildSkunk, buildEagle};
    for (const auto& build : builders) {
        ModelAsset asset = build();
        fs::path model = data / asset.modelPath;
        fs::path texture = model.parent_path() / asset.textureName;
        ok = saveRGB(asset.texture, texture.string()) && ok;
        ok = writeCollada(model.string(), asset.mesh, asset.textureName) && ok;
        ok = saveRGB(asset.texture, (review / ("palette_" + asset.name + ".png")).string()) && ok;
        for (size_t v = 0; v < asset.views.size(); ++v) {
            std::string name = "preview_" + asset.name + (v ? "_" + std::to_string(v + 1) : "") + ".png";
            ok = renderPreview(model.string(), asset.views[v], (review / name).string()) && ok;
        }
        std::printf("assetgen: %s: %zu triangles\n", asset.modelPath.c_str(), asset.mesh.triangles.size());
    }

    // The carrots, trees and bushes at their coarser levels of detail, each with the same palette
    // (the full model's texture) and its error measured against the full model, and their list.
    for (auto build : {buildCarrot, buildTree, buildShrub1, buildShrub2}) {
        std::vector<ModelAsset> levels;
        std::vector<float> errors;
        for (int level = 0; level < detailLevelCount; ++level) {
            levels.push_back(build(level));
            errors.push_back(level ? surfaceDistance(levels.front().mesh, levels.back().mesh) : 0.0f);
        }
        for (int level = 1; level < detailLevelCount; ++level) {
            const ModelAsset& asset = levels[static_cast<size_t>(level)];
            fs::path model = data / asset.modelPath;
            ok = writeCollada(model.string(), asset.mesh, asset.textureName) && ok;
            ok = renderPreview(model.string(), asset.views.front(), (review / ("preview_" + asset.name + ".png")).string()) && ok;
            std::printf("assetgen: %s: %zu triangles, error %.3f\n", asset.modelPath.c_str(), asset.mesh.triangles.size(),
                        static_cast<double>(errors[static_cast<size_t>(level)]));
        }
        fs::path list = data / levels.front().modelPath;
        ok = writeLevels(list.replace_extension(".levels"), levels, errors) && ok;
    }
    ok = saveRGBA(makeSmokeTexture(64), (data / "models/skunk/smoke.png").string()) && ok;
    ok = saveRGB(heightFieldPicture(400), (review / "heightfield.png").string()) && ok;
    // The desktop's icons under the build folder (icons/<size>x<size>/apps/vordelk.png), installed
    // from there: they are no game data.
    ok = writeIcons((fs::path(argv[2]) / "icons").string()) && ok;

    // Sounds, each with its levels (peak, loudness of the loudest 100 ms, length, a loop's seam)
    // and a waveform and spectrum picture.
    for (const SoundAsset& sound : buildSounds()) {
        ok = writeSound(sound, (data / "sounds" / sound.fileName).string()) && ok;
        const std::string stem = fs::path(sound.fileName).stem().string();
        ok = writeSoundPicture(sound, (review / ("sound_" + stem + ".png")).string()) && ok;
        const SoundLevels levels = measureSoundLevels(sound.samples, sound.channels, SOUND_RATE);
        std::printf("assetgen: sounds/%s (%s, %s): %.2f s, peak %.1f dBFS, loudest 100 ms %.1f dB", sound.fileName.c_str(),
                    soundGroupName(sound.group), sound.channels == 2 ? "stereo" : "mono", levels.seconds,
                    levels.peakDb, levels.loudestDb);
        if (soundBounds(sound.group).loops)
            std::printf(", seam %.1f steps, %+.1f dB", levels.seamStep, levels.seamLevelDb);
        std::printf("\n");
    }

    const fs::path font = data / "fonts/cliff.ttf", partialFont = data / ("fonts/cliff.ttf." + std::to_string(getpid()) + ".part");
    fs::copy_file(fontSource, partialFont, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(partialFont, font, error);
    if (error) {
        std::fprintf(stderr, "ERROR in assetgen: could not copy the font '%s': %s\n", fontSource, error.message().c_str());
        ok = false;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("assetgen: data written to %s in %.2f s\n", data.string().c_str(), seconds);
    return ok ? 0 : 1;
}
