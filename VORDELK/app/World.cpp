// World construction, once before the first frame.
#include "app/World.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "app/Placement.h"
#include "game/Eagle.h"
#include "game/FixedStep.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "game/StaticWorldObstacles.h"
#include "game/WorldBoundary.h"
#include "globals.h"
#include "render/LitPrograms.h"
#include "render/ParticleSystem.h"
#include "render/QualityController.h"
#include "render/SSAOPostprocessor.h"
#include "render/SceneTarget.h"
#include "render/ShadowMaps.h"
#include "render/SkyRenderer.h"
#include "render/TerrainRenderer.h"
#include "render/TextRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"
#include "scene/Texture.h"

namespace {

const char* const terrainPath = "../data/models/world/terrain.dae";

// Turns and sizes of trees and shrubs differ per start; a test may fix them.
std::uint32_t placementSeed()
{
    if (placementSeedOverride >= 0) {
        return static_cast<std::uint32_t>(placementSeedOverride);
    }
    return static_cast<std::uint32_t>(std::time(nullptr));
}

// Appends the wall time since the last lap to the timings under a step's name; records
// nothing without timings.
class StepTimer {
public:
    explicit StepTimer(std::vector<StartupStep>* timings) : timings(timings) {}
    void lap(const char* name)
    {
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (timings)
            timings->push_back({name, std::chrono::duration<double, std::milli>(now - last).count()});
        last = now;
    }

private:
    std::vector<StartupStep>* timings;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

} // namespace

void prefetchWorldModels()
{
    Geometry::prefetch(terrainPath);
}

void buildTerrainLevels()
{
    // The renderer holds the terrain's only copy on the GPU, and only the drawing uses it; every
    // height the game reads comes from the terrain's full surface, kept on the CPU. A terrain
    // that is no regular grid is drawn whole, as it was imported.
    delete terrainRenderer;
    terrainRenderer = nullptr;
    if (!terrain || !terrain->getSurface())
        return;
    terrainRenderer = new TerrainRenderer(terrain->surfaces.front());
    if (!terrainRenderer->usable()) {
        delete terrainRenderer;
        terrainRenderer = nullptr;
    }
}

void buildBoundaryRocks()
{
    delete boundaryRocks;
    boundaryRocks = nullptr;
    if (!physicsWorld || physicsWorld->boundary.empty())
        return;
    // On the drawn ground, as the camera's boom reads it; the cave's stone for their texture.
    const StaticWorldObstacles ground(*physicsWorld);
    const auto heightAt = [&ground](float x, float z) {
        float height = 0.0f;
        return ground.groundHeight(x, z, height) ? height : 0.0f;
    };
    std::shared_ptr<Texture> stone;
    if (cave && !cave->surfaces.empty())
        stone = cave->surfaces.front()->diffuseTexture;
    std::vector<std::shared_ptr<Surface>> pieces;
    // Only the faces that can be seen: the picture is the same.
    for (const BoundaryPiece& piece : boundaryRockPieces(physicsWorld->boundary, heightAt, true))
        pieces.push_back(std::make_shared<Surface>(piece.vertices, piece.indices, stone, nullptr, nullptr));
    boundaryRocks = new Geometry(glm::mat4(1.0f), std::move(pieces));
    // One level, the rocks themselves (none coarser keeps its error within a pixel where they
    // stand), so that what they draw is counted apart.
    std::vector<ModelLevel> only(1);
    only.front().surfaces = boundaryRocks->surfaces;
    boundaryRocks->levels = ModelLevels::made("the boundary's rocks", std::move(only), rockLevelCounters);
}

void init(std::vector<StartupStep>* timings)
{
    StepTimer timer(timings);

    // Depth testing, then the shadow maps' programs, framebuffers and textures.
    glEnable(GL_DEPTH_TEST);
    initShadowMaps();
    // Mipmapped textures sample anisotropically where the driver offers it at a fair cost.
    textureAnisotropy = Texture::chosenAnisotropy();
    timer.lap("shadow_maps_and_their_shaders");

    // The framebuffer's size, which the text and the occlusion's targets take.
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    gameOver = false;

    // The renderer's own objects; the text renderer also turns on culling and blending.
    textRenderer = new TextRenderer("../data/fonts/cliff.ttf", static_cast<unsigned int>(width),
                                    static_cast<unsigned int>(height));
    timer.lap("text_renderer");
    particleSystem = new ParticleSystem(glm::mat4(1.0f), "../data/models/skunk/smoke.png", 100, 15, -0.05f);
    timer.lap("particles");
    ssaoPostprocessor = new SSAOPostprocessor(width, height);
    timer.lap("occlusion_postprocessor");
    // The 3D passes' multisampled target, at the full scale to begin with.
    sceneTarget = new SceneTarget();
    renderScale = 1.0f;
    sceneTarget->resize(width, height);
    qualityController.restart();
    timer.lap("scaled_target");

    // The lit program is the current one from here on.
    blinnPhongShader = new Shader("../VORDELK/shaders/textured_blinnphong.vert",
                                  "../VORDELK/shaders/textured_blinnphong.frag");
    currentShader = blinnPhongShader;
    glUseProgram(blinnPhongShader->program);
    // The lit pass's variants: all of them now when that is quick, so none is built mid-play.
    buildLitPrograms();
    glUseProgram(blinnPhongShader->program);
    timer.lap("lit_shader");

    // The sun.
    light = new Light(glm::translate(glm::mat4(1.0f), lightStartPosition), lightNoonPosition,
                      glm::vec3(1.0f, 0.89f, 0.6f), glm::vec3(0.87f, 0.53f, 0.0f), 60.0f);

    // The terrain and the area on it where objects may stand; its surface stays on the CPU, for
    // the heights and the collision mesh, and goes to the GPU through its renderer alone.
    terrain = new Geometry(glm::mat4(1.0f), terrainPath, SurfaceStorage::cpuOnly);
    checkTerrain(*terrain, terrainPath);
    timer.lap("import_terrain");
    // Its collision mesh is built on a second thread while its levels of detail are built and
    // the other models are imported.
    prefetchTerrainCollider();
    buildTerrainLevels();
    timer.lap("terrain_levels");
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
    terrainBounds(minX, maxX, minZ, maxZ);

    // The cave, on the ground at the origin.
    cave = new Geometry(glm::mat4(1.0f), "../data/models/cave/cave.dae");
    const float caveHeight = groundHeight(0.0f, 0.0f, 5.0f, -0.4f);
    cave->setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, caveHeight, 0.0f)));
    timer.lap("import_cave");

    // Carrots, trees and shrubs (the sample lists live and die inside placement).
    std::mt19937 placementEngine(placementSeed());
    placeObjects(minX, maxX, minZ, maxZ, placementEngine);
    timer.lap("placement");

    // The camera keeps the start-up aspect ratio for the whole run.
    camera = new Camera(glm::mat4(1.0f), 1.3962634f, static_cast<float>(width) / static_cast<float>(height),
                        0.2f, 200.0f);

    // The distance at which the world is wholly faded into the sky, for this terrain and lens.
    worldFogEnd = fogEndForWorld();

    // The skunk takes over the camera and the wheel; the eagle.
    player = new Player(playerStartMatrix, camera, window, "../data/models/skunk/skunk.dae");
    timer.lap("import_skunk");
    eagle = new Eagle(eagleStartMatrix, "../data/models/eagle/eagle.dae");
    timer.lap("import_eagle");

    // The collision world from every object above, with the boundary's walls, and the rocks
    // that show them.
    initPhysics();
    buildBoundaryRocks();
    timer.lap("collision_world");

    // Loading time does not count towards starvation: the day starts with no step taken (the
    // game's loop starts its clock again once the first frame is on the screen), and the sun
    // shows the night it begins with until then.
    setClock(0.0);
    dayClock.restart();
    light->matchColorToCycle();
    paused = false;
}
