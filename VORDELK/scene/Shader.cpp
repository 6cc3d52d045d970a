// Shader programs: read, compile, link; every failure ends the process with exit code 1, or,
// for a program built during play, leaves it unbuilt.
#include "scene/Shader.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "scene/AssetRoot.h"

namespace {
// Info logs may report length 0; a zeroed buffer one longer is always terminated.
std::string shaderInfoLog(GLuint shaderObject)
{
    GLint length = 0;
    glGetShaderiv(shaderObject, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    if (length > 0)
        glGetShaderInfoLog(shaderObject, length, nullptr, log.data());
    return std::string(log.data());
}

std::string programInfoLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    if (length > 0)
        glGetProgramInfoLog(program, length, nullptr, log.data());
    return std::string(log.data());
}
}

bool Shader::failuresEndTheGame = true;

namespace {
// After a failure's line: the end of the process, or a program left unbuilt.
bool giveUp()
{
    if (Shader::failuresEndTheGame)
        std::exit(1);
    return false;
}
}

Shader::Shader(const std::string& vertexPath, const std::string& fragmentPath)
    : Shader(vertexPath, fragmentPath, std::string())
{
}

Shader::Shader(const std::string& vertexPath, const std::string& fragmentPath, const std::string& fragmentDefinitions)
    : vertexShader(0), fragmentShader(0), program(0)
{
    program = glCreateProgram();
    if (program == 0) {
        std::cerr << "ERROR in Shader::Shader: Could not create glsl shader program" << std::endl;
        built = giveUp();
        return;
    }
    built = loadShader(vertexPath, GL_VERTEX_SHADER, vertexShader)
            && loadShader(fragmentPath, GL_FRAGMENT_SHADER, fragmentShader, fragmentDefinitions) && linkProgram();
}

Shader::~Shader()
{
    glDeleteProgram(program);
    glDeleteShader(fragmentShader);
    glDeleteShader(vertexShader);
}

bool Shader::loadShader(const std::string& shaderPath, GLenum type, GLuint& shaderObject, const std::string& definitions)
{
    // The file under the folder that holds the game's data (as written from build/).
    const std::string path = assetPath(shaderPath);
    std::ifstream file(path);
    if (!file) {
        std::cerr << "ERROR in Shader::loadShader: Could not read shader file " << path << std::endl;
        return giveUp();
    }
    std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    // GLSL wants #version before anything but comments: the definitions go on the line after it.
    if (!definitions.empty()) {
        const size_t version = source.find("#version");
        const size_t lineEnd = version == std::string::npos ? std::string::npos : source.find('\n', version);
        if (lineEnd == std::string::npos) {
            std::cerr << "ERROR in Shader::loadShader: No #version line to define after in " << path << std::endl;
            return giveUp();
        }
        // A #line after them numbers the file's own lines as in the file, so the driver's
        // error log points at the line an editor shows.
        const long nextLine = 2 + std::count(source.begin(), source.begin() + static_cast<long>(lineEnd), '\n');
        source.insert(lineEnd + 1, definitions + "#line " + std::to_string(nextLine) + "\n");
    }

    shaderObject = glCreateShader(type);
    if (shaderObject == 0) {
        std::cerr << "ERROR in Shader::loadShader: Could not read create shader object" << path << std::endl;
        return giveUp();
    }
    const char* text = source.c_str();
    glShaderSource(shaderObject, 1, &text, nullptr);
    glCompileShader(shaderObject);

    GLint compiled = GL_FALSE;
    glGetShaderiv(shaderObject, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_FALSE) {
        std::cerr << "GLSL ERROR: " << shaderInfoLog(shaderObject) << std::endl;
        return giveUp();
    }
    return true;
}

bool Shader::linkProgram()
{
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);

    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE) {
        std::cerr << "GLSL ERROR: " << programInfoLog(program) << std::endl;
        return giveUp();
    }
    return true;
}
