// Screenshots: the window's back buffer read back once the frame is drawn, saved as a PNG.
#include "app/Screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <FreeImage.h>
#include <GL/glew.h>
#include <unistd.h>

#include "game/DataFolder.h"
#include "game/RecordFile.h"

namespace {

// Set by requestScreenshot and cleared by takeRequestedScreenshot, so several requests before the
// next frame is drawn still give one picture.
bool requested = false;

// The picture's bytes as a PNG file's, through FreeImage; empty when it cannot encode them.
// Rows come bottom-up from GL, as FreeImage keeps them, 4-byte aligned, blue first.
std::string encodePng(std::vector<unsigned char>& pixels, int width, int height, int pitch)
{
    // The bitmap gets its own copy of the pixels and has to be unloaded below. The final FALSE
    // says that the first row in memory is the bottom one.
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(pixels.data(), width, height, pitch, 24, FI_RGBA_RED_MASK,
                                                    FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
    if (!bitmap)
        return "";
    // Stays empty when the memory stream cannot be opened, saved to or acquired; each of those
    // paths still reaches the clean-up below.
    std::string bytes;
    FIMEMORY* memory = FreeImage_OpenMemory();
    // The fastest compression: the frame loop waits for it.
    if (memory && FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, PNG_Z_BEST_SPEED)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        // The acquired pointer belongs to the memory stream, so the bytes are copied out before
        // the stream is closed.
        if (FreeImage_AcquireMemory(memory, &data, &size))
            bytes.assign(reinterpret_cast<const char*>(data), size);
    }
    if (memory)
        FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

} // namespace

void requestScreenshot() { requested = true; }

bool screenshotRequested() { return requested; }

std::string screenshotFolder()
{
    // The XDG variables count only as absolute paths.
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    // An unset, empty or relative value falls through to the data folder.
    if (pictures && pictures[0] == '/')
        return std::string(pictures) + "/vordelk";
    const std::string data = RecordFile::defaultFolder();
    return data.empty() ? "" : data + "/screenshots";
}

std::string freeScreenshotPath(const std::string& folder, const std::tm& localTime)
{
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &localTime);
    const std::string base = folder + "/vordelk-" + stamp;
    std::string path = base + ".png";
    // Each try starts again from base, so suffixes do not pile up: -2 is followed by -3, not by
    // -2-3.
    for (int count = 2; access(path.c_str(), F_OK) == 0; ++count)
        path = base + "-" + std::to_string(count) + ".png";
    return path;
}

void takeRequestedScreenshot(int width, int height)
{
    if (!requested)
        return;
    // Cleared before any step that can fail, so a failed screenshot prints its error once instead
    // of again on every frame.
    requested = false;
    const std::string folder = screenshotFolder();
    if (folder.empty()) {
        std::cerr << "ERROR in Screenshot: no folder for screenshots (none of XDG_PICTURES_DIR, XDG_DATA_HOME and "
                     "HOME is set)" << std::endl;
        return;
    }
    // Creating a file in a folder takes both write and search permission on it.
    if (!makeFolders(folder) || access(folder.c_str(), W_OK | X_OK) != 0) {
        std::cerr << "ERROR in Screenshot: folder " << folder << " cannot be made or written: " << systemError()
                  << std::endl;
        return;
    }

    // The frame as drawn, from the window's back buffer, whatever the passes left bound.
    GLint readFramebuffer = 0;
    GLint packAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // The read buffer is state of the bound framebuffer, so the window's has to be bound before
    // GL_BACK is chosen.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Rounds a row up to a multiple of 4 bytes, as the pack alignment above makes GL write it: a
    // width of 801 gives 2403 bytes and a pitch of 2404. With a different alignment the rows would
    // no longer start where encodePng looks for them.
    const int pitch = (width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> pixels(static_cast<size_t>(pitch) * static_cast<size_t>(height));
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));

    const std::time_t now = std::time(nullptr);
    std::tm localTime{};
    localtime_r(&now, &localTime);
    const std::string path = freeScreenshotPath(folder, localTime);
    const std::string png = encodePng(pixels, width, height, pitch);
    if (png.empty()) {
        std::cerr << "ERROR in Screenshot: the picture could not be encoded as PNG" << std::endl;
        return;
    }
    if (writeFileWhole(folder, path, png, systemFileCalls()) != FileWrite::WRITTEN) {
        std::cerr << "ERROR in Screenshot: " << path << " cannot be written: " << systemError() << std::endl;
        return;
    }
    std::cout << "SCREENSHOT SAVED: " << path << std::endl;
}
