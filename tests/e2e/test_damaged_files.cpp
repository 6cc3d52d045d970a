// The built game started on damaged or missing files: every model, image, font, sound and
// shader, and the terrain's own requirements. Each case copies data/ and VORDELK/shaders/ into a
// scratch tree, damages one copy and runs the game from that tree's build/ directory, once.
// A model, image, font or sound that cannot be used: its message, and the game still starts, runs
// frames and ends with code 0 on Escape. A shader: its message and code 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <FreeImage.h>
#include <glm/glm.hpp>

#include "GameProcess.h"
#include "GLTestContext.h"
#include "ScratchTree.h"

namespace {

const std::vector<std::string> WINDOW = {"160", "120", "0"};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// ---- replacement files ----

// An image of the given depth (8: paletted, or grey when grey is set; 24: RGB) in a format of
// FreeImage's, as the bytes of the file.
std::string imageBytes(FREE_IMAGE_FORMAT format, unsigned int bitsPerPixel, bool grey)
{
    const int width = 37, height = 21;   // rows not a multiple of 4 bytes
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, static_cast<int>(bitsPerPixel));
    if (!bitmap)
        return "";
    if (bitsPerPixel == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        for (int i = 0; i < 256; ++i) {
            palette[i].rgbRed = static_cast<BYTE>(i);
            palette[i].rgbGreen = static_cast<BYTE>(grey ? i : 255 - i);
            palette[i].rgbBlue = static_cast<BYTE>(grey ? i : i / 2);
        }
    }
    const unsigned int bytesPerPixel = bitsPerPixel / 8;
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width; ++x)
            for (unsigned int c = 0; c < bytesPerPixel; ++c)
                row[x * bytesPerPixel + c] = static_cast<BYTE>((x * 7 + y * 13 + c * 50) & 0xff);
    }
    const std::string path = binaryPath("damaged-image-" + std::to_string(bitsPerPixel) + ".tmp");
    const bool saved = FreeImage_Save(format, bitmap, path.c_str(), 0) != 0;
    FreeImage_Unload(bitmap);
    std::string bytes;
    if (saved) {
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                bytes.append(buffer, n);
            std::fclose(file);
        }
    }
    std::remove(path.c_str());
    return bytes;
}

using Polygon = std::vector<glm::vec3>;

// A Collada document with one geometry per entry of meshes, each in its own node with its own
// material (so the import keeps them apart), every polygon given by its corners, normals up.
std::string colladaText(const std::vector<std::vector<Polygon>>& meshes)
{
    std::ostringstream effects, materials, geometries, nodes;
    for (size_t m = 0; m < meshes.size(); ++m) {
        const std::string id = "g" + std::to_string(m);
        effects << "<effect id=\"e" << m << "\"><profile_COMMON><technique sid=\"common\"><lambert><diffuse>"
                << "<color>0.3 0.6 0.2 1</color></diffuse></lambert></technique></profile_COMMON></effect>\n";
        materials << "<material id=\"m" << m << "\" name=\"m" << m << "\"><instance_effect url=\"#e" << m
                  << "\"/></material>\n";
        std::ostringstream positions, counts, corners;
        size_t cornerCount = 0;
        for (const Polygon& polygon : meshes[m]) {
            counts << polygon.size() << ' ';
            for (const glm::vec3& p : polygon) {
                positions << p.x << ' ' << p.y << ' ' << p.z << ' ';
                corners << cornerCount++ << " 0 ";
            }
        }
        geometries << "<geometry id=\"" << id << "\"><mesh>\n"
                   << "<source id=\"" << id << "-p\"><float_array id=\"" << id << "-pa\" count=\"" << cornerCount * 3
                   << "\">" << positions.str() << "</float_array><technique_common><accessor source=\"#" << id
                   << "-pa\" count=\"" << cornerCount << "\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
                   << "<param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor>"
                   << "</technique_common></source>\n"
                   << "<source id=\"" << id << "-n\"><float_array id=\"" << id << "-na\" count=\"3\">0 1 0"
                   << "</float_array><technique_common><accessor source=\"#" << id << "-na\" count=\"1\" stride=\"3\">"
                   << "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
                   << "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
                   << "<vertices id=\"" << id << "-v\"><input semantic=\"POSITION\" source=\"#" << id << "-p\"/></vertices>\n"
                   << "<polylist count=\"" << meshes[m].size() << "\" material=\"mat\">"
                   << "<input semantic=\"VERTEX\" source=\"#" << id << "-v\" offset=\"0\"/>"
                   << "<input semantic=\"NORMAL\" source=\"#" << id << "-n\" offset=\"1\"/>"
                   << "<vcount>" << counts.str() << "</vcount><p>" << corners.str() << "</p></polylist>\n"
                   << "</mesh></geometry>\n";
        nodes << "<node id=\"n" << m << "\"><instance_geometry url=\"#" << id << "\"><bind_material><technique_common>"
              << "<instance_material symbol=\"mat\" target=\"#m" << m << "\"/></technique_common></bind_material>"
              << "</instance_geometry></node>\n";
    }
    if (meshes.empty())
        nodes << "<node id=\"empty\"/>\n";
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         << "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         << "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n";
    if (!meshes.empty()) {
        text << "<library_effects>\n" << effects.str() << "</library_effects>\n"
             << "<library_materials>\n" << materials.str() << "</library_materials>\n"
             << "<library_geometries>\n" << geometries.str() << "</library_geometries>\n";
    }
    text << "<library_visual_scenes><visual_scene id=\"scene\">\n" << nodes.str()
         << "</visual_scene></library_visual_scenes>\n"
         << "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
    return text.str();
}

