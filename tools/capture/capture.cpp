// VORDELK capture tool: builds the real world on a 1280 x 768 window with fixed seeds, steps
// the real frame function with the GLFW clock set to chosen times, places the camera and the
// actors, and writes the review pictures (into review/ of the build directory) and the
// README's screenshots:
//   review/model-sheet.png   every model under the lit shader, each framed on its own tile
//   review/first-frame.png   the game's first frame
//   review/scenes/*.png      the README's scenes at full size, and the skunk close up
//   review/scales/*.png      the noon view at each render scale of adaptive quality
//   review/effects/*.png     one fixed view with each effect on and off and the HUD's end states
//   ../docs/*.png            (with --docs) the README's screenshots, 960 x 576
// With --check or --docs it makes the README's screenshots into review/docs-check/ and compares
// each with the one in docs/. --check names every screenshot that is out of date and ends with
// code 1 when there is one; --docs copies only those into docs/ and names the ones it wrote and
// the ones it left as they were, so docs/ changes only where the look did.
// Run it from a build directory, like the game: ./vordelk_capture [--docs | --check] [--list]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <FreeImage.h>
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <sys/stat.h>

#include "Images.h"
#include "app/Frame.h"
#include "app/FullScreen.h"
#include "app/Input.h"
#include "app/Options.h"
#include "app/Placement.h"
#include "app/Startup.h"
#include "app/World.h"
#include "game/Eagle.h"
#include "game/Player.h"
#include "game/Settings.h"
#include "globals.h"
#include "render/ParticleSystem.h"
#include "render/QualityController.h"
#include "render/RenderScale.h"
#include "render/TextRenderer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Shader.h"

namespace {

const int FRAME_WIDTH = 1280;
const int FRAME_HEIGHT = 768;
const int DOCS_WIDTH = 960;    // the README's screenshots: the frame scaled by 3/4
const int DOCS_HEIGHT = 576;
const double FRAME_STEP = 1.0 / 60.0;
const double WAITING_STEP = 0.1;     // frames while nothing moves but the sun and the eagle's circle
const unsigned int WORLD_SEED = 7;   // one fixed world for every picture
const std::string REVIEW = "review/";   // the review pictures' folder in the build directory

// A README screenshot is out of date when a fresh capture differs from it by more than the
// palette reduction, another driver's rounding and sixty commits of unchanged looks did (a mean
// of up to 1.3 per channel and 0.15 % of the pixels over the tolerance): a mean of CHECK_MEAN
// per channel, or more than CHECK_SHARE of the pixels by more than CHECK_TOLERANCE in a channel.
// Shadows switched off (1.2 % of the pixels), a moved actor, camera or sun, or another end
// screen is above them; subtle changes stay below: the ambient occlusion switched off on the
// effects view (0.001 %), the shadow mode changed (0.01 %), a single word of the HUD.
const int CHECK_TOLERANCE = 48;
const double CHECK_MEAN = 2.0;
const double CHECK_SHARE = 0.003;

// ---- input: nothing is touched unless a shot holds a key ----

std::set<int> heldKeys;
int scriptedKey(GLFWwindow*, int key) { return heldKeys.count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE; }
void stillCursor(GLFWwindow*, double* x, double* y)
{
    *x = 0.0;
    *y = 0.0;
}
void keepCursor(GLFWwindow*, double, double) {}

// One key event while key is held, as GLFW would deliver it from event polling.
void pressKey(int key)
{
    heldKeys.insert(key);
    keyCallback(window, key, 0, GLFW_PRESS, 0);
    heldKeys.erase(key);
    keyCallback(window, key, 0, GLFW_RELEASE, 0);
}

// ---- pictures ----

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;   // bottom row first, as OpenGL reads it
};

Image readPixels(GLenum buffer, int x, int y, int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    glReadBuffer(GL_BACK);
    return image;
}

// Every pixel has the first pixel's colour.
bool isFlat(const Image& image)
{
    for (size_t i = 3; i < image.rgb.size(); ++i) {
        if (image.rgb[i] != image.rgb[i % 3])
            return false;
    }
    return true;
}

