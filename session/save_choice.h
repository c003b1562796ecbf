// The session's and the frames' one way to ask for a save's target. Internal to session/.
#pragma once

#include <filesystem>
#include <optional>

#include "session/job_files.h"

namespace tarnwick {

class TSaveChoices;

// Whether a file (not a folder) is at `name`, links followed.
bool IsFile(JobFiles& files, const std::filesystem::path& name);

// Asks for the target and, when it names an existing file, whether to replace it. nullopt: the
// user cancelled one or the other.
std::optional<SaveTarget> ChooseTarget(JobFiles& files, TSaveChoices& choices, bool bmp);

}  // namespace tarnwick
