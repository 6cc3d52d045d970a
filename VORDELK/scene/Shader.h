// Shader: one linked vertex + fragment program read from two source files. Any failure to
// build it is fatal (one line on standard error and exit code 1) unless failuresEndTheGame is
// off: then the program is left unbuilt (built false) after its line, for a fallback.
// Owns its three GL objects; the destructor deletes them (the context must be current).
#pragma once

#include <string>

#include <GL/glew.h>

class Shader {
public:
    Shader(const std::string& vertexPath, const std::string& fragmentPath);
    // The same with definitions ("#define NAME VALUE" lines) put into the fragment source
    // right after its #version line: one variant of a program that the definitions configure.
    Shader(const std::string& vertexPath, const std::string& fragmentPath, const std::string& fragmentDefinitions);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // False after a failure (printed): only when failuresEndTheGame is off.
    static bool loadShader(const std::string& path, GLenum type, GLuint& shaderObject,
                           const std::string& definitions = std::string());
    bool linkProgram();

    // On by default (start-up); a program built during play turns it off around its build.
    static bool failuresEndTheGame;

    GLuint vertexShader;
    GLuint fragmentShader;
    GLuint program;
    bool built = true;   // compiled and linked
};