// Writes image as PNG, scaled to width x height when those are given. Large pictures that
// go into git are reduced to 256 colours, which keeps them at a few hundred KB.
bool savePng(const std::string& path, const Image& image, int width = 0, int height = 0, bool palette = false)
{
    FIBITMAP* bitmap = FreeImage_Allocate(image.width, image.height, 24);
    if (!bitmap) {
        std::cerr << "ERROR in capture: cannot allocate " << path << std::endl;
        return false;
    }
    for (int y = 0; y < image.height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < image.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
            row[x * 3 + FI_RGBA_RED] = image.rgb[i];
            row[x * 3 + FI_RGBA_GREEN] = image.rgb[i + 1];
            row[x * 3 + FI_RGBA_BLUE] = image.rgb[i + 2];
        }
    }
    if (width > 0 && height > 0 && (width != image.width || height != image.height)) {
        FIBITMAP* scaled = FreeImage_Rescale(bitmap, width, height, FILTER_CATMULLROM);
        FreeImage_Unload(bitmap);
        bitmap = scaled;
    }
    if (bitmap && palette) {
        FIBITMAP* reduced = FreeImage_ColorQuantizeEx(bitmap, FIQ_NNQUANT, 256, 0, nullptr);
        FreeImage_Unload(bitmap);
        bitmap = reduced;
    }
    const bool saved = bitmap && FreeImage_Save(FIF_PNG, bitmap, path.c_str(), PNG_Z_BEST_COMPRESSION) != 0;
    if (bitmap)
        FreeImage_Unload(bitmap);
    if (!saved) {
        std::cerr << "ERROR in capture: cannot write " << path << std::endl;
        return false;
    }
    struct stat info {};
    stat(path.c_str(), &info);
    std::printf("wrote %s (%lld KB)\n", path.c_str(), static_cast<long long>(info.st_size) / 1024);
    return true;
}

// ---- the frame, stepped at chosen clock times ----

struct Stepper {
    FrameClock clock;
    double time = 0.0;   // the clock of the last frame

    // One real frame with the clock at t.
    void frameAt(double t)
    {
        setClock(t);
        runFrame(clock);
        time = t;
    }

    // The frame after the last one, fully rendered, as the player saw it. Read from the back
    // buffer after the swap: Mesa's software driver copies it to the window and keeps it, and
    // the frame function swaps before it returns. A driver that does not keep it gives a
    // picture of one colour, which is refused.
    Image shot(const char* what, double step = FRAME_STEP)
    {
        const auto start = std::chrono::steady_clock::now();
        frameAt(time + step);
        Image image = readPixels(GL_BACK, 0, 0, windowWidth, windowHeight);
        std::printf("%s: clock %.3f s, frame %.0f ms\n", what, time,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (isFlat(image))
            std::cerr << "ERROR in capture: " << what << " read back as one flat colour" << std::endl;
        return image;
    }

    // Frames up to the clock t, step apart, with the costly passes off and a tiny viewport:
    // the game goes on exactly as in play, only its pictures are not wanted. everyFrame runs
    // before each frame (to hold an actor in place).
    template <typename Hold>
    void runUntil(double t, double step, Hold everyFrame)
    {
        const bool ssao = useSSAO;
        const bool shadows = useShadows;
        useSSAO = false;
        useShadows = false;
        glViewport(0, 0, 8, 8);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 8, 8);
        const auto start = std::chrono::steady_clock::now();
        int frames = 0;
        while (time + 1e-9 < t) {
            everyFrame();
            frameAt(std::min(time + step, t));
            ++frames;
        }
        if (frames > 1)
            std::printf("  %d unseen frames to clock %.2f s: %.1f ms each\n", frames, time,
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames);
        useSSAO = ssao;
        useShadows = shadows;
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, windowWidth, windowHeight);
    }
    void runUntil(double t, double step = FRAME_STEP) { runUntil(t, step, [] {}); }

    // A new game in the same world, as Backspace starts it.
    void restart()
    {
        pressKey(GLFW_KEY_BACKSPACE);
        time = 0.0;
    }
};

