// Moving one entry to the Recycle Bin in a way that fails rather than deletes: the shell never
// asks, and never deletes what the bin cannot take.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace morvane::platform::windows {

struct Recycled {
    bool moved = false;
    std::filesystem::path in_bin;  // where the bin keeps it, where the shell said
    std::error_code refusal;       // why it stayed where it was
};

// Through IFileOperation, whose progress sink refuses any deletion that would not go to the bin.
// Where that interface is missing (wine), through the older shell call, only once it is known that
// the bin takes entries from the entry's volume.
Recycled recycle(const std::filesystem::path& entry, bool folder);

// The empty folders the probe above leaves in `folder` and in wine's bin where a run is killed
// between its making and its removal; none on Windows itself, which needs no probe.
void remove_wine_probes(const std::filesystem::path& folder);

// The host's path of `entry` under wine (as wine's records name it); empty on Windows itself.
std::string wine_host_path(const std::filesystem::path& entry);

// Wine files the Recycle Bin in the host's freedesktop trash: the Windows path of its "files"
// folder there; empty on Windows itself.
std::filesystem::path wine_host_trash();

}  // namespace morvane::platform::windows
