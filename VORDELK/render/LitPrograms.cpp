// The lit pass's programs, one per combination of the settings: all built at start-up when
// that is quick, otherwise each on first use with the every-setting program as its fallback.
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

int variantIndex(int shadows, int occlusion, int transparency)
{
    return (shadows * 2 + occlusion) * 2 + transparency;
}

Shader* buildVariant(int shadows, int occlusion, int transparency)
{
    const std::string definitions = "#define LIT_VARIANT\n#define SHADOWS " + std::to_string(shadows) +
                                    "\n#define OCCLUSION " + std::to_string(occlusion) +
                                    "\n#define TRANSPARENCY " + std::to_string(transparency) + "\n";
    return new Shader("../VORDELK/shaders/textured_blinnphong.vert", "../VORDELK/shaders/textured_blinnphong.frag",
                      definitions);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

double buildLitPrograms()
{
    // The first variant says what one costs; the rest follow at start-up when all twelve fit
    // the budget. A failure here is a start-up failure and ends the game as usual.
    startingUp = true;
    const auto start = std::chrono::steady_clock::now();
    litProgram();
    const double first = secondsSince(start);
    startingUp = false;
    if (first * LIT_PROGRAM_COUNT >= START_UP_BUDGET)
        return first;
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

void releaseLitPrograms()
{
    for (Shader*& program : litPrograms) {
        delete program;
        program = nullptr;
    }
    for (bool& variant : failed)
        variant = false;
}