// A flat square of ground cells, 4 units each, from x0 (and z0) on: two triangles per cell,
// or one four-cornered polygon per cell when quads is set.
std::vector<Polygon> groundCells(int cells, float x0, float z0, bool quads)
{
    std::vector<Polygon> polygons;
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const glm::vec3 a(x0 + 4.0f * i, 0.0f, z0 + 4.0f * j), b = a + glm::vec3(0, 0, 4),
                            c = a + glm::vec3(4, 0, 4), d = a + glm::vec3(4, 0, 0);
            if (quads) {
                polygons.push_back({a, b, c, d});
            } else {
                polygons.push_back({a, b, c});
                polygons.push_back({a, c, d});
            }
        }
    }
    return polygons;
}

// ---- the table ----

const std::string MODELS = "../data/models/";
const std::string TERRAIN = MODELS + "world/terrain.dae";
const std::string SMOKE = MODELS + "skunk/smoke.png";
const std::string FONT = "../data/fonts/cliff.ttf";
const std::string SHADERS = "../VORDELK/shaders/";
const std::string SOUNDS = "../data/sounds/";

using Damage = std::function<bool(ScratchTree&)>;

Damage missing(const std::string& path) { return [path](ScratchTree& tree) { return tree.remove(path); }; }
Damage empty(const std::string& path) { return [path](ScratchTree& tree) { return tree.write(path, ""); }; }
Damage truncated(const std::string& path)
{
    return [path](ScratchTree& tree) { return tree.truncate(path, 0.5); };
}
Damage randomBytes(const std::string& path)
{
    return [path](ScratchTree& tree) { return tree.randomBytes(path, 4096, 17); };
}
// The bytes of another of the game's files under this name (a PNG named .dae, ...).
Damage copyOf(const std::string& path, const std::string& other)
{
    return [path, other](ScratchTree& tree) {
        const std::string bytes = tree.read(other);
        return !bytes.empty() && tree.write(path, bytes);
    };
}
Damage replacedBy(const std::string& path, std::function<std::string()> make)
{
    return [path, make](ScratchTree& tree) {
        const std::string bytes = make();
        return !bytes.empty() && tree.write(path, bytes);
    };
}

struct DataCase {
    DataCase(const char* name_, Damage damage_, std::vector<std::string> requiredErrors_,
             std::vector<std::string> allowedErrors_, std::vector<std::string> requiredOutput_,
             std::vector<std::string> forbiddenOutput_ = {})
        : name(name_), damage(std::move(damage_)), requiredErrors(std::move(requiredErrors_)),
          allowedErrors(std::move(allowedErrors_)), requiredOutput(std::move(requiredOutput_)),
          forbiddenOutput(std::move(forbiddenOutput_))
    {
    }
    const char* name;
    Damage damage;
    std::vector<std::string> requiredErrors;   // each the start of (or, "~text", text in) a stderr line
    std::vector<std::string> allowedErrors;    // starts of further stderr lines that may appear
    std::vector<std::string> requiredOutput;   // lines that standard output must hold
    std::vector<std::string> forbiddenOutput;  // lines that standard output must not hold
};

bool lineMatches(const std::string& line, const std::string& pattern)
{
    if (startsWith(pattern, "~"))
        return line.find(pattern.substr(1)) != std::string::npos;
    return startsWith(line, pattern);
}

