// Shader: one linked vertex + fragment program read from two source files. Any failure to
// build it is fatal: one line on standard error and exit code 1.
// Owns its three GL objects; the destructor deletes them (the context must be current).
#pragma once

#include <string>

#include <GL/glew.h>

class Shader {
public:
    Shader(const std::string& vertexPath, const std::string& fragmentPath);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    static void loadShader(const std::string& path, GLenum type, GLuint& shaderObject);
    void linkProgram();

    GLuint vertexShader;
    GLuint fragmentShader;
    GLuint program;
};