// ---- placing the actors ----

// Stands the skunk at ground point (x, z) facing heading (radians about y; 0 faces +z), at
// rest. The collision surface lies 1 below the drawn ground, so the sphere (radius 1) rests
// with its centre, which is also the model's origin, on the drawn ground.
void placeSkunk(float x, float z, float heading)
{
    const float ground = groundHeight(x, z, 1.5f, 0.0f);
    const glm::vec3 centre(x, ground, z);
    player->setModelMatrix(glm::translate(glm::mat4(1.0f), centre) *
                           glm::rotate(glm::mat4(1.0f), heading, glm::vec3(0.0f, 1.0f, 0.0f)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)));
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(btVector3(centre.x, centre.y, centre.z));
    player->body->setCenterOfMassTransform(transform);
    player->motionState->setWorldTransform(transform);
    player->body->setLinearVelocity(btVector3(0, 0, 0));
    player->body->setAngularVelocity(btVector3(0, 0, 0));
}

// Puts the camera object (the third-person camera orbits it) at offset from the skunk; the
// view then looks at the skunk from 5 units along the same line.
void placeCamera(const glm::vec3& offset)
{
    camera->setModelMatrix(glm::translate(glm::mat4(1.0f), player->position() + offset));
}

glm::vec3 skunkForward()
{
    return glm::normalize(glm::vec3(player->modelMatrix[2]));
}

// ---- the model sheet ----

struct SheetModel {
    const char* name;
    const char* path;
    float shininess;           // as the scene traversal sets it for that kind
    glm::vec3 viewDirection;   // from the model's centre towards the eye
};

const SheetModel sheetModels[] = {
    {"terrain", "../data/models/world/terrain.dae", 64.0f, {0.55f, 0.75f, 0.9f}},
    {"cave", "../data/models/cave/cave.dae", 16.0f, {0.5f, 0.6f, 1.0f}},
    {"carrot", "../data/models/world/carrot.dae", 2.0f, {0.8f, 0.35f, 1.0f}},
    {"tree", "../data/models/world/tree.dae", 16.0f, {0.8f, 0.3f, 1.0f}},
    {"shrub1", "../data/models/world/shrub1.dae", 16.0f, {0.8f, 0.45f, 1.0f}},
    {"shrub2", "../data/models/world/shrub2.dae", 16.0f, {0.8f, 0.45f, 1.0f}},
    {"skunk", "../data/models/skunk/skunk.dae", 16.0f, {0.9f, 0.45f, 0.8f}},
    {"eagle", "../data/models/eagle/eagle.dae", 32.0f, {0.6f, 0.7f, 1.0f}},
};

void setUniform(GLuint program, const char* name, const glm::vec3& v)
{
    glUniform3f(glGetUniformLocation(program, name), v.x, v.y, v.z);
}

