// World construction, once before the first frame.
#include "app/World.h"

#include <cstdint>
#include <ctime>
#include <random>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "app/Placement.h"
#include "game/Eagle.h"
#include "game/PhysicsWorld.h"
#include "game/Player.h"
#include "globals.h"
#include "render/ParticleSystem.h"
#include "render/QualityController.h"
#include "render/SSAOPostprocessor.h"
#include "render/SceneTarget.h"
#include "render/ShadowMaps.h"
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

} // namespace

void prefetchWorldModels()
{
    Geometry::prefetch(terrainPath);
}

void init()
{
    // 1.-2. Depth testing, then the shadow maps' programs, framebuffers and textures.
    glEnable(GL_DEPTH_TEST);
    initShadowMaps();
    // Mipmapped textures sample anisotropically where the driver offers it.
    textureAnisotropy = Texture::availableAnisotropy();

    // 3.-4.
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    gameOver = false;

    // 5.-7. The renderer's own objects; the text renderer also turns on culling and blending.
    textRenderer = new TextRenderer("../data/fonts/cliff.ttf", static_cast<unsigned int>(width),
                                    static_cast<unsigned int>(height));
    particleSystem = new ParticleSystem(glm::mat4(1.0f), "../data/models/skunk/smoke.png", 100, 15, -0.05f);
    ssaoPostprocessor = new SSAOPostprocessor(width, height);
    // The scaled target's program; its framebuffers only once the scale goes below 1.
    sceneTarget = new SceneTarget();
    renderScale = 1.0f;
    qualityController.restart();

    // 8. The lit program is the current one from here on.
    blinnPhongShader = new Shader("../VORDELK/shaders/textured_blinnphong.vert",
                                  "../VORDELK/shaders/textured_blinnphong.frag");
    currentShader = blinnPhongShader;
    glUseProgram(blinnPhongShader->program);

    // 9. The sun.
    light = new Light(glm::translate(glm::mat4(1.0f), lightStartPosition), lightNoonPosition,
                      glm::vec3(1.0f, 0.89f, 0.6f), glm::vec3(0.87f, 0.53f, 0.0f), 60.0f);

    // 10.-11. The terrain and the area on it where objects may stand.
    terrain = new Geometry(glm::mat4(1.0f), terrainPath, TERRAIN_PIECES_PER_SIDE);
    checkTerrain(*terrain, terrainPath);
    // Its collision mesh is built on a second thread while the other models are imported.
    prefetchTerrainCollider();
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
    terrainBounds(minX, maxX, minZ, maxZ);

    // 12. The cave, on the ground at the origin.
    cave = new Geometry(glm::mat4(1.0f), "../data/models/cave/cave.dae");
    const float caveHeight = groundHeight(0.0f, 0.0f, 5.0f, -0.4f);
    cave->setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, caveHeight, 0.0f)));

    // 13.-14. Carrots, trees and shrubs (the sample lists live and die inside placement).
    std::mt19937 placementEngine(placementSeed());
    placeObjects(minX, maxX, minZ, maxZ, placementEngine);

    // 15. The camera keeps the start-up aspect ratio for the whole run.
    camera = new Camera(glm::mat4(1.0f), 1.3962634f, static_cast<float>(width) / static_cast<float>(height),
                        0.2f, 200.0f);

    // 16.-17. The skunk takes over the camera and the wheel; the eagle.
    player = new Player(playerStartMatrix, camera, window, "../data/models/skunk/skunk.dae");
    eagle = new Eagle(eagleStartMatrix, "../data/models/eagle/eagle.dae");

    // 18. The collision world from every object above.
    initPhysics();

    // 19. Loading time does not count towards starvation.
    setClock(0.0);
}
