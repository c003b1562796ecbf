// The session's and the frames' one way to ask for a save's target. Internal to session/.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "export/c_header.h"
#include "session/hex_output.h"
#include "session/job_files.h"

namespace tarnwick {

class TSaveChoices;

// Whether a file (not a folder) is at `name`, links followed.
bool IsFile(JobFiles& files, const std::filesystem::path& name);

// Asks for the target and, when it names an existing file, whether to replace it. nullopt: the
// user cancelled one or the other.
std::optional<SaveTarget> ChooseTarget(JobFiles& files, TSaveChoices& choices, bool bmp);

// The C header's (and the layouts') options of a hex save.
exporting::CHeaderOptions CHeaderOptionsOf(const HexOutput& output);

// A split C header: write(sink, options) writes the declarations into `header` and the
// definitions into `sourceFile` (options' part and header name set for each); one save of two
// files, both written before either takes its place.
void SaveSplitCHeader(JobFiles& files, const SaveTarget& header, const std::filesystem::path& sourceFile,
                      exporting::CHeaderOptions options,
                      const std::function<void(ByteSink&, const exporting::CHeaderOptions&)>& write);

}  // namespace tarnwick
