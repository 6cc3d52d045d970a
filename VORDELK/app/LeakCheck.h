// Help for the leak check of the sanitizer build: shared libraries stay mapped until exit, so
// the check sees their globals and names them in its reports.
#pragma once

// Pins every shared library loaded so far for the rest of the process. Unloading one (as
// glfwTerminate does with the OpenGL driver) then leaves it mapped: the leak check at exit still
// scans its globals, so what the library keeps there is not taken for a leak, and any report
// from it names it. Call it just before glfwTerminate.
// Only in a build with AddressSanitizer; elsewhere it does nothing.
void keepLibrariesLoadedUntilExit();