// Draws every model alone on a tile of its own (4 x 2 tiles of 320 x 320), framed by its
// bounding sphere, under the lit program with a white sun over the viewer's left shoulder
// and no shadow or occlusion look-up; the name of each model in its corner.
Image modelSheet()
{
    const int tile = 320;
    const int columns = 4;
    const int rows = 2;
    const glm::vec3 sky(0.51f, 0.74f, 0.96f);
    const GLuint program = blinnPhongShader->program;

    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, windowWidth, windowHeight);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    int index = 0;
    for (const SheetModel& model : sheetModels) {
        const int x = (index % columns) * tile;
        const int y = (rows - 1 - index / columns) * tile;
        ++index;

        Geometry geometry(glm::mat4(1.0f), model.path);
        glm::vec3 low(1e30f);
        glm::vec3 high(-1e30f);
        for (const auto& surface : geometry.surfaces) {
            for (const Vertex& v : surface->vertices) {
                low = glm::min(low, v.position);
                high = glm::max(high, v.position);
            }
        }
        const glm::vec3 centre = 0.5f * (low + high);
        const float radius = std::max(0.5f * glm::length(high - low), 1e-3f);
        std::printf("%-8s %zu surfaces, from (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f)\n", model.name,
                    geometry.surfaces.size(), low.x, low.y, low.z, high.x, high.y, high.z);

        const float fieldOfView = 0.6f;
        const float distance = radius / std::sin(0.5f * fieldOfView) * 1.05f;
        const glm::vec3 eye = centre + glm::normalize(model.viewDirection) * distance;
        const glm::mat4 view = glm::lookAt(eye, centre, glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::mat4 projection = glm::perspective(fieldOfView, 1.0f, distance * 0.05f, distance + 2.0f * radius);
        // The sun: up and to the left of the viewer, far away.
        const glm::vec3 right = glm::normalize(glm::cross(model.viewDirection, glm::vec3(0.0f, 1.0f, 0.0f)));
        const glm::vec3 sun = centre + (glm::normalize(model.viewDirection) + 0.6f * right + glm::vec3(0.0f, 1.2f, 0.0f)) * 100.0f * radius;

        glScissor(x, y, tile, tile);
        glViewport(x, y, tile, tile);
        glClearColor(sky.r, sky.g, sky.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        currentShader = blinnPhongShader;
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "viewMat"), 1, GL_FALSE, glm::value_ptr(view));
        const glm::mat4 viewProjection = projection * view;
        glUniformMatrix4fv(glGetUniformLocation(program, "viewProjMat"), 1, GL_FALSE, glm::value_ptr(viewProjection));
        const glm::mat4 identity(1.0f);
        glUniformMatrix4fv(glGetUniformLocation(program, "lightVP"), 1, GL_FALSE, glm::value_ptr(identity));
        setUniform(program, "cameraPos", eye);
        glUniform1i(glGetUniformLocation(program, "useShadows"), 0);
        glUniform1i(glGetUniformLocation(program, "useSSAO"), 0);
        glUniform1i(glGetUniformLocation(program, "useVSM"), 0);
        glUniform1f(glGetUniformLocation(program, "useAlpha"), 0.0f);
        glUniform1f(glGetUniformLocation(program, "material.shininess"), model.shininess);
        setUniform(program, "material.specular", glm::vec3(0.2f));
        setUniform(program, "light.position", sun);
        setUniform(program, "light.ambient", glm::vec3(0.3f));
        setUniform(program, "light.diffuse", glm::vec3(1.0f));
        setUniform(program, "light.specular", glm::vec3(0.8f));
        geometry.draw(blinnPhongShader, nullptr, false, 5, view);
    }

    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_DEPTH_TEST);
    index = 0;
    for (const SheetModel& model : sheetModels) {
        const float x = static_cast<float>((index % columns) * tile + 8);
        const float y = static_cast<float>((rows - 1 - index / columns) * tile + 10);
        ++index;
        textRenderer->renderText(model.name, x, y, 0.45f, glm::vec3(0.05f, 0.05f, 0.05f));
    }
    glEnable(GL_DEPTH_TEST);
    glUseProgram(blinnPhongShader->program);
    return readPixels(GL_BACK, 0, 0, columns * tile, rows * tile);
}

// ---- the shots ----

void makeDirectory(const std::string& path)
{
    mkdir(path.c_str(), 0755);
}

enum class DocsMode { Leave, Write, Check };

// Copies the file at from to to, byte for byte: the screenshot that was compared is the one
// that goes into docs/, not a second encoding of it. The copy is made beside to and renamed
// over it, so a copy that fails halfway leaves the old file whole.
bool copyFile(const std::string& from, const std::string& to)
{
    const std::string partial = to + ".partial";
    std::ifstream source(from, std::ios::binary);
    std::ofstream target(partial, std::ios::binary | std::ios::trunc);
    if (source && target)
        target << source.rdbuf();
    target.close();
    if (!source || !target || std::rename(partial.c_str(), to.c_str()) != 0) {
        std::remove(partial.c_str());
        std::cerr << "ERROR in capture: cannot copy " << from << " to " << to << std::endl;
        return false;
    }
    return true;
}

