// The lit pass's programs, one per combination of the settings, each with its looks program:
// all built at start-up when that is quick, otherwise each on first use with the every-setting
// program as its fallback; the looks programs but the first on first use, with plain carrots
// and bushes as theirs.
#include "render/LitPrograms.h"

#include <chrono>
#include <iostream>
#include <string>

#include "globals.h"
#include "scene/Shader.h"

namespace {

// What start-up may spend on building every variant; beyond it they are built on first use.
const double START_UP_BUDGET = 0.1;   // seconds

// A variant that failed to build mid-play is not tried again: the every-setting program
// draws its settings instead.
bool failed[LIT_PROGRAM_COUNT] = {};
bool startingUp = false;   // inside buildLitPrograms: a failure ends the game

// Each variant's looks program, at the variant's index; null until first needed. One that
// failed to build mid-play is not tried again: its carrots and bushes are drawn plainly.
Shader* looksPrograms[LIT_PROGRAM_COUNT] = {};
bool looksFailed[LIT_PROGRAM_COUNT] = {};

int variantIndex(int shadows, int occlusion, int transparency)
{
    return (shadows * 2 + occlusion) * 2 + transparency;
}

Shader* buildVariant(int shadows, int occlusion, int transparency, bool looks = false)
{
    const std::string definitions = "#define LIT_VARIANT\n#define SHADOWS " + std::to_string(shadows) +
                                    "\n#define OCCLUSION " + std::to_string(occlusion) +
                                    "\n#define TRANSPARENCY " + std::to_string(transparency) + "\n" +
                                    (looks ? "#define LOOKS\n" : "");
    return new Shader("../VORDELK/shaders/textured_blinnphong.vert", "../VORDELK/shaders/textured_blinnphong.frag",
                      definitions);
}

// The looks program at a variant's index, built now if it is not yet (a failure ends the game
// at start-up, as any other; during play it leaves the carrots and bushes plain).
Shader* looksProgramAt(int index)
{
    if (looksFailed[index])
        return nullptr;
    Shader*& program = looksPrograms[index];
    if (!program) {
        const int transparency = index % 2;
        const int occlusion = (index / 2) % 2;
        const int shadows = index / 4;
        Shader::failuresEndTheGame = startingUp;
        program = buildVariant(shadows, occlusion, transparency, true);
        Shader::failuresEndTheGame = true;
        if (!program->built) {
            std::cerr << "ERROR in LitPrograms: the looks program for these settings did not build; carrots and "
                         "bushes are drawn plainly"
                      << std::endl;
            delete program;
            program = nullptr;
            looksFailed[index] = true;
        }
    }
    return program;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

double buildLitPrograms()
{
    // The first variant says what one costs; the rest follow at start-up when all twelve fit
    // the budget. The first one's looks program is built too, since the first frame draws
    // carrots; the other looks programs are built when first needed. A failure here is a
    // start-up failure and ends the game as usual.
    startingUp = true;
    const auto start = std::chrono::steady_clock::now();
    Shader* const current = litProgram();
    const double first = secondsSince(start);
    looksProgramFor(current);
    startingUp = false;
    if (first * LIT_PROGRAM_COUNT >= START_UP_BUDGET)
        return secondsSince(start);
    for (int shadows = 0; shadows < 3; ++shadows)
        for (int occlusion = 0; occlusion < 2; ++occlusion)
            for (int transparency = 0; transparency < 2; ++transparency) {
                Shader*& program = litPrograms[variantIndex(shadows, occlusion, transparency)];
                if (!program)
                    program = buildVariant(shadows, occlusion, transparency);
            }
    return secondsSince(start);
}

Shader* litProgram()
{
    const int shadows = useShadows ? (useVSM ? 2 : 1) : 0;
    const int occlusion = useSSAO ? 1 : 0;
    const int transparency = useTransparency ? 1 : 0;
    const int index = variantIndex(shadows, occlusion, transparency);
    if (failed[index])
        return blinnPhongShader;
    Shader*& program = litPrograms[index];
    if (!program) {
        // Built during play (start-up found all twelve too slow to build): a failure draws
        // with the every-setting program rather than ending the game.
        Shader::failuresEndTheGame = startingUp;
        program = buildVariant(shadows, occlusion, transparency);
        Shader::failuresEndTheGame = true;
        if (!program->built) {
            std::cerr << "ERROR in LitPrograms: the lit program for these settings did not build; the every-setting "
                         "program draws them"
                      << std::endl;
            delete program;
            program = nullptr;
            failed[index] = true;
            return blinnPhongShader;
        }
    }
    return program;
}

Shader* looksProgramFor(const Shader* litPass)
{
    if (!litPass)
        return nullptr;
    for (int index = 0; index < LIT_PROGRAM_COUNT; ++index)
        if (litPrograms[index] == litPass)
            return looksProgramAt(index);
    return nullptr;
}

Shader* bushInsideProgramFor(const Shader* litPass)
{
    if (!litPass)
        return nullptr;
    for (int index = 0; index < LIT_PROGRAM_COUNT; ++index)
        if (litPrograms[index] == litPass)
            return looksProgramAt(variantIndex(0, 0, index % 2));
    return nullptr;
}

void releaseLitPrograms()
{
    for (Shader*& program : litPrograms) {
        delete program;
        program = nullptr;
    }
    for (Shader*& program : looksPrograms) {
        delete program;
        program = nullptr;
    }
    for (bool& variant : failed)
        variant = false;
    for (bool& variant : looksFailed)
        variant = false;
}
