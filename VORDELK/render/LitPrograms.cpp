// The lit pass's programs, one per combination of the settings, built on first use.
#include "render/LitPrograms.h"

#include <string>

#include "globals.h"
#include "scene/Shader.h"

Shader* litProgram()
{
    const int shadows = useShadows ? (useVSM ? 2 : 1) : 0;
    const int occlusion = useSSAO ? 1 : 0;
    const int transparency = useTransparency ? 1 : 0;
    Shader*& program = litPrograms[(shadows * 2 + occlusion) * 2 + transparency];
    if (!program) {
        const std::string definitions = "#define LIT_VARIANT\n#define SHADOWS " + std::to_string(shadows) +
                                        "\n#define OCCLUSION " + std::to_string(occlusion) +
                                        "\n#define TRANSPARENCY " + std::to_string(transparency) + "\n";
        program = new Shader("../VORDELK/shaders/textured_blinnphong.vert",
                             "../VORDELK/shaders/textured_blinnphong.frag", definitions);
    }
    return program;
}

void releaseLitPrograms()
{
    for (Shader*& program : litPrograms) {
        delete program;
        program = nullptr;
    }
}