// How a fresh screenshot stands against the one in docs/.
enum class DocsVerdict {
    UpToDate,    // within the check's tolerance
    OutOfDate,   // beyond it, missing from docs/ or not comparable with it
    NotMade,     // the fresh screenshot could not be saved: nothing to compare or to copy
};

// The README's screenshots. Both --check and --docs make each one into review/docs-check/ and
// compare it with the one in docs/ (compareWithDocs); --check names those out of date, --docs
// copies exactly those into docs/ and leaves the others byte for byte as they are, so a
// remake that changes nothing visible puts no new pictures into git.
struct DocsPictures {
    DocsMode mode = DocsMode::Leave;
    std::vector<std::string> outOfDate;   // every screenshot not found up to date
    std::vector<std::string> written;     // copied into docs/ (--docs)
    std::vector<std::string> left;        // found up to date and not touched (--docs)
    std::vector<std::string> failed;      // out of date but could not be put into docs/ (--docs)

    // Saves image as the screenshot fresh (scaled and reduced like the ones in git) and
    // compares it with docs/name within the check's tolerance, printing the verdict. A missing
    // docs/name is out of date; one that cannot be compared is too, with an error line.
    static DocsVerdict compareWithDocs(const std::string& name, const Image& image, const std::string& fresh)
    {
        if (!savePng(fresh, image, DOCS_WIDTH, DOCS_HEIGHT, true))
            return DocsVerdict::NotMade;
        const std::string committedPath = "../docs/" + name;
        struct stat info {};
        if (stat(committedPath.c_str(), &info) != 0) {
            std::printf("docs/%s: MISSING\n", name.c_str());
            return DocsVerdict::OutOfDate;
        }
        Picture committed, made;
        PictureDifference difference;
        if (!loadPicture(committedPath, committed) || !loadPicture(fresh, made)
            || !comparePictures(committed, made, CHECK_TOLERANCE, fresh.substr(0, fresh.size() - 4) + "-diff.png",
                                difference)) {
            std::cerr << "ERROR in capture: docs/" << name << " cannot be compared with " << fresh << std::endl;
            return DocsVerdict::OutOfDate;
        }
        const bool stale = difference.meanChannel > CHECK_MEAN || difference.shareOverTolerance > CHECK_SHARE;
        std::printf("docs/%s: %s (mean difference %.2f, %.2f %% of pixels over %d)\n", name.c_str(),
                    stale ? "OUT OF DATE" : "up to date", difference.meanChannel, 100.0 * difference.shareOverTolerance,
                    CHECK_TOLERANCE);
        return stale ? DocsVerdict::OutOfDate : DocsVerdict::UpToDate;
    }

    void take(const std::string& name, const Image& image)
    {
        if (mode == DocsMode::Leave)
            return;
        const std::string fresh = REVIEW + "docs-check/" + name;
        const DocsVerdict verdict = compareWithDocs(name, image, fresh);
        if (verdict == DocsVerdict::UpToDate) {
            if (mode == DocsMode::Write) {
                std::printf("left docs/%s as it was\n", name.c_str());
                left.push_back(name);
            }
            return;
        }
        outOfDate.push_back(name);
        if (mode != DocsMode::Write)
            return;
        if (verdict == DocsVerdict::NotMade || !copyFile(fresh, "../docs/" + name)) {
            std::cerr << "ERROR in capture: docs/" << name << " is out of date and was not rewritten" << std::endl;
            failed.push_back(name);
            return;
        }
        std::printf("wrote docs/%s\n", name.c_str());
        written.push_back(name);
    }