std::string assimpError(const std::string&) { return "ERROR ASSIMP: "; }
std::string imageError(const std::string& path)
{
    return "ERROR: FreeImage could not load image file '" + path + "'.";
}
std::string loaded(const std::string& path) { return "loaded texture: " + path; }
std::string soundError(const std::string& path)
{
    return "ERROR in SoundFile: could not read sound file '" + path + "': ";
}
const std::string FONT_ERROR = "ERROR FREETYPE: Failed to load font '" + FONT + "'.";
const std::string GLYPH_ERROR = "ERROR FREETYPE: Failed to load glyph for character '";
const std::string TERRAIN_ERROR = "ERROR in terrain: " + TERRAIN + " ";
// The collision world has no ground without a single terrain surface of whole triangles (one
// vertex per corner), and says so.
const std::string NO_GROUND = "ERROR in PhysicsWorld: terrain has no single surface";
// Nor can the terrain's levels of detail be built from anything but a regular grid: the
// terrain is then drawn whole.
const std::string NO_TERRAIN_LEVELS =
    "ERROR in TerrainRenderer: the terrain is not a regular grid; it is drawn whole, without levels of detail";

std::vector<DataCase> dataCases()
{
    const std::string world = MODELS + "world/";
    return {
        // Models: the import's message and an empty object.
        {"TerrainMissing", missing(TERRAIN),
         {assimpError(TERRAIN), TERRAIN_ERROR + "has no mesh", NO_GROUND}, {}, {}},
        {"CaveIsAPng", copyOf(MODELS + "cave/cave.dae", MODELS + "cave/cave.png"), {assimpError("")}, {}, {},
         {loaded(MODELS + "cave/cave.png")}},
        {"CarrotEmpty", empty(world + "carrot.dae"), {assimpError("")}, {}, {}, {loaded(world + "carrot.png")}},
        {"TreeTruncated", truncated(world + "tree.dae"), {assimpError("")}, {}, {}, {loaded(world + "tree.png")}},
        // Bushes are few and each kind may be missing from a world (placement is random): a
        // message for each placed, and never the material of the broken model.
        {"Shrub1RandomBytes", randomBytes(world + "shrub1.dae"), {}, {assimpError("")}, {},
         {loaded(world + "shrub1.png")}},
        {"Shrub2Missing", missing(world + "shrub2.dae"), {}, {assimpError("")}, {}, {loaded(world + "shrub2.png")}},
        {"SkunkTruncated", truncated(MODELS + "skunk/skunk.dae"), {assimpError("")}, {}, {},
         {loaded(MODELS + "skunk/skunk.png")}},
        {"EagleIsAFont", copyOf(MODELS + "eagle/eagle.dae", FONT), {assimpError("")}, {}, {},
         {loaded(MODELS + "eagle/eagle.png")}},
        // The terrain's own requirements: one mesh, one vertex per triangle corner.
        {"TerrainWithoutMesh", replacedBy(TERRAIN, [] { return colladaText({}); }),
         {TERRAIN_ERROR + "has no mesh", NO_GROUND}, {assimpError("")}, {}},
        {"TerrainWithTwoMeshes",
         replacedBy(TERRAIN, [] { return colladaText({groundCells(5, -20, -20, false), groundCells(5, 0, 0, false)}); }),
         {TERRAIN_ERROR + "has 2 meshes", NO_GROUND}, {}, {}},
        // 10 x 10 four-cornered cells: 400 vertices, triangulated in place into 200 triangles.
        {"TerrainOfQuads", replacedBy(TERRAIN, [] { return colladaText({groundCells(10, -20, -20, true)}); }),
         {TERRAIN_ERROR + "has 400 vertices, not one per triangle corner", NO_GROUND, NO_TERRAIN_LEVELS}, {}, {}},
        // Material images: the image library's message, an empty texture, and still announced.
        {"TerrainImageMissing", missing(world + "terrain.png"), {imageError(world + "terrain.png")}, {},
         {loaded(world + "terrain.png")}},
        {"CarrotImageRandomBytes", randomBytes(world + "carrot.png"), {imageError(world + "carrot.png")}, {},
         {loaded(world + "carrot.png")}},
        {"TreeImageTruncated", truncated(world + "tree.png"), {imageError(world + "tree.png")}, {},
         {loaded(world + "tree.png")}},
        {"Shrub1ImageEmpty", empty(world + "shrub1.png"), {imageError(world + "shrub1.png")}, {},
         {loaded(world + "shrub1.png")}},
        {"EagleImageIsAModel", copyOf(MODELS + "eagle/eagle.png", world + "carrot.dae"),
         {imageError(MODELS + "eagle/eagle.png")}, {}, {loaded(MODELS + "eagle/eagle.png")}},
        // Images of another depth are brought to the one the upload reads: no message at all.
        {"SkunkImageEightBitGrey", replacedBy(MODELS + "skunk/skunk.png", [] { return imageBytes(FIF_PNG, 8, true); }),
         {}, {}, {loaded(MODELS + "skunk/skunk.png")}},
        {"CaveImageEightBitPalette", replacedBy(MODELS + "cave/cave.png", [] { return imageBytes(FIF_PNG, 8, false); }),
         {}, {}, {loaded(MODELS + "cave/cave.png")}},
        {"SmokeIsAJpeg", replacedBy(SMOKE, [] { return imageBytes(FIF_JPEG, 24, false); }), {}, {}, {}},
        {"SmokeMissing", missing(SMOKE), {imageError(SMOKE)}, {}, {}},
        // The font: its message (then one per glyph) and no text.
        {"FontMissing", missing(FONT), {FONT_ERROR, GLYPH_ERROR}, {}, {}},
        {"FontEmpty", empty(FONT), {FONT_ERROR, GLYPH_ERROR}, {}, {}},
        {"FontTruncated", truncated(FONT), {"ERROR FREETYPE: "}, {"ERROR FREETYPE: "}, {}},
        {"FontIsAnImage", copyOf(FONT, SMOKE), {FONT_ERROR, GLYPH_ERROR}, {}, {}},
        // Sounds: the file's message, and that sound stays silent (the game's sound plays on
        // OpenAL's null device here).
        {"EagleCryMissing", missing(SOUNDS + "eagle_cry.wav"), {soundError(SOUNDS + "eagle_cry.wav")}, {}, {}},
        {"DayBedTruncated", truncated(SOUNDS + "ambience_day.wav"), {soundError(SOUNDS + "ambience_day.wav")}, {},
         {}},
        // One variant of several: its message; the plays that pick it take the first instead.
        {"CrunchVariantMissing", missing(SOUNDS + "carrot_eaten_3.wav"), {soundError(SOUNDS + "carrot_eaten_3.wav")},
         {}, {}},
        {"SprayRandomBytes", randomBytes(SOUNDS + "spray.wav"), {soundError(SOUNDS + "spray.wav")}, {}, {}},
        {"WonEmpty", empty(SOUNDS + "end_won.wav"), {soundError(SOUNDS + "end_won.wav")}, {}, {}},
        {"NightBedIsAnImage", copyOf(SOUNDS + "ambience_night.wav", SMOKE),
         {soundError(SOUNDS + "ambience_night.wav")}, {}, {}},
    };
}

