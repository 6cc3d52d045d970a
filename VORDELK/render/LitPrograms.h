// The lit pass's programs: textured_blinnphong built once for each combination of the settings
// that change its work (shadows off, percentage-closer or variance; occlusion; transparency),
// all at start-up when that costs under 100 ms, otherwise each when first needed, and kept in
// litPrograms until the frame's clean-up. What a setting turns off is not in its program, so
// the rasteriser does not pay for it. A variant that fails to build during play prints one
// ERROR line and its settings are drawn by the every-setting program, blinnPhongShader.
// Beside each variant, its looks program (LOOKS defined): the same lighting that also draws a
// carrot's glow and a bush seen through, for those objects alone, so that every other pixel
// costs what it did; the start-up settings' one at start-up, the others when first needed.
// Owned here and deleted with the variants.
#pragma once

class Shader;

// Builds the program for the current settings with its looks program and, when all twelve cost
// under 100 ms at the first one's rate, every other one (their looks programs are built when
// first needed). Returns the seconds it took. Called by init after blinnPhongShader.
double buildLitPrograms();

// The program for the current useShadows, useVSM, useSSAO and useTransparency; built now if
// this is the first time these settings are drawn (blinnPhongShader if that build failed).
Shader* litProgram();

// The looks program of a lit pass's program (one that litProgram returned), built now if it is
// the first time; null for any other program (the every-setting one, the occlusion's geometry
// program) and when it did not build: the carrots and bushes are then drawn plainly.
Shader* looksProgramFor(const Shader* litPass);

// The looks program without shadows and occlusion, for litPass's transparency: a cut bush's
// inside, lit evenly, needs neither. Null as for looksProgramFor.
Shader* bushInsideProgramFor(const Shader* litPass);

// Deletes every program built (the context must be current).
void releaseLitPrograms();