    // The closing line: for --check the screenshots out of date, for --docs those written, left
    // and failed. Returns the tool's exit code: 1 when --check found one out of date or --docs
    // could not write one.
    int report() const
    {
        const auto names = [](const std::vector<std::string>& list) {
            std::string joined;
            for (const std::string& name : list)
                joined += (joined.empty() ? "" : ", ") + name;
            return list.empty() ? std::string("none") : joined;
        };
        if (mode == DocsMode::Check && !outOfDate.empty()) {
            std::cout << outOfDate.size() << " of the README's screenshots are out of date (" << names(outOfDate)
                      << "): remake them with tools/capture/capture.sh build --docs" << std::endl;
            return 1;
        }
        if (mode == DocsMode::Write) {
            std::cout << "docs/: wrote " << written.size() << " of " << written.size() + left.size() + failed.size()
                      << " screenshots (" << names(written) << "), left " << left.size() << " as they were ("
                      << names(left) << ")";
            if (!failed.empty())
                std::cout << ", failed to write " << failed.size() << " (" << names(failed) << ")";
            std::cout << std::endl;
            return failed.empty() ? 0 : 1;
        }
        return 0;
    }
};

void printWorld()
{
    std::printf("cave at (%.2f, %.2f, %.2f), skunk at (%.2f, %.2f, %.2f)\n", cave->position().x, cave->position().y,
                cave->position().z, player->position().x, player->position().y, player->position().z);
    const auto list = [](const char* kind, const std::vector<std::shared_ptr<Geometry>>& objects) {
        for (const auto& object : objects) {
            const glm::vec3 p = object->position();
            std::printf("%s %.1f %.1f %.1f\n", kind, p.x, p.y, p.z);
        }
    };
    list("carrot", carrots);
    list("tree", trees);
    list("shrub", shrubs);
}

} // namespace