class DamagedData : public ::testing::TestWithParam<DataCase> {};

TEST_P(DamagedData, SaysWhatIsWrongAndTheGameStillRuns)
{
    if (!requireDisplay()) return;
    const DataCase& c = GetParam();
    ScratchTree tree(std::string("data-") + c.name);
    ASSERT_TRUE(tree.ready()) << tree.error();
    ASSERT_TRUE(c.damage(tree)) << "could not damage the copy";

    GameProcess game(builtGamePath(), tree.workingDirectory(), WINDOW);
    const bool ran = game.waitUntilFramesRun(180.0);
    const int exitCode = game.quit(60.0);
    ASSERT_TRUE(ran) << "no frames ran\nstdout:\n" << game.output() << "\nstderr:\n" << game.errors();
    EXPECT_EQ(exitCode, 0) << game.errors();

    // The glyph message names the character itself, so the one for the line feed spans two
    // lines: joined back into one here.
    std::string errors = game.errors();
    for (size_t at = errors.find(GLYPH_ERROR + "\n'."); at != std::string::npos;
         at = errors.find(GLYPH_ERROR + "\n'.", at + 1))
        errors[at + GLYPH_ERROR.size()] = '?';
    const std::vector<std::string> errorLines = lines(errors);
    for (const std::string& required : c.requiredErrors) {
        bool found = false;
        for (const std::string& line : errorLines)
            found |= lineMatches(line, required);
        EXPECT_TRUE(found) << "missing error line: " << required << "\nstderr:\n" << game.errors();
    }
    // Nothing else goes wrong: no OpenGL error, no message of another kind.
    for (const std::string& line : errorLines) {
        bool expected = false;
        for (const std::string& pattern : c.requiredErrors)
            expected |= lineMatches(line, pattern);
        for (const std::string& pattern : c.allowedErrors)
            expected |= lineMatches(line, pattern);
        EXPECT_TRUE(expected) << "unexpected error line: " << line;
    }
    const std::vector<std::string> outputLines = lines(game.output());
    for (const std::string& required : c.requiredOutput) {
        bool found = false;
        for (const std::string& line : outputLines)
            found |= line == required;
        EXPECT_TRUE(found) << "missing output line: " << required;
    }
    for (const std::string& forbidden : c.forbiddenOutput) {
        for (const std::string& line : outputLines)
            EXPECT_NE(line, forbidden);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedData, ::testing::ValuesIn(dataCases()),
                         [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

// ---- shaders: a message and exit code 1 ----

struct ShaderCase {
    const char* name;
    Damage damage;
    std::string message;   // the start of the one error report
};

// A fragment stage without main: it compiles, and the program fails to link.
const char* const FRAGMENT_WITHOUT_MAIN =
    "#version 330 core\nout vec4 colour;\nvoid shade() { colour = vec4(1.0); }\n";

std::vector<ShaderCase> shaderCases()
{
    const std::string glsl = "GLSL ERROR: ";
    auto unreadable = [](const std::string& file) {
        return "ERROR in Shader::loadShader: Could not read shader file " + SHADERS + file;
    };
    auto withoutMain = [](const std::string& path) {
        return [path](ScratchTree& tree) { return tree.write(path, FRAGMENT_WITHOUT_MAIN); };
    };
    return {
        {"LitVertexMissing", missing(SHADERS + "textured_blinnphong.vert"), unreadable("textured_blinnphong.vert")},
        {"LitFragmentWithoutMain", withoutMain(SHADERS + "textured_blinnphong.frag"), glsl},
        {"DepthVertexEmpty", empty(SHADERS + "depth_shader.vert"), glsl},
        {"DepthFragmentTruncated", truncated(SHADERS + "depth_shader.frag"), glsl},
        {"QuadDebugVertexRandomBytes", randomBytes(SHADERS + "quad_debug.vert"), glsl},
        {"QuadDebugFragmentMissing", missing(SHADERS + "quad_debug.frag"), unreadable("quad_debug.frag")},
        {"VarianceDepthVertexTruncated", truncated(SHADERS + "depth_shader_vsm.vert"), glsl},
        {"VarianceDepthFragmentIsAModel", copyOf(SHADERS + "depth_shader_vsm.frag", MODELS + "world/carrot.dae"),
         glsl},
        {"VarianceBlurVertexEmpty", empty(SHADERS + "blur_vsm.vert"), glsl},
        {"VarianceBlurFragmentWithoutMain", withoutMain(SHADERS + "blur_vsm.frag"), glsl},
        {"OcclusionVertexMissing", missing(SHADERS + "ssao.vert"), unreadable("ssao.vert")},
        {"OcclusionFragmentTruncated", truncated(SHADERS + "ssao.frag"), glsl},
        {"BlurVertexRandomBytes", randomBytes(SHADERS + "blur.vert"), glsl},
        {"BlurFragmentEmpty", empty(SHADERS + "blur.frag"), glsl},
        {"TextVertexIsAnImage", copyOf(SHADERS + "text.vert", SMOKE), glsl},
        {"TextFragmentMissing", missing(SHADERS + "text.frag"), unreadable("text.frag")},
        {"ParticleVertexTruncated", truncated(SHADERS + "particles.vert"), glsl},
        {"ParticleFragmentRandomBytes", randomBytes(SHADERS + "particles.frag"), glsl},
    };
}

class DamagedShader : public ::testing::TestWithParam<ShaderCase> {};

TEST_P(DamagedShader, EndsTheGameWithItsMessageAndCodeOne)
{
    if (!requireDisplay()) return;
    const ShaderCase& c = GetParam();
    ScratchTree tree(std::string("shader-") + c.name);
    ASSERT_TRUE(tree.ready()) << tree.error();
    ASSERT_TRUE(c.damage(tree)) << "could not damage the copy";

    GameProcess game(builtGamePath(), tree.workingDirectory(), WINDOW);
    EXPECT_EQ(game.waitForExit(60.0), 1) << game.errors();
    const std::string errors = game.errors();
    // The report is the first thing on standard error; an unreadable file is the whole of it.
    EXPECT_TRUE(startsWith(errors, c.message)) << errors;
    if (startsWith(c.message, "ERROR in Shader::loadShader")) {
        EXPECT_EQ(errors, c.message + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedShader, ::testing::ValuesIn(shaderCases()),
                         [](const ::testing::TestParamInfo<ShaderCase>& info) { return std::string(info.param.name); });

} // namespace
