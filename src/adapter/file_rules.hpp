// Landlock: files the process may read from here on, and nothing anywhere it may write.
#pragma once

#include <string>
#include <vector>

namespace adapter {

// Refuses the process, through the highest Landlock ABI the kernel offers, every right on files
// that ABI knows, except reading the files and folders of `readable` (a folder: all beneath it;
// a path that does not exist is skipped). Descriptors already open keep what they had. Without
// Landlock, or where it is refused, nothing changes.
void restrict_files(const std::vector<std::string>& readable);

}  // namespace adapter