int main(int argc, char** argv)
{
    DocsPictures docs;
    bool listWorld = false;
    for (int i = 1; i < argc; ++i) {
        const bool docsOption = std::strcmp(argv[i], "--docs") == 0 || std::strcmp(argv[i], "--check") == 0;
        if (docsOption && docs.mode == DocsMode::Leave) {
            docs.mode = std::strcmp(argv[i], "--docs") == 0 ? DocsMode::Write : DocsMode::Check;
        } else if (std::strcmp(argv[i], "--list") == 0) {
            listWorld = true;
        } else {
            std::cout << "USAGE: vordelk_capture [--docs | --check] [--list]" << std::endl;
            return 1;
        }
    }

    // 1. The real start-up on a window of the game's default size, with fixed seeds and no
    //    input from the display.
    windowWidth = FRAME_WIDTH;
    windowHeight = FRAME_HEIGHT;
    const int startError = openWindow(false);
    if (startError != 0)
        return startError;
    queryKey = scriptedKey;
    queryCursorPos = stillCursor;
    setCursorPos = keepCursor;
    sampleEngine.seed(WORLD_SEED);
    placementSeedOverride = WORLD_SEED;
    init();
    // Review pictures and screenshots show the full picture: adaptive quality would lower the
    // scale whenever the software driver's frames are slow.
    useAdaptiveQuality = false;
    // The options show the window as the game started windowed does, with its switch at hand.
    settings.fullScreen = fullScreen;
    switchFullScreen = setFullScreen;
    if (windowWidth != FRAME_WIDTH || windowHeight != FRAME_HEIGHT) {
        std::cerr << "ERROR in capture: the window is " << windowWidth << " x " << windowHeight
                  << ", not " << FRAME_WIDTH << " x " << FRAME_HEIGHT << " (a display too small?)" << std::endl;
        return 1;
    }
    if (listWorld)
        printWorld();
    makeDirectory(REVIEW);
    for (const char* folder : {"effects", "scenes", "scales", "docs-check"})
        makeDirectory(REVIEW + folder);
    Stepper game;

    // 2. The first frame, exactly as the game shows it: the skunk in its cave before dawn.
    const Image first = game.shot("first frame");
    savePng(REVIEW + "first-frame.png", first);
    docs.take("start-in-cave.png", first);
    // The options over the paused game, over the dark cave.
    pressKey(GLFW_KEY_P);
    docs.take("options-cave.png", game.shot("options over the cave", 0.001));
    pressKey(GLFW_KEY_P);

    // 3. Every model on its own.
    savePng(REVIEW + "model-sheet.png", modelSheet());

    // 4. Noon in the open: the skunk waits in its cave (where the eagle leaves it alone) until
    //    just before noon, then stands on the open hillside south of the cave, looking out
    //    over carrots, a bush and trees.
    game.runUntil(29.8, WAITING_STEP);
    placeSkunk(2.0f, 12.0f, 0.0f);
    placeCamera(-6.0f * skunkForward() + glm::vec3(0.0f, 2.5f, 0.0f));
    eagle->circleTimer = 0.0f;
    game.runUntil(30.0);
    const Image noon = game.shot("noon");
    savePng(REVIEW + "scenes/open-world-noon.png", noon);
    docs.take("open-world-noon.png", noon);
    // And over the bright noon.
    pressKey(GLFW_KEY_P);
    docs.take("options-noon.png", game.shot("options over the noon", 0.001));
    pressKey(GLFW_KEY_P);
    // F1's list of every key over the same view.
    pressKey(GLFW_KEY_F1);
    docs.take("controls.png", game.shot("the controls list", 0.001));
    pressKey(GLFW_KEY_F1);

    // The same view at each step of adaptive quality's render scale (frames a millisecond
    // apart, so that nothing visibly moves between them), then back to the full scale.
    for (const float scale : QualityController::SCALES) {
        setRenderScale(scale);
        const std::string percent = std::to_string(static_cast<int>(std::lround(scale * 100.0f)));
        savePng(REVIEW + "scales/noon-at-" + percent + ".png", game.shot(("noon at render scale " + percent + " %").c_str(), 0.001));
    }
    setRenderScale(1.0f);

    // A close look from the side at the skunk standing on the open ground (free camera, 4 m
    //    beside it and at its height, but never lower than 1.5 m over the ground there: on the
    //    hillside a camera at the skunk's height would be under the slope), then back to the
    //    skunk's camera where it was.
    pressKey(GLFW_KEY_TAB);
    game.runUntil(game.time + FRAME_STEP);
    glm::vec3 side = player->position() + glm::vec3(4.0f, 0.0f, 0.0f);
    side.y = std::max(side.y, groundHeight(side.x, side.z, 1.5f, 1.5f));
    camera->setModelMatrix(glm::inverse(glm::lookAt(side, player->position(), glm::vec3(0.0f, 1.0f, 0.0f))));
    savePng(REVIEW + "scenes/skunk-side.png", game.shot("skunk from the side"));
    std::printf("  skunk's sphere centre %.2f above the terrain's height there\n",
                player->position().y - groundHeight(player->position().x, player->position().z, 1.5f, 0.0f));
    pressKey(GLFW_KEY_TAB);

    // 5. The eagle's dive: its attack is due now; the camera turns to face it as it closes in,
    //    from the far side of the skunk and a little below, so the view looks up at it.
    eagle->circleTimer = eagle->circleDuration + 1.0f;
    const auto eagleDistance = [] { return glm::distance(eagle->position(), player->position() + glm::vec3(0.0f, 2.0f, 0.0f)); };
    game.runUntil(game.time + 1.0 / 60.0);
    // Half a second into the dive, the warning with the eagle out of view off the right edge:
    // the camera looks a quarter turn to the left of it.
    game.runUntil(game.time + 0.5);
    {
        glm::vec3 toDiver = eagle->position() - player->position();
        toDiver.y = 0.0f;
        toDiver = glm::length(toDiver) > 1e-3f ? glm::normalize(toDiver) : glm::vec3(0.0f, 0.0f, 1.0f);
        const glm::vec3 look = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), toDiver);
        placeCamera(-6.0f * look + glm::vec3(0.0f, 1.5f, 0.0f));
        docs.take("dive-warning.png", game.shot("the dive's warning", 0.001));
    }
    while (eagle->state == ATTACKING && eagleDistance() > 9.0f && game.time < 40.0)
        game.runUntil(game.time + 1.0 / 60.0);
    glm::vec3 toEagle = eagle->position() - player->position();
    toEagle.y = 0.0f;
    toEagle = glm::length(toEagle) > 1e-3f ? glm::normalize(toEagle) : glm::vec3(0.0f, 0.0f, 1.0f);
    placeCamera(-6.0f * toEagle + glm::vec3(0.0f, 0.5f, 0.0f));
    const Image dive = game.shot("eagle dive");
    savePng(REVIEW + "scenes/eagle-dive.png", dive);
    docs.take("eagle-dive.png", dive);

    // 6. ... until it catches the skunk.
    while (!gameOver && game.time < 45.0)
        game.runUntil(game.time + 1.0 / 60.0);
    const Image eaten = game.shot("eaten in the open");
    savePng(REVIEW + "scenes/end-eaten.png", eaten);
    docs.take("end-eaten.png", eaten);

    // 7. The effects, on one fixed view through the free camera: the cave with the skunk in
    //    it and a tree beside it, in the low morning sun. A new game, the skunk at home;
    //    every variant is the next frame of the same moment.
    const double effectsTime = 12.0;
    const auto newGameAtEffectsTime = [&game, effectsTime] {
        game.restart();
        game.runUntil(effectsTime, WAITING_STEP);
    };
    game.restart();
    pressKey(GLFW_KEY_TAB);
    game.runUntil(FRAME_STEP);
    camera->setModelMatrix(glm::inverse(glm::lookAt(glm::vec3(4.0f, 4.5f, 10.0f), glm::vec3(0.5f, 0.8f, 0.0f),
                                                    glm::vec3(0.0f, 1.0f, 0.0f))));
    game.runUntil(effectsTime, WAITING_STEP);
    struct Variant {
        const char* file;
        bool shadows;
        bool vsm;
        bool occlusion;
    };
    const Variant variants[] = {
        {"effects/shadows-pcf.png", true, false, true},
        {"effects/shadows-vsm.png", true, true, true},
        {"effects/shadows-off.png", false, false, true},
        {"effects/occlusion-off.png", true, false, false},
        {"effects/occlusion-on.png", true, false, true},
        {"effects/all-off.png", false, false, false},
    };
    for (const Variant& variant : variants) {
        useShadows = variant.shadows;
        useVSM = variant.vsm;
        useSSAO = variant.occlusion;
        savePng(REVIEW + variant.file, game.shot(variant.file));
    }
    useShadows = true;
    useVSM = false;
    useSSAO = true;

    // 8. The end states on the same view. Won: ten carrots eaten, the skunk in its cave.
    // The frame that declares the win still shows the running game's lines; the next one is
    // what stays on the screen.
    player->carrotsEaten = player->carrotsNeeded;
    game.shot("hud won, declared");
    const Image won = game.shot("hud won");
    savePng(REVIEW + "effects/hud-won.png", won);
    docs.take("end-won.png", won);

    // Eaten: a new game, the eagle put a hair above the skunk, diving.
    newGameAtEffectsTime();
    eagle->setModelMatrix(glm::translate(glm::mat4(1.0f), player->position() + glm::vec3(0.0f, 2.5f, 0.0f)));
    eagle->state = ATTACKING;
    savePng(REVIEW + "effects/hud-eaten.png", game.shot("hud eaten"));

    // 9. Smoke: a new game, the spray key with three carrots in hand, then a second of drifting.
    newGameAtEffectsTime();
    player->carrotsEaten = player->sprayCost;
    pressKey(GLFW_KEY_F);
    game.runUntil(game.time + 1.0);
    savePng(REVIEW + "effects/smoke.png", game.shot("smoke"));

    // 10. Starved: a new game waited out in the cave until the clock passes 59 s (the smoke
    //     is long gone by then).
    game.restart();
    game.runUntil(59.0, WAITING_STEP);
    const Image starved = game.shot("hud starved");
    savePng(REVIEW + "effects/hud-starved.png", starved);
    docs.take("end-starved.png", starved);

    cleanup();
    glfwTerminate();
    return docs.report();
}
