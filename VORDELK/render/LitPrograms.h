// The lit pass's programs: textured_blinnphong built once for each combination of the settings
// that change its work (shadows off, percentage-closer or variance; occlusion; transparency),
// all at start-up when that costs under 100 ms, otherwise each when first needed, and kept in
// litPrograms until the frame's clean-up. What a setting turns off is not in its program, so
// the rasteriser does not pay for it. A variant that fails to build during play prints one
// ERROR line and its settings are drawn by the every-setting program, blinnPhongShader.
#pragma once

class Shader;

// Builds the program for the current settings and, when all twelve cost under 100 ms at that
// rate, every other one. Returns the seconds it took. Called by init after blinnPhongShader.
double buildLitPrograms();

// The program for the current useShadows, useVSM, useSSAO and useTransparency; built now if
// this is the first time these settings are drawn (blinnPhongShader if that build failed).
Shader* litProgram();

// Deletes every program built (the context must be current).
void releaseLitPrograms();
