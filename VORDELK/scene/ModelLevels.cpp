// Reading a model's list of levels and importing each level's model.
#include "scene/ModelLevels.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "scene/AssetRoot.h"
#include "scene/Geometry.h"

// Builds a model's table of detail levels, either from a text list beside the model file or from
// levels made in code. Both ways accept a table only if its errors start at 0 and never decrease
// from one level to the next, and if the levels they check have surfaces. The caller gets a
// complete shared table, or null after an error line, and never a partial one. Each table also
// points to the counters its objects' draws go to, by default the first of the three defined here.
LevelCounters levelCounters;
LevelCounters carrotLevelCounters;
LevelCounters rockLevelCounters;

std::string ModelLevels::listPath(const std::string& modelPath)
{
    const size_t dot = modelPath.rfind('.');
    const size_t slash = modelPath.rfind('/');
    // A dot counts only after the last slash: "models/tree.dae" gives "models/tree.levels", while
    // "models.v2/tree" keeps its whole path and gives "models.v2/tree.levels".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? modelPath.substr(0, dot) : modelPath) + ".levels";
}

std::shared_ptr<const ModelLevels> ModelLevels::load(const std::string& modelPath,
                                                     const std::vector<std::shared_ptr<Surface>>& fullSurfaces,
                                                     LevelCounters* counters)
{
    const std::string list = listPath(modelPath);
    // Without a slash, npos + 1 wraps to 0 and the directory is empty, so level paths stay as the
    // list gives them.
    const std::string directory = modelPath.substr(0, modelPath.find_last_of('/') + 1);
    std::ifstream in(assetPath(list));
    if (!in) {
        std::cerr << "ERROR in ModelLevels: cannot read " << list << "; the model is drawn at its full detail" << std::endl;
        return nullptr;
    }
    auto result = std::make_shared<ModelLevels>();
    // Only the address is kept, so the counters must outlive the table.
    result->counted = counters ? counters : &levelCounters;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int number = -1;
        ModelLevel level;
        // Each line: its level's number (in order from 0), file, triangles and error (never
        // below the finer level's: errors grow with the level).
        if (!(fields >> number >> level.path >> level.triangles >> level.error) ||
            number != static_cast<int>(result->levels.size()) || level.error < 0.0f ||
            (number == 0 && level.error != 0.0f) ||
            (number > 0 && level.error < result->levels.back().error)) {
            std::cerr << "ERROR in ModelLevels: " << list << " line " << lineNumber
                      << " is not the next level's number, file, triangles and error; the model is drawn at its full detail"
                      << std::endl;
            // One bad line rejects the whole list, including the levels already read.
            return nullptr;
        }
        level.path = directory + level.path;
        if (number == 0) {
            // Level 0 reuses the caller's surfaces; its path from the list is stored but not
            // imported.
            level.surfaces = fullSurfaces;
        } else {
            // Imported through a Geometry, which shares the import with any other object of it.
            const Geometry imported(glm::mat4(1.0f), level.path);
            // Copying the shared pointers keeps the surfaces alive once the temporary Geometry
            // ends with this block.
            level.surfaces = imported.surfaces;
            if (level.surfaces.empty()) {
                std::cerr << "ERROR in ModelLevels: level " << number << " of " << modelPath << " (" << level.path
                          << ") has no surface; the model is drawn at its full detail" << std::endl;
                return nullptr;
            }
        }
        // The new size is the number the next entry must carry, so a list numbered 0, 2 fails at
        // its second entry.
        result->levels.push_back(std::move(level));
    }
    // Reached with no levels when the list holds only comments and blank lines.
    if (result->levels.empty()) {
        std::cerr << "ERROR in ModelLevels: " << list << " names no level; the model is drawn at its full detail" << std::endl;
        return nullptr;
    }
    return result;
}

std::shared_ptr<const ModelLevels> ModelLevels::made(const std::string& what, std::vector<ModelLevel> levels,
                                                     LevelCounters& counters)
{
    // Equal neighbours pass: errors 0, 0.1, 0.1 are accepted, while 0, 0.2, 0.1 fail at level 2.
    for (size_t number = 0; number < levels.size(); ++number) {
        const ModelLevel& level = levels[number];
        if (level.surfaces.empty() || level.error < 0.0f || (number == 0 && level.error != 0.0f) ||
            (number > 0 && level.error < levels[number - 1].error)) {
            std::cerr << "ERROR in ModelLevels: level " << number << " of " << what
                      << " has no surface or an error below the finer level's; drawn at its full detail" << std::endl;
            return nullptr;
        }
    }
    // The loop above does nothing for an empty vector, so that case needs its own check.
    if (levels.empty()) {
        std::cerr << "ERROR in ModelLevels: " << what << " has no level; drawn at its full detail" << std::endl;
        return nullptr;
    }
    auto result = std::make_shared<ModelLevels>();
    result->levels = std::move(levels);
    result->counted = &counters;
    return result;
}

// Entry i belongs to level i: errors 0 and 0.05 at scale 2 give 0 and 0.1.
std::vector<float> ModelLevels::errors(float scale) const
{
    std::vector<float> result;
    for (const ModelLevel& level : levels)
        result.push_back(level.error * scale);
    return result;
}
