#pragma once

#include <string>
#include <vector>

namespace support {

// Runs a program with an argument list (no shell) and returns its exit status.
int run(const std::vector<std::string>& arguments);
// Runs the ffmpeg CLI quietly with the given arguments; true on success.
bool ffmpeg(const std::vector<std::string>& arguments);
// Runs a program and returns what it wrote on its standard error, followed by
// "exit status N" when it did not exit with 0: empty when it ran clean.
std::string complaints(const std::vector<std::string>& arguments);
// Runs ffprobe quietly and returns its standard output.
std::string ffprobe(const std::vector<std::string>& arguments);

}
