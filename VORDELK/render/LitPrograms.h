// The lit pass's programs: textured_blinnphong built once for each combination of the settings
// that change its work (shadows off, percentage-closer or variance; occlusion; transparency),
// each when first needed and kept in litPrograms until the frame's clean-up. What a setting
// turns off is not in its program, so the rasteriser does not pay for it.
#pragma once

class Shader;

// The program for the current useShadows, useVSM, useSSAO and useTransparency; built now if
// this is the first time these settings are drawn.
Shader* litProgram();

// Deletes every program built (the context must be current).
void releaseLitPrograms();
